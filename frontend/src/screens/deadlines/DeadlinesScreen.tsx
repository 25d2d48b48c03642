// The project's deadlines: open ones by date, done ones folded under "Done (n)", each with the
// days left, its references, and edit, done and delete actions.
import { useQuery } from '@tanstack/react-query';
import { ChevronDown, ChevronRight } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Deadline } from '../../api/generated';
import { appendTo, patchIn, removeFrom, replaceIn, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { matchesSearch } from '../../components/recordLayout/panelWidth';
import { CreationBox, fieldClass, useNewAction } from '../../components/recordLayout/RecordLayout';
import { ReferencesPanel } from '../../editor/views/ReferencesPanel';
import { useNavigation } from '../../nav/NavigationProvider';
import { useHeaderSearch } from '../../shell/headerContext';
import { Button, focusRing } from '../../ui/Button';
import { ConfirmDialog } from '../../ui/ConfirmDialog';
import { errorText } from '../../ui/errorText';
import { doneInOrder, dueOf, longDate, openInOrder } from './deadlineOrder';

function EditForm({
  deadline,
  onSave,
  onCancel,
}: {
  deadline: Deadline;
  onSave: (name: string, date: string, description: string) => Promise<unknown>;
  onCancel: () => void;
}) {
  const [name, setName] = useState(deadline.name);
  const [date, setDate] = useState(deadline.date.slice(0, 10));
  const [description, setDescription] = useState(deadline.description);
  const [error, setError] = useState('');
  const ready = name.trim() !== '' && date !== '';
  const save = () => {
    if (!ready) return;
    onSave(name.trim(), date, description.trim()).catch((e: unknown) => setError(errorText(e)));
  };
  return (
    <form
      aria-label="Edit deadline"
      className="flex flex-col gap-2"
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
    >
      <div className="flex flex-wrap gap-2">
        <input
          autoFocus
          aria-label="Name"
          placeholder="Name"
          className={`${fieldClass} min-w-0 flex-1`}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.preventDefault();
              onCancel();
            }
          }}
        />
        <input aria-label="Date" type="date" className={fieldClass} value={date} onChange={(e) => setDate(e.target.value)} />
      </div>
      <input
        aria-label="Description (optional)"
        placeholder="Description (optional)"
        className={fieldClass}
        value={description}
        onChange={(e) => setDescription(e.target.value)}
      />
      <div className="flex items-center justify-end gap-2">
        {error && <p className="mr-auto text-sm text-red-400">{error}</p>}
        <Button onClick={onCancel}>Cancel</Button>
        <Button type="submit" variant="primary" disabled={!ready}>
          Save
        </Button>
      </div>
    </form>
  );
}

const action = `rounded px-2 py-1 text-xs text-neutral-400 hover:bg-neutral-800 hover:text-neutral-100 ${focusRing}`;

function DeadlineRow({
  deadline,
  referencesOpen,
  onReferences,
  onDone,
  onSave,
  onDelete,
}: {
  deadline: Deadline;
  referencesOpen: boolean;
  onReferences: () => void;
  onDone: (done: boolean) => void;
  onSave: (name: string, date: string, description: string) => Promise<unknown>;
  onDelete: () => void;
}) {
  const [editing, setEditing] = useState(false);
  const due = deadline.done ? null : dueOf(deadline.date);
  if (editing)
    return (
      <li className="rounded-lg border border-indigo-800 bg-neutral-900 p-3">
        <EditForm deadline={deadline} onCancel={() => setEditing(false)} onSave={(n, d, s) => onSave(n, d, s).then(() => setEditing(false))} />
      </li>
    );
  return (
    <li
      aria-label={deadline.name}
      className="flex flex-wrap items-center gap-x-4 gap-y-1 rounded-lg border border-neutral-800 bg-neutral-900 px-4 py-3"
    >
      <div className="min-w-0 flex-1">
        <p className={`truncate text-sm font-medium ${deadline.done ? 'text-neutral-500 line-through' : 'text-neutral-100'}`}>{deadline.name}</p>
        {deadline.description && <p className="truncate text-xs text-neutral-400">{deadline.description}</p>}
      </div>
      {due && <span className={`shrink-0 text-xs font-medium ${due.className}`}>{due.text}</span>}
      <span className="shrink-0 text-xs text-neutral-500">{longDate(deadline.date)}</span>
      <div className="flex shrink-0 items-center gap-1">
        <button type="button" className={action} aria-pressed={referencesOpen} onClick={onReferences}>
          Find references
        </button>
        <button type="button" className={action} onClick={() => onDone(!deadline.done)}>
          {deadline.done ? 'Mark undone' : 'Mark done'}
        </button>
        <button type="button" className={action} onClick={() => setEditing(true)}>
          Edit
        </button>
        <button type="button" className={`${action} hover:text-red-300`} onClick={onDelete}>
          Delete
        </button>
      </div>
    </li>
  );
}

