import { defineConfig } from 'vitest/config';

// The section screens' tests run a second time on the SQLite store (the fixture in
// e2e/devserver.ts reads LH_E2E_STORE): the stores differ in list orders and in what lists carry.
// `--project json` or `--project sqlite` runs one of the two. Files that start their server on a
// chosen store (shell-sqlite, settings-sqlite) run in the json project all the same.
const BOTH_STORES = [
  'e2e/meetings.e2e.ts',
  'e2e/topics.e2e.ts',
  'e2e/actors.e2e.ts',
  'e2e/deadlines.e2e.ts',
  'e2e/tasks.e2e.ts',
  'e2e/reminders.e2e.ts',
  'e2e/overview.e2e.ts',
];

// End-to-end tests: a real larkhaven-devserver and Debian's Chromium. Run one file at a time so
// two browsers never compete for the two cores.
export default defineConfig({
  test: {
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    maxWorkers: 1,
    projects: [
      { extends: true, test: { name: 'json', include: ['e2e/**/*.e2e.ts'], env: { LH_E2E_STORE: 'json' } } },
      { extends: true, test: { name: 'sqlite', include: BOTH_STORES, env: { LH_E2E_STORE: 'sqlite' } } },
    ],
  },
});
