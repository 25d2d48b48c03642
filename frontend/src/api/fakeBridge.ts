// A bridge for page tests: answers calls from a table of handlers ("Object.Method" → function of
// the arguments), records every call and lets the test emit back-end events. A call without a
// handler is rejected the way the back end rejects an unknown method.
import type { Bridge, EventHandler } from './bridge';

export type FakeHandler = (...args: unknown[]) => unknown;

export interface FakeBridge extends Bridge {
  readonly calls: { object: string; method: string; args: readonly unknown[] }[];
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  handlers: Record<string, FakeHandler>;
}

export function createFakeBridge(handlers: Record<string, FakeHandler> = {}): FakeBridge {
  const listeners = new Map<string, Set<EventHandler>>();
  const bridge: FakeBridge = {
    kind: 'browser',
    calls: [],
    handlers,
    async call(object, method, args = []) {
      bridge.calls.push({ object, method, args });
      const handler = bridge.handlers[`${object}.${method}`];
      if (!handler) throw new Error(`unknown method ${object}.${method}`);
      return await handler(...args);
    },
    on(event, handler) {
      const set = listeners.get(event) ?? new Set<EventHandler>();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
    emit(event, payload) {
      for (const h of [...(listeners.get(event) ?? [])]) h(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    reloadPage() {},
  };
  return bridge;
}
