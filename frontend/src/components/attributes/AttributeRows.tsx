// Key/value rows over a record's attributes. The rows are the editor's own state while the user
// types: a row with no key yet stays, duplicate keys stay visible and flagged. Each edit saves the
// whole set after a short pause, one save at a time, so a slow older save never wins.
import { useEffect, useMemo, useRef, useState } from 'react';

import { focusRing, IconButton } from '../../ui/Button';
import {
  duplicateRowIds,
  newRow,
  objectFrom,
  rowsFrom,
  sameObject,
  serialSaver,
  type AttributeRow,
} from './rows';

export const ATTRIBUTE_SAVE_DELAY_MS = 500;

export function AttributeRows({
  value,
  onSave,
  onError,
}: {
  value: Record<string, unknown> | null | undefined;
  onSave: (next: Record<string, string>) => Promise<void>;
  onError?: (error: unknown) => void;
}) {
  const [rows, setRows] = useState<AttributeRow[]>(() => rowsFrom(value));
  // The row just added by "Add attribute" takes the focus.
  const [focusId, setFocusId] = useState<number | null>(null);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const root = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastSent = useRef<Record<string, string>>(objectFrom(rows));
  const saveRef = useRef(onSave);
  saveRef.current = onSave;
  const errorRef = useRef(onError);
  errorRef.current = onError;
  const saver = useMemo(
    () =>
      serialSaver<Record<string, string>>(
        (next) => saveRef.current(next),
        (e) => errorRef.current?.(e),
      ),
    [],
  );

  // A value from outside (another change, a reload) replaces the rows only while the user is not
  // in the middle of editing them and it differs from what they hold.
  useEffect(() => {
    const incoming = value ?? {};
    if (timer.current || saver.busy()) return;
    if (root.current?.contains(document.activeElement)) return;
    if (sameObject(incoming, objectFrom(rowsRef.current))) return;
    const next = rowsFrom(incoming);
    lastSent.current = objectFrom(next);
    setRows(next);
  }, [value, saver]);

  const flush = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const next = objectFrom(rowsRef.current);
    if (sameObject(next, lastSent.current)) return;
    lastSent.current = next;
    saver.push(next);
  };

  // Leaving the record sends what was typed rather than dropping it.
  useEffect(() => () => {
    if (timer.current) flush();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const edit = (next: AttributeRow[]) => {
    rowsRef.current = next;
    setRows(next);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(flush, ATTRIBUTE_SAVE_DELAY_MS);
  };

  const dups = duplicateRowIds(rows);
  const field = `min-w-0 flex-1 rounded-md border bg-neutral-950 px-2 py-1 text-sm text-neutral-100 placeholder:text-neutral-600 ${focusRing}`;
  return (
    <div ref={root} className="flex flex-col gap-1.5">
      {rows.map((r) => {
        const dup = dups.has(r.rowId);
        return (
          <div key={r.rowId} className="flex flex-col gap-0.5">
            <div className="flex items-center gap-1.5">
              <input
                aria-label="Key"
                placeholder="Key"
                value={r.key}
                autoFocus={r.rowId === focusId}
                aria-invalid={dup || undefined}
                onChange={(e) => edit(rows.map((x) => (x.rowId === r.rowId ? { ...x, key: e.target.value } : x)))}
                className={`${field} ${dup ? 'border-amber-500' : 'border-neutral-700'}`}
              />
              <input
                aria-label="Value"
                placeholder="Value"
                value={r.value}
                onChange={(e) => edit(rows.map((x) => (x.rowId === r.rowId ? { ...x, value: e.target.value } : x)))}
                className={`${field} border-neutral-700`}
              />
              <IconButton
                label="Remove attribute"
                size="sm"
                onClick={() => edit(rows.filter((x) => x.rowId !== r.rowId))}
              >
                ×
              </IconButton>
            </div>
            {dup && <p className="text-xs text-amber-300">Duplicate key — this row is not saved</p>}
          </div>
        );
      })}
      <button
        type="button"
        onClick={() => {
          const row = newRow();
          setFocusId(row.rowId);
          setRows([...rows, row]);
        }}
        className={`self-start rounded-md px-2 py-1 text-xs text-indigo-300 hover:bg-neutral-800 ${focusRing}`}
      >
        Add attribute
      </button>
    </div>
  );
}
