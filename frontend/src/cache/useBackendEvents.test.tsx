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
  it('turns a burst of "reminder:due" into one invalidation of every reminder key', () => {
    const bridge = createFakeBridge();
    const client = new QueryClient();
    const keys = [
      ['reminders', 'all-undismissed'],
      ['reminders', 'all'],
      ['reminders', 'p1', 'all'],
      ['tasks', 'all'],
    ];
    for (const key of keys) client.setQueryData(key, []);
    const invalidate = vi.spyOn(client, 'invalidateQueries');
    const wrapper = ({ children }: { children: ReactNode }) => (
      <ApiProvider bridge={bridge}>
        <QueryClientProvider client={client}>{children}</QueryClientProvider>
      </ApiProvider>
    );
    const { unmount } = renderHook(() => useBackendEvents(), { wrapper });

    act(() => {
      for (let i = 0; i < 300; i++) bridge.emit('reminder:due', { id: `r${i}` });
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

    // A later tick is a new burst; after unmounting nothing listens.
    act(() => {
      bridge.emit('reminder:due', {});
      vi.advanceTimersByTime(100);
    });
    expect(invalidate).toHaveBeenCalledTimes(2);
    unmount();
    expect(bridge.listenerCount('reminder:due')).toBe(0);
  });
});
