/*
 * The list/record layout the meetings, topics and actors screens share, and the pieces every
 * project list screen uses around it.
 *
 * <RecordLayout rule list record onClose listLabel? recordLabel? />
 *   rule       PanelWidthRule (panelWidth.ts): the storage key, default and minimum width of the
 *              list column and the room the record keeps.
 *   list       what the list shows; it fills the screen while `record` is null.
 *   record     the open record, or null. While set, the list narrows to a left column of the saved
 *              width, a splitter sits between them (drag it, or focus it and use the arrow keys,
 *              Home and End) and the record gets a "Close" button that calls `onClose`.
 *   onClose    deselects the record (usually the navigation's deselectPage).
 *   The width is saved when a drag ends or a key moved the splitter.
 *
 * <CreationBox open ready onSubmit onCancel label error?>{fields}</CreationBox>
 *   A box at the bottom of the window holding the creation fields. Enter in any field calls
 *   `onSubmit` when `ready`; Escape calls `onCancel`. "Add ↵" shows once `ready`, "Esc to cancel"
 *   always. The fields are the screen's own (the first one should autoFocus); `error` (a failed
 *   create) shows below them, so the typed text stays for another try.
 *
 * useNewAction(title, onClick)  publishes the header's "New" action with this title.
 * useHeaderSearch(placeholder)  (shell/headerContext) turns on the search box; filter with
 *                               matchesSearch(query, ...texts) from panelWidth.ts.
 */
import { Plus, X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { useHeaderActions, type HeaderAction } from '../../shell/headerContext';
import { focusRing, IconButton } from '../../ui/Button';
import { clampWidth, loadWidth, maxWidthOf, saveWidth, type PanelWidthRule } from './panelWidth';
import { Splitter } from './Splitter';

export function RecordLayout({
  rule,
  list,
  record,
  onClose,
  listLabel = 'List',
  recordLabel = 'Record',
}: {
  rule: PanelWidthRule;
  list: ReactNode;
  record: ReactNode | null;
  onClose: () => void;
  listLabel?: string;
  recordLabel?: string;
}) {
  const boxRef = useRef<HTMLDivElement>(null);
  const [containerWidth, setContainerWidth] = useState(0);
  const [wanted, setWanted] = useState(() => loadWidth(rule));

  useLayoutEffect(() => {
    const el = boxRef.current;
    if (!el) return;
    const measure = () => setContainerWidth(el.clientWidth);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // Before the first measure the container's width is unknown: then only the minimum applies.
  const width = clampWidth(wanted, rule, containerWidth || Number.MAX_SAFE_INTEGER);
  const max = maxWidthOf(rule, containerWidth || Number.MAX_SAFE_INTEGER);

  const commit = useCallback(
    (next: number) => {
      const w = clampWidth(next, rule, containerWidth || Number.MAX_SAFE_INTEGER);
      setWanted(w);
      saveWidth(rule, w);
    },
    [rule, containerWidth],
  );

  if (record === null) {
    return (
      <div ref={boxRef} className="h-full overflow-y-auto" aria-label={listLabel} role="region">
        {list}
      </div>
    );
  }

  return (
    <div ref={boxRef} className="flex h-full min-h-0">
      <div
        role="region"
        aria-label={listLabel}
        style={{ width, flex: `0 0 ${width}px` }}
        className="min-h-0 overflow-y-auto border-r border-neutral-800"
      >
        {list}
      </div>
      <Splitter
        label="Resize the list"
        width={width}
        min={rule.minWidth}
        max={max}
        grow={1}
        onMove={setWanted}
        onCommit={commit}
        className="-ml-1 w-2"
      />
      <section aria-label={recordLabel} className="relative min-w-0 flex-1 overflow-y-auto">
        <div className="absolute right-3 top-3 z-10">
          <IconButton label="Close" onClick={onClose}>
            <X size={16} aria-hidden />
          </IconButton>
        </div>
        {record}
      </section>
    </div>
  );
}

export function CreationBox({
  open,
  ready,
  onSubmit,
  onCancel,
  label,
  error,
  children,
}: {
  open: boolean;
  ready: boolean;
  onSubmit: () => void;
  onCancel: () => void;
  label: string;
  error?: string | null;
  children: ReactNode;
}) {
  if (!open) return null;
  return (
    // Above the dock, so the sections stay reachable while the box is open.
    <div className="pointer-events-none fixed inset-x-0 bottom-[4.5rem] z-40 flex justify-center px-4">
      <div
        role="group"
        aria-label={label}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          } else if (e.key === 'Enter' && !e.nativeEvent.isComposing && (e.target as HTMLElement).tagName === 'INPUT') {
            e.preventDefault();
            if (ready) onSubmit();
          }
        }}
        className="pointer-events-auto flex w-full max-w-2xl flex-wrap items-center gap-2 rounded-lg border border-neutral-700 bg-neutral-900 p-3 shadow-2xl"
      >
        {children}
        <div className="ml-auto flex items-center gap-3 text-xs text-neutral-500">
          {ready && (
            <button
              type="button"
              onClick={onSubmit}
              className={`rounded px-1.5 py-0.5 font-medium text-indigo-300 hover:bg-neutral-800 ${focusRing}`}
            >
              Add ↵
            </button>
          )}
          <span>Esc to cancel</span>
        </div>
        {error && (
          <p role="alert" className="w-full text-xs text-red-400">
            {error}
          </p>
        )}
      </div>
    </div>
  );
}

// The class of a text field inside a creation box or a record form.
export const fieldClass = `rounded-md border border-neutral-700 bg-neutral-950 px-2.5 py-1.5 text-sm text-neutral-100 placeholder:text-neutral-500 ${focusRing}`;

export function useNewAction(title: string, onClick: () => void): void {
  const latest = useRef(onClick);
  useEffect(() => {
    latest.current = onClick;
  });
  const actions = useMemo<HeaderAction[]>(
    () => [
      {
        id: 'new',
        icon: <Plus size={14} aria-hidden />,
        label: 'New',
        title,
        primary: true,
        onClick: () => latest.current(),
      },
    ],
    [title],
  );
  useHeaderActions(actions);
}
