// The pure side of the attribute editor: rows as the user types them, and the object they save.

export interface AttributeRow {
  // Local id so React keeps a row's fields while its key is being retyped.
  rowId: number;
  key: string;
  value: string;
}

let nextRowId = 1;

export function newRow(key = '', value = ''): AttributeRow {
  return { rowId: nextRowId++, key, value };
}

// Stored values may be numbers or booleans from elsewhere; the editor shows and saves text.
export function valueText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return JSON.stringify(value);
}

export function rowsFrom(value: Record<string, unknown> | null | undefined): AttributeRow[] {
  return Object.entries(value ?? {}).map(([k, v]) => newRow(k, valueText(v)));
}

// Keys written more than once. The first row with a key is the one saved; the others are shown
// flagged so the user sees that they are not, instead of one silently replacing the other.
export function duplicateRowIds(rows: AttributeRow[]): Set<number> {
  const seen = new Set<string>();
  const dup = new Set<number>();
  for (const r of rows) {
    const k = r.key.trim();
    if (!k) continue;
    if (seen.has(k)) dup.add(r.rowId);
    else seen.add(k);
  }
  return dup;
}

// The object to save: rows with an empty key are left out (they stay on screen while typed).
export function objectFrom(rows: AttributeRow[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const r of rows) {
    const k = r.key.trim();
    if (!k || k in out) continue;
    out[k] = r.value;
  }
  return out;
}

export function sameObject(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => k in b && valueText(a[k]) === valueText(b[k]));
}

// Sends values one at a time: while a save is in flight, newer values wait and only the latest
// of them is sent next, so an older value can never land after a newer one.
export function serialSaver<T>(send: (value: T) => Promise<void>, onError?: (e: unknown) => void) {
  let inFlight: Promise<void> | null = null;
  let pending: { value: T } | null = null;
  const pump = (): Promise<void> => {
    if (inFlight || !pending) return inFlight ?? Promise.resolve();
    const { value } = pending;
    pending = null;
    inFlight = send(value)
      .catch((e) => onError?.(e))
      .finally(() => {
        inFlight = null;
        void pump();
      });
    return inFlight;
  };
  return {
    push(value: T): void {
      pending = { value };
      void pump();
    },
    busy: () => inFlight !== null || pending !== null,
  };
}
