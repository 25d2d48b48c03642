import { describe, expect, it } from 'vitest';

import { createLimiter } from './limit';

describe('createLimiter', () => {
  it('never runs more than the limit at once, runs every task, and passes failures through', async () => {
    const limit = createLimiter(3);
    let running = 0;
    let peak = 0;
    const results = await Promise.allSettled(
      Array.from({ length: 20 }, (_, i) =>
        limit(async () => {
          running++;
          peak = Math.max(peak, running);
          await new Promise((r) => setTimeout(r, 1));
          running--;
          if (i === 7) throw new Error('seven');
          return i;
        }),
      ),
    );
    expect(peak).toBe(3);
    expect(results.filter((r) => r.status === 'fulfilled').map((r) => r.value)).toEqual(
      Array.from({ length: 20 }, (_, i) => i).filter((i) => i !== 7),
    );
    expect(results[7]).toMatchObject({ status: 'rejected', reason: new Error('seven') });
  });
});
