import { defineConfig } from 'vitest/config';

// End-to-end tests: a real larkhaven-devserver and Debian's Chromium. Run one file at a time so
// two browsers never compete for the two cores.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    testTimeout: 120_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
