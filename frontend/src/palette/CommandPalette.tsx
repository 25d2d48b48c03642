// The command palette (Ctrl+K): one field over projects, wiki pages, meetings, deadlines and
// tasks, and the text inside every record ("Content"); arrows move, Enter opens, Escape closes.
import { keepPreviousData, useQueries, useQuery } from '@tanstack/react-query';
import { Search } from 'lucide-react';
import { useDeferredValue, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';

import { useApi } from '../api/ApiProvider';
import { queryKeys } from '../cache/keys';
import { listAllTasks } from '../cache/recordReads';
import { useNavigation } from '../nav/NavigationProvider';
import { useProjects } from '../shell/queries';
import {
  deadlineItems,
  filterItems,
  meetingItems,
  projectItems,
  projectNames,
  taskItems,
  wikiItems,
  type PaletteItem,
} from './items';
import { CONTENT_LIMIT, CONTENT_MIN_LENGTH, contentItems, markedPieces } from './content';
import { createLimiter } from './limit';

const NONE: readonly never[] = [];

// Typing settles for this long before the back end is asked.
const CONTENT_DEBOUNCE_MS = 150;

function useDebounced(value: string, ms: number): string {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return settled;
}

// Full-text hits for the typed text, and whether the index is still being built.
function useContentSearch(query: string) {
  const api = useApi();
  const text = useDebounced(query.trim(), CONTENT_DEBOUNCE_MS);
  const enabled = text.length >= CONTENT_MIN_LENGTH;
  const status = useQuery({
    queryKey: queryKeys.searchStatus,
    queryFn: () => api.SearchAPI.Status(),
    staleTime: 0,
    refetchInterval: (q) => (q.state.data?.ready === false ? 1000 : false),
  });
  const hits = useQuery({
    queryKey: queryKeys.search(text),
    queryFn: () => api.SearchAPI.Query(text, CONTENT_LIMIT),
    enabled,
    // Content changes while the palette is closed; each opening asks afresh.
    staleTime: 0,
    gcTime: 60_000,
    placeholderData: keepPreviousData,
  });
  const asked = enabled && query.trim().length >= CONTENT_MIN_LENGTH;
  return {
    results: asked ? (hits.data ?? NONE) : NONE,
    // Typed text not yet answered: "No results" would be premature.
    searching: query.trim().length >= CONTENT_MIN_LENGTH && (text !== query.trim() || hits.isFetching),
    indexing: status.data?.ready === false,
  };
}

// As many lists in flight as the back end has call workers.
const limit = createLimiter(8);

// The items of every list, rebuilt per list: with hundreds of projects the per-project lists
// arrive one by one, and each arrival should cost only its own items, not all of them again.
function usePaletteItems(): PaletteItem[] {
  const api = useApi();
  const projects = useProjects().data ?? NONE;
  const wiki = useQueries({
    queries: projects.map((p) => ({
      queryKey: queryKeys.wiki(p.id),
      queryFn: () => limit(() => api.WikiAPI.ListByProject(p.id)),
    })),
  });
  const meetings = useQueries({
    queries: projects.map((p) => ({
      queryKey: queryKeys.meetings(p.id),
      queryFn: () => limit(() => api.MeetingAPI.ListByProject(p.id)),
    })),
  });
  const deadlines = useQuery({
    queryKey: queryKeys.deadlinesAll,
    queryFn: () => api.DeadlineAPI.ListAll(),
  });
  const tasks = useQuery({ queryKey: queryKeys.tasksAll, queryFn: () => listAllTasks(api) });

  // Items per list, keyed by the list itself; a new projects list (names may have changed)
  // starts afresh.
  const names = useMemo(() => projectNames(projects), [projects]);
  const built = useMemo(() => ({ names, lists: new WeakMap<object, PaletteItem[]>() }), [names]);
  const itemsOf = <T extends object>(list: T | undefined, make: (list: T) => PaletteItem[]) => {
    if (!list) return NONE;
    let out = built.lists.get(list);
    if (!out) {
      out = make(list);
      built.lists.set(list, out);
    }
    return out;
  };

  const parts = [
    itemsOf(projects, projectItems),
    ...wiki.map((q) => itemsOf(q.data, (l) => wikiItems(l, names))),
    ...meetings.map((q) => itemsOf(q.data, (l) => meetingItems(l, names))),
    itemsOf(deadlines.data, (l) => deadlineItems(l, names)),
    itemsOf(tasks.data, taskItems),
  ];
  // The joined list keeps its identity while no part changed, so filtering is not redone.
  const joinedRef = useRef<{ parts: readonly (readonly PaletteItem[])[]; items: PaletteItem[] } | null>(null);
  const prev = joinedRef.current;
  if (!prev || prev.parts.length !== parts.length || prev.parts.some((p, i) => p !== parts[i])) {
    joinedRef.current = { parts, items: parts.flat() };
  }
  return joinedRef.current?.items ?? [];
}

export default function CommandPalette({ onClose }: { onClose: () => void }) {
  const nav = useNavigation();
  // Lists still arriving redraw the results at low priority; typing always comes first.
  const items = useDeferredValue(usePaletteItems());
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const listId = useId();
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const content = useContentSearch(query);
  const projects = useProjects().data ?? NONE;
  const names = useMemo(() => projectNames(projects), [projects]);
  const shown = useMemo(() => {
    const titled = filterItems(items, query);
    const keys = new Set(titled.map((i) => i.key));
    return [...titled, ...contentItems(content.results, names, keys)];
  }, [items, query, content.results, names]);
  const current = Math.min(active, Math.max(shown.length - 1, 0));
  const groups = useMemo(() => {
    const out: { group: string; entries: { item: PaletteItem; index: number }[] }[] = [];
    shown.forEach((item, index) => {
      const last = out.at(-1);
      if (last && last.group === item.group) last.entries.push({ item, index });
      else out.push({ group: item.group, entries: [{ item, index }] });
    });
    return out;
  }, [shown]);

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    input.current?.focus();
    return () => previous?.focus?.();
  }, []);

  useEffect(() => {
    list.current
      ?.querySelector(`[data-index="${current}"]`)
      ?.scrollIntoView?.({ block: 'nearest' });
  }, [current]);

  const choose = (item: PaletteItem | undefined) => {
    if (!item) return;
    onClose();
    // One jump, one step back.
    nav.batch(item.choose);
  };

  const handleKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setActive(shown.length ? (current + 1) % shown.length : 0);
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setActive(shown.length ? (current - 1 + shown.length) % shown.length : 0);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      choose(shown[current]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    }
  };

  return (
    <div
      className="fixed inset-0 z-50 flex items-start justify-center bg-black/60 pt-[12vh]"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Command palette"
        className="flex max-h-[70vh] w-full max-w-xl flex-col overflow-hidden rounded-xl border border-neutral-700 bg-neutral-900 shadow-2xl"
        onKeyDown={handleKey}
      >
        <div className="flex items-center gap-2 border-b border-neutral-800 px-3">
          <Search size={16} aria-hidden className="text-neutral-500" />
          <input
            ref={input}
            role="combobox"
            aria-expanded="true"
            aria-controls={listId}
            aria-activedescendant={shown.length ? `${listId}-${current}` : undefined}
            aria-label="Search projects, pages, meetings, tasks…"
            placeholder="Search projects, pages, meetings, tasks…"
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setActive(0);
            }}
            className="h-11 flex-1 bg-transparent text-sm text-neutral-100 outline-none placeholder:text-neutral-500"
          />
        </div>
        <div ref={list} id={listId} role="listbox" aria-label="Results" className="flex-1 overflow-y-auto p-1">
          {shown.length === 0 && (
            <p role="status" className="px-3 py-6 text-center text-sm text-neutral-500">
              {content.searching ? 'Searching…' : 'No results'}
            </p>
          )}
          {content.indexing && query.trim().length >= CONTENT_MIN_LENGTH && (
            <p role="status" className="px-3 py-1 text-xs text-neutral-500">
              Indexing content… results inside pages and notes may be incomplete.
            </p>
          )}
          {groups.map(({ group, entries }, gi) => (
            <div key={group} role="group" aria-labelledby={`${listId}-g${gi}`}>
              <div
                id={`${listId}-g${gi}`}
                className="px-3 pb-1 pt-2 text-[11px] font-semibold uppercase tracking-wide text-neutral-500"
              >
                {group}
              </div>
              {entries.map(({ item, index }) => {
                const selected = index === current;
                return (
                  <div
                    key={item.key}
                    id={`${listId}-${index}`}
                    role="option"
                    aria-selected={selected}
                    data-index={index}
                    onMouseMove={() => setActive(index)}
                    onClick={() => choose(item)}
                    className={`flex cursor-pointer items-baseline gap-2 rounded-md px-3 py-1.5 text-sm ${selected ? 'bg-indigo-600/30 text-neutral-50' : 'text-neutral-300'}`}
                  >
                    {item.snippet ? (
                      <span className="flex min-w-0 flex-1 flex-col">
                        <span className="flex items-baseline gap-2">
                          <span className="truncate">{item.title || '(untitled)'}</span>
                          <span className="ml-auto shrink-0 text-xs text-neutral-500">{item.detail}</span>
                        </span>
                        <span className="line-clamp-2 text-xs text-neutral-400">
                          {markedPieces(item.snippet).map((piece, i) =>
                            piece.marked ? (
                              <mark key={i} className="rounded-sm bg-amber-400/25 text-amber-100">
                                {piece.text}
                              </mark>
                            ) : (
                              <span key={i}>{piece.text}</span>
                            ),
                          )}
                        </span>
                      </span>
                    ) : (
                      <>
                        <span className="truncate">{item.title || '(untitled)'}</span>
                        {item.detail && (
                          <span className="ml-auto shrink-0 text-xs text-neutral-500">{item.detail}</span>
                        )}
                      </>
                    )}
                  </div>
                );
              })}
            </div>
          ))}
        </div>
        <div className="flex items-center gap-4 border-t border-neutral-800 px-3 py-2 text-xs text-neutral-500">
          <span className="flex items-center gap-1">
            <kbd className="rounded border border-neutral-700 px-1 font-sans">↑↓</kbd> navigate
          </span>
          <span className="flex items-center gap-1">
            <kbd className="rounded border border-neutral-700 px-1 font-sans">↵</kbd> open
          </span>
          <span className="flex items-center gap-1">
            <kbd className="rounded border border-neutral-700 px-1 font-sans">esc</kbd> close
          </span>
        </div>
      </div>
    </div>
  );
}
