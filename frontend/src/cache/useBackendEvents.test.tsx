import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiProvider } from '../api/ApiProvider';
import { createFakeBridge } from '../api/fakeBridge';
import { useBackendEvents } from './useBackendEvents';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('useBackendEvents', () => {
  const reminder = (i: number, message = 'm') => ({
    id: `r${i}`,
    message,
    triggerAt: '2026-06-01T08:00:00Z',
    dismissed: false,
    createdAt: '2026-05-01T08:00:00Z',
  });

  function setUp(cached: ReturnType<typeof reminder>[]) {
    const bridge = createFakeBridge();
    const client = new QueryClient();
    const keys = [
      ['reminders', 'all-undismissed'],
      ['reminders', 'all'],
      ['reminders', 'p1', 'all'],
      ['tasks', 'all'],
    ];
    for (const key of keys) client.setQueryData(key, key[0] === 'reminders' ? cached : []);
    const invalidate = vi.spyOn(client, 'invalidateQueries');
    const wrapper = ({ children }: { children: ReactNode }) => (
      <ApiProvider bridge={bridge}>
        <QueryClientProvider client={client}>{children}</QueryClientProvider>
      </ApiProvider>
    );
    const { unmount } = renderHook(() => useBackendEvents(), { wrapper });
    const tick = (items: unknown[]) =>
      act(() => {
        for (const item of items) bridge.emit('reminder:due', item);
        vi.advanceTimersByTime(100);
      });
    return { bridge, client, keys, invalidate, unmount, tick };
  }

  it('turns a burst of "reminder:due" into one invalidation of every reminder key', () => {
    const { bridge, client, keys, invalidate, unmount } = setUp([]);
    act(() => {
      for (let i = 0; i < 300; i++) bridge.emit('reminder:due', reminder(i));
    });
    expect(invalidate).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(100));

    expect(invalidate).toHaveBeenCalledTimes(1);
    expect(invalidate.mock.calls[0]?.[0]).toEqual({ queryKey: ['reminders'] });
    const stale = keys.filter((k) => client.getQueryState(k)?.isInvalidated);
    expect(stale).toEqual([
      ['reminders', 'all-undismissed'],
      ['reminders', 'all'],
      ['reminders', 'p1', 'all'],
    ]);
    unmount();
    expect(bridge.listenerCount('reminder:due')).toBe(0);
  });

  it('reloads nothing for a burst the cached lists already hold unchanged', () => {
    const all = Array.from({ length: 300 }, (_, i) => reminder(i));
    const { invalidate, tick } = setUp(all);
    tick(all);
    tick(all);
    expect(invalidate).not.toHaveBeenCalled();

    // One changed reminder, one the cache does not hold, or a payload without an id is news.
    tick(all.map((r, i) => (i === 7 ? reminder(7, 'moved') : r)));
    expect(invalidate).toHaveBeenCalledTimes(1);
    tick([...all, reminder(300)]);
    expect(invalidate).toHaveBeenCalledTimes(2);
    tick([{}]);
    expect(invalidate).toHaveBeenCalledTimes(3);
  });

  it.each([
    ['holds every announced reminder', 0],
    ['lacks one of them', 1],
  ])('waits for a list on its first load, then reloads only if it %s', async (_, reloads) => {
    const all = Array.from({ length: 5 }, (_, i) => reminder(i));
    const { client, invalidate, tick } = setUp(all);
    let answer: (list: unknown) => void = () => {};
    void client.prefetchQuery({
      queryKey: ['reminders', 'p2', 'all'],
      queryFn: () => new Promise((resolve) => (answer = resolve)),
    });
    tick([...all, reminder(5)]);
    expect(invalidate).not.toHaveBeenCalled();
    await act(async () => answer(reloads ? [] : [reminder(5)]));
    expect(invalidate).toHaveBeenCalledTimes(reloads);
  });
});
