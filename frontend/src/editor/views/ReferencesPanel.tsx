// The "References" panel: the records whose content mentions a deadline, each one a way to open
// that record. Shown beside a deadline chip, and reusable by any view that lists deadlines.
import { useQuery } from '@tanstack/react-query';
import { FileText, FolderKanban, ListTodo, MessagesSquare, NotebookPen, X } from 'lucide-react';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

import { useApi } from '../../api/ApiProvider';
import { queryKeys } from '../../cache/keys';
import { focusRing, IconButton } from '../../ui/Button';
import { errorText } from '../../ui/errorText';
import { useOpenRecord } from './openRecord';

const ICONS: Record<string, ReactNode> = {
  wiki: <FileText size={14} aria-hidden />,
  meeting: <NotebookPen size={14} aria-hidden />,
  topic: <MessagesSquare size={14} aria-hidden />,
  task: <ListTodo size={14} aria-hidden />,
  project: <FolderKanban size={14} aria-hidden />,
};

const KIND_LABELS: Record<string, string> = {
  wiki: 'Page',
  meeting: 'Meeting',
  topic: 'Topic',
  task: 'Task',
  project: 'Project',
};

export function useDeadlineReferences(deadlineId: string) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.deadlineReferences(deadlineId),
    queryFn: () => api.DeadlineAPI.FindReferences(deadlineId),
    // Mentions come and go with every edit: ask again each time the panel opens.
    staleTime: 0,
  });
}

export function ReferencesPanel({
  deadlineId,
  deadlineName,
  anchor,
  onClose,
}: {
  deadlineId: string;
  deadlineName?: string;
  // Viewport point to open beside (a chip's corner); centred when absent.
  anchor?: { x: number; y: number };
  onClose: () => void;
}) {
  const titleId = useId();
  const refs = useDeadlineReferences(deadlineId);
  const opener = useOpenRecord();
  const panel = useRef<HTMLDivElement>(null);
  const [openError, setOpenError] = useState('');

  useEffect(() => {
    panel.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        onClose();
      }
    };
    const onDown = (e: MouseEvent) => {
      if (panel.current && !panel.current.contains(e.target as Node)) onClose();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('mousedown', onDown, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('mousedown', onDown, true);
    };
  }, [onClose]);

  const choose = (resourceType: string, id: string) => {
    setOpenError('');
    opener.openReference(resourceType, id).then(onClose, (err: unknown) => setOpenError(errorText(err)));
  };

  const place = anchor
    ? {
        left: Math.max(8, Math.min(anchor.x, window.innerWidth - 328)),
        top: Math.max(8, Math.min(anchor.y + 6, window.innerHeight - 260)),
      }
    : { left: '50%', top: '30%', transform: 'translateX(-50%)' };

  const list = refs.data ?? [];
  return createPortal(
    <div
      ref={panel}
      role="dialog"
      aria-labelledby={titleId}
      tabIndex={-1}
      className="fixed z-50 w-80 max-w-[90vw] rounded-lg border border-neutral-700 bg-neutral-900 p-3 text-sm text-neutral-200 shadow-2xl outline-none"
      style={place}
    >
      <div className="mb-2 flex items-center justify-between gap-2">
        <div className="min-w-0">
          <h2 id={titleId} className="text-sm font-semibold text-neutral-100">
            References
          </h2>
          {deadlineName && <p className="truncate text-xs text-neutral-400">{deadlineName}</p>}
        </div>
        <IconButton label="Close" size="sm" onClick={onClose}>
          <X size={14} aria-hidden />
        </IconButton>
      </div>
      {refs.isPending && <p className="py-2 text-neutral-400">Loading…</p>}
      {refs.isError && <p className="py-2 text-red-400">{errorText(refs.error)}</p>}
      {refs.isSuccess && list.length === 0 && <p className="py-2 text-neutral-400">No references found</p>}
      {list.length > 0 && (
        <ul className="flex max-h-64 flex-col gap-0.5 overflow-y-auto">
          {list.map((r) => (
            <li key={`${r.resourceType}:${r.resourceId}`}>
              <button
                type="button"
                className={`flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-neutral-800 ${focusRing}`}
                onClick={() => choose(r.resourceType, r.resourceId)}
              >
                <span className="shrink-0 text-neutral-400">{ICONS[r.resourceType] ?? ICONS.wiki}</span>
                <span className="min-w-0 flex-1 truncate">{r.resourceTitle || 'Untitled'}</span>
                <span className="shrink-0 text-xs text-neutral-500">{KIND_LABELS[r.resourceType] ?? r.resourceType}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {openError && <p className="mt-2 text-xs text-red-400">{openError}</p>}
    </div>,
    document.body,
  );
}
