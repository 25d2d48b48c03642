import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createCoalescer } from './coalesce';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('createCoalescer', () => {
  it('turns a burst into one run with each distinct item once, in first-seen order', () => {
    const runs: unknown[][] = [];
    const c = createCoalescer<readonly string[]>((items) => runs.push(items), { windowMs: 50 });
    for (let i = 0; i < 500; i++) c.add(['reminders']);
    c.add(['projects']);
    c.add(['reminders']);
    expect(runs).toEqual([]);
    vi.advanceTimersByTime(49);
    expect(runs).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(runs).toEqual([[['reminders'], ['projects']]]);
  });

  it('opens a new window for items added after a run, and flush runs at once', () => {
    const runs: string[][] = [];
    const c = createCoalescer<string>((items) => runs.push(items), { windowMs: 50 });
    c.add('a');
    vi.advanceTimersByTime(50);
    c.add('a');
    c.add('b');
    vi.advanceTimersByTime(50);
    c.add('c');
    c.flush();
    c.flush(); // nothing waiting: no empty run
    vi.advanceTimersByTime(100);
    expect(runs).toEqual([['a'], ['a', 'b'], ['c']]);
  });

  it('drops what waits and ignores later items once disposed', () => {
    const run = vi.fn();
    const c = createCoalescer<string>(run);
    c.add('a');
    c.dispose();
    c.add('b');
    vi.advanceTimersByTime(1000);
    expect(run).not.toHaveBeenCalled();
  });
});
