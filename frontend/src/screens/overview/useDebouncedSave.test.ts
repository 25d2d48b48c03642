import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useDebouncedSave } from './useDebouncedSave';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function setup() {
  const save = vi.fn();
  const hook = renderHook(({ v }: { v: string | null }) => useDebouncedSave(v, save, 400), {
    initialProps: { v: null as string | null },
  });
  return { save, hook };
}

describe('useDebouncedSave', () => {
  it('saves once, with the last value, 400 ms after three quick changes', () => {
    const { save, hook } = setup();
    hook.rerender({ v: 'all' }); // the value as read: not saved back
    for (const v of ['tasks', 'topics', 'deadlines']) {
      hook.rerender({ v });
      act(() => vi.advanceTimersByTime(150));
    }
    expect(save).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(249));
    expect(save).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(save.mock.calls).toEqual([['deadlines']]);
  });

  it('writes a pending change when the screen closes before the delay ends', () => {
    const { save, hook } = setup();
    hook.rerender({ v: 'all' });
    hook.rerender({ v: 'activity' });
    hook.unmount();
    expect(save.mock.calls).toEqual([['activity']]);
    act(() => vi.advanceTimersByTime(1000));
    expect(save).toHaveBeenCalledTimes(1);
  });
});
