// Collapses bursts: items added within one window are handed to `run` once, each distinct item
// once, in the order first seen. The back end may announce the same change hundreds of times in a
// moment (one "reminder:due" per pending reminder on every poller tick); reacting to each would
// reload the same lists hundreds of times.
//
// The window opens with the first item and closes `windowMs` later; an item added after `run`
// opens a new window, so nothing added is ever lost.
export interface Coalescer<T> {
  add(item: T): void;
  // Runs what is waiting now instead of at the end of the window.
  flush(): void;
  // Drops what is waiting; later adds are ignored. For unmounting.
  dispose(): void;
}

export interface CoalescerOptions<T> {
  windowMs?: number;
  // Items with the same identity count once (default: their JSON text, so equal query keys match).
  identity?: (item: T) => string;
}

export function createCoalescer<T>(
  run: (items: T[]) => void,
  { windowMs = 50, identity = (item: T) => JSON.stringify(item) }: CoalescerOptions<T> = {},
): Coalescer<T> {
  let waiting = new Map<string, T>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;

  function flush(): void {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    if (waiting.size === 0) return;
    const items = [...waiting.values()];
    waiting = new Map();
    run(items);
  }

  return {
    add(item) {
      if (disposed) return;
      const id = identity(item);
      if (!waiting.has(id)) waiting.set(id, item);
      timer ??= setTimeout(flush, windowMs);
    },
    flush,
    dispose() {
      disposed = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      waiting.clear();
    },
  };
}
