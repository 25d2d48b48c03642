// Saves a value a while after its last change: quick clicks through the filter chips write the
// settings once, with the final choice. A pending save is flushed when the screen goes away.
import { useEffect, useRef } from 'react';

export function useDebouncedSave<T>(value: T | null, save: (value: T) => void, delayMs = 400): void {
  const saveRef = useRef(save);
  saveRef.current = save;
  const pending = useRef<{ value: T; timer: ReturnType<typeof setTimeout> } | null>(null);
  const first = useRef(true);

  useEffect(() => {
    if (value === null) return;
    // The value as first read is what is stored already.
    if (first.current) {
      first.current = false;
      return;
    }
    if (pending.current) clearTimeout(pending.current.timer);
    const timer = setTimeout(() => {
      pending.current = null;
      saveRef.current(value);
    }, delayMs);
    pending.current = { value, timer };
  }, [value, delayMs]);

  useEffect(
    () => () => {
      const p = pending.current;
      if (p) {
        clearTimeout(p.timer);
        pending.current = null;
        saveRef.current(p.value);
      }
    },
    [],
  );
}
