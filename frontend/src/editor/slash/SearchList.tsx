// A search field over a list with an optional last "Create new …" entry: the record and project
// searches of the "/" menu. The field keeps the focus; arrows move the highlight, Enter chooses,
// Escape gives up.
import { useEffect, useId, useRef, useState } from 'react';
import { Plus } from 'lucide-react';

import type { SearchRow } from './records';
import { matchRows } from './records';

export function SearchList({
  placeholder,
  rows,
  loading,
  createLabel,
  onPick,
  onCreate,
  onClose,
  onEscape,
}: {
  placeholder: string;
  rows: readonly SearchRow[];
  loading?: boolean;
  createLabel?: string;
  onPick(id: string): void;
  onCreate?(): void;
  // Leaving the field (a click elsewhere) and Escape (back to the command menu).
  onClose(): void;
  onEscape(): void;
}) {
  const listId = useId();
  const inputRef = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const shown = matchRows(rows, query);
  const count = shown.length + (onCreate ? 1 : 0);
  const active = Math.min(highlight, Math.max(0, count - 1));
  const optionId = (i: number) => `${listId}-o${i}`;

  useEffect(() => inputRef.current?.focus(), []);
  useEffect(() => {
    document.getElementById(optionId(active))?.scrollIntoView?.({ block: 'nearest' });
  });

  const choose = (i: number) => {
    const row = shown[i];
    if (row) onPick(row.id);
    else onCreate?.();
  };

  return (
    <div className="w-72 overflow-hidden rounded-lg border border-neutral-700 bg-neutral-900 shadow-xl shadow-black/40">
      <input
        ref={inputRef}
        role="combobox"
        aria-expanded="true"
        aria-controls={listId}
        aria-activedescendant={count > 0 ? optionId(active) : undefined}
        aria-autocomplete="list"
        value={query}
        placeholder={placeholder}
        onChange={(e) => {
          setQuery(e.target.value);
          setHighlight(0);
        }}
        onBlur={onClose}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
            e.preventDefault();
            if (count > 0) setHighlight((active + (e.key === 'ArrowDown' ? 1 : count - 1)) % count);
          } else if (e.key === 'Enter') {
            e.preventDefault();
            e.stopPropagation();
            if (count > 0) choose(active);
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onEscape();
          }
        }}
        className="w-full border-b border-neutral-800 bg-neutral-950 px-3 py-2 text-sm text-neutral-100 placeholder:text-neutral-500 focus:outline-none"
      />
      <ul id={listId} role="listbox" aria-label={placeholder} className="max-h-64 overflow-y-auto py-1">
        {loading && <li className="px-3 py-1.5 text-sm text-neutral-500">Loading…</li>}
        {!loading && shown.length === 0 && (
          <li role="presentation" className="px-3 py-1.5 text-sm text-neutral-500">
            No results
          </li>
        )}
        {shown.map((row, i) => (
          <li
            key={row.id}
            id={optionId(i)}
            role="option"
            aria-selected={i === active}
            // The field keeps the focus, so a click does not count as leaving the search.
            onMouseDown={(e) => e.preventDefault()}
            // A move, not an enter: a list that opens under a resting pointer keeps its highlight.
            onMouseMove={() => i !== active && setHighlight(i)}
            onClick={() => choose(i)}
            className={`flex cursor-pointer items-baseline gap-2 px-3 py-1.5 text-sm ${
              i === active ? 'bg-indigo-600/30 text-white' : 'text-neutral-200'
            }`}
          >
            <span className="truncate">{row.label}</span>
            {row.detail && <span className="ml-auto shrink-0 text-xs text-neutral-500">{row.detail}</span>}
          </li>
        ))}
        {onCreate && createLabel && (
          <li
            id={optionId(shown.length)}
            role="option"
            aria-selected={active === shown.length}
            onMouseDown={(e) => e.preventDefault()}
            onMouseMove={() => active !== shown.length && setHighlight(shown.length)}
            onClick={() => choose(shown.length)}
            className={`mt-1 flex cursor-pointer items-center gap-2 border-t border-neutral-800 px-3 py-1.5 text-sm ${
              active === shown.length ? 'bg-indigo-600/30 text-white' : 'text-indigo-300'
            }`}
          >
            <Plus size={14} aria-hidden />
            {createLabel}
          </li>
        )}
      </ul>
    </div>
  );
}