export default function DeadlinesScreen() {
  const nav = useNavigation();
  const projectId = nav.selectedProjectId ?? '';
  const api = useApi();
  const deadlines = useQuery({
    queryKey: queryKeys.deadlines(projectId),
    queryFn: () => api.DeadlineAPI.ListByProject(projectId),
    enabled: projectId !== '',
  });
  const search = useHeaderSearch('Search deadlines…');
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState('');
  const [date, setDate] = useState('');
  const [description, setDescription] = useState('');
  const [error, setError] = useState('');
  const [showDone, setShowDone] = useState(false);
  const [references, setReferences] = useState<Deadline | null>(null);
  const [confirming, setConfirming] = useState<Deadline | null>(null);
  // The panel closes on any press outside it, the "Find references" button included: a press that
  // just closed it must not open it again.
  const closedAt = useRef<{ id: string; at: number } | null>(null);

  const openCreate = useCallback(() => {
    setName('');
    setDate('');
    setDescription('');
    setCreating(true);
  }, []);
  useNewAction('New deadline', openCreate);

  const key = queryKeys.deadlines(projectId);
  // Tasks, project headlines and the overview show deadlines too.
  const elsewhere = () => [queryKeys.deadlinesAll, queryKeys.tasks, queryKeys.projects];
  const create = useChange({
    call: (n: string, d: string, s: string) => api.DeadlineAPI.Create(projectId, n, d, s),
    onSuccess: (created) => [appendTo(key, created)],
    refresh: () => [queryKeys.deadlinesAll, queryKeys.activityAll],
  });
  const update = useChange({
    call: (id: string, n: string, d: string, s: string) => api.DeadlineAPI.Update(id, n, d, s),
    optimistic: (id, n, d, s) => [patchIn<Deadline>(key, id, { name: n, date: d, description: s })],
    onSuccess: (saved) => [replaceIn(key, saved)],
    invalidate: () => [key],
    refresh: () => [queryKeys.deadlinesAll],
  });
  const setDone = useChange({
    call: (id: string, done: boolean) => api.DeadlineAPI.SetDone(id, done),
    optimistic: (id, done) => [patchIn<Deadline>(key, id, { done })],
    onSuccess: (saved) => [replaceIn(key, saved)],
    invalidate: () => [key],
    refresh: () => [queryKeys.deadlinesAll],
  });
  const remove = useChange({
    call: (id: string) => api.DeadlineAPI.Delete(id),
    optimistic: (id) => [removeFrom(key, id)],
    invalidate: () => [key],
    refresh: elsewhere,
  });

  const report = (p: Promise<unknown>) => {
    setError('');
    p.catch((e: unknown) => setError(errorText(e)));
  };

  const submit = () => {
    if (name.trim() === '' || date === '') return;
    setError('');
    create(name.trim(), date, description.trim()).then(
      () => setCreating(false),
      (e: unknown) => setError(errorText(e)),
    );
  };

  const all = (deadlines.data ?? []).filter((d) => matchesSearch(search, d.name) || matchesSearch(search, d.description));
  const open = openInOrder(all);
  const done = doneInOrder(all);

  const row = (d: Deadline) => (
    <DeadlineRow
      key={d.id}
      deadline={d}
      referencesOpen={references?.id === d.id}
      onReferences={() => {
        const recent = closedAt.current;
        if (references?.id === d.id) setReferences(null);
        else if (!(recent && recent.id === d.id && Date.now() - recent.at < 400)) setReferences(d);
      }}
      onDone={(v) => report(setDone(d.id, v))}
      onSave={(n, dt, s) => update(d.id, n, dt, s)}
      onDelete={() => setConfirming(d)}
    />
  );

  let body;
  if (deadlines.isError) body = <p className="text-sm text-red-400">{errorText(deadlines.error)}</p>;
  else if (deadlines.isPending) body = <p className="text-sm text-neutral-500">Loading…</p>;
  else if (all.length === 0)
    body = <p className="text-sm text-neutral-400">{search.trim() ? 'No deadlines match' : 'No deadlines yet'}</p>;
  else
    body = (
      <>
        {open.length > 0 && (
          <ul aria-label="Open deadlines" className="flex flex-col gap-2">
            {open.map(row)}
          </ul>
        )}
        {done.length > 0 && (
          <section aria-label="Done" className="flex flex-col gap-2">
            <button
              type="button"
              aria-expanded={showDone}
              onClick={() => setShowDone((v) => !v)}
              className={`flex items-center gap-1 self-start rounded px-1 py-0.5 text-sm font-medium text-neutral-400 hover:text-neutral-100 ${focusRing}`}
            >
              {showDone ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />}
              Done ({done.length})
            </button>
            {showDone && (
              <ul aria-label="Done deadlines" className="flex flex-col gap-2">
                {done.map(row)}
              </ul>
            )}
          </section>
        )}
      </>
    );

  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-6 p-8 pb-28">
      {error && (
        <p role="alert" className="text-sm text-red-400">
          {error}
        </p>
      )}
      {body}
      {references && (
        <ReferencesPanel
          deadlineId={references.id}
          deadlineName={references.name}
          anchor={{ x: window.innerWidth - 336, y: 96 }}
          onClose={() => {
            closedAt.current = { id: references.id, at: Date.now() };
            setReferences(null);
          }}
        />
      )}
      <CreationBox open={creating} ready={name.trim() !== '' && date !== ''} label="New deadline" onCancel={() => setCreating(false)} onSubmit={submit}>
        <input autoFocus aria-label="Deadline name" placeholder="Deadline name…" className={`${fieldClass} min-w-0 flex-1`} value={name} onChange={(e) => setName(e.target.value)} />
        <input aria-label="Date" type="date" className={fieldClass} value={date} onChange={(e) => setDate(e.target.value)} />
        <input
          aria-label="Description (optional)"
          placeholder="Description (optional)"
          className={`${fieldClass} w-full`}
          value={description}
          onChange={(e) => setDescription(e.target.value)}
        />
      </CreationBox>
      {confirming && (
        <ConfirmDialog
          title={`Delete “${confirming.name}”?`}
          message="Mentions of it in notes stay, drawn as a deleted deadline."
          onCancel={() => setConfirming(null)}
          onConfirm={() => {
            const id = confirming.id;
            setConfirming(null);
            if (references?.id === id) setReferences(null);
            report(remove(id));
          }}
        />
      )}
    </div>
  );
}
