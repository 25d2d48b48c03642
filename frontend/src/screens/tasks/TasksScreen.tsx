// The Tasks screen: every task across projects, by status or by group, with the open task and
// its details beside the list.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import type { TaskGroup } from '../../api/generated';
import type { Task } from './logic';
import { SplitPane } from '../../components/SplitPane';
import { useNavigation } from '../../nav/NavigationProvider';
import { useHeaderActions, useHeaderSearch, type HeaderAction } from '../../shell/headerContext';
import { useProjects } from '../../shell/queries';
import { focusRing, IconButton } from '../../ui/Button';
import { ConfirmDialog } from '../../ui/ConfirmDialog';
import { errorText } from '../../ui/errorText';
import { InlineEdit } from '../../ui/InlineEdit';
import { useTaskChanges, useTaskReads, type TaskChanges } from './data';
import { Graph } from './Graph';
import { ageLabel, classify, monthDay, statusCounts, statusOptions } from './logic';
import { TaskPane } from './TaskPane';
import { ROW_HEIGHT, Windowed } from './Windowed';

const EMPTY: never[] = [];

export default function TasksScreen() {
  const nav = useNavigation();
  const { tasks, statuses, groups, deadlines } = useTaskReads();
  const projects = useProjects();
  const changes = useTaskChanges();
  const search = useHeaderSearch('Search tasks…');
  const [view, setView] = useState<'list' | 'groups'>('list');
  const [scoped, setScoped] = useState(true);
  const [newOpen, setNewOpen] = useState(false);
  const [checked, setChecked] = useState(() => new Set(['todo', 'doing']));
  const [history, setHistory] = useState(false);
  const [graph, setGraph] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<Task | null>(null);
  const onError = (e: unknown) => setError(errorText(e));
  const projectId = nav.selectedProjectId;

  const actions = useMemo<HeaderAction[]>(() => {
    const list: HeaderAction[] = [{ id: 'new', label: 'New', title: 'New task', primary: true, onClick: () => setNewOpen(true) }];
    if (projectId) {
      list.push({ id: 'scope', label: 'Scoped to project', active: scoped, onClick: () => setScoped((s) => !s) });
    }
    list.push({
      id: 'view',
      label: view === 'list' ? 'List view' : 'Groups view',
      onClick: () => setView((v) => (v === 'list' ? 'groups' : 'list')),
    });
    return list;
  }, [projectId, scoped, view]);
  useHeaderActions(actions);

  const allStatuses = statuses.data ?? EMPTY;
  const allGroups = groups.data ?? EMPTY;
  const listed = useMemo(() => {
    const q = search.trim().toLowerCase();
    return (tasks.data ?? EMPTY).filter(
      (t) =>
        (!projectId || !scoped || t.projectIds.includes(projectId)) && (!q || t.title.toLowerCase().includes(q)),
    );
  }, [tasks.data, search, projectId, scoped]);

  const now = new Date();
  const sections = useMemo(() => classify(listed, allStatuses, checked, new Date()), [listed, allStatuses, checked]);
  const counts = useMemo(() => statusCounts(listed, allStatuses), [listed, allStatuses]);
  const open = (tasks.data ?? EMPTY).find((t) => t.id === nav.selectedTaskId);

  const rowProps = {
    groups: allGroups,
    changes,
    now,
    selectedId: nav.selectedTaskId,
    onOpen: nav.openTask,
    onDelete: setDeleting,
    onError,
  };

  const list = (
    <div className="flex h-full min-h-0 flex-col">
      <FilterBar
        options={statusOptions(allStatuses)}
        counts={counts}
        checked={checked}
        setChecked={setChecked}
        historyCount={sections.history.length}
        history={history}
        setHistory={setHistory}
        graph={view === 'list' ? graph : undefined}
        setGraph={setGraph}
      />
      {error && (
        <p role="alert" className="mx-4 mt-2 rounded border border-red-800 bg-red-950 px-3 py-1.5 text-sm text-red-200">
          {error}
        </p>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto px-4 pb-8">
        {newOpen && (
          <NewTaskBox
            onClose={() => setNewOpen(false)}
            onAdd={(title, start) =>
              void changes.create(projectId ? [projectId] : [], title, start).catch(onError)
            }
          />
        )}
        {tasks.isPending ? (
          <p className="p-4 text-sm text-neutral-500">Loading…</p>
        ) : tasks.error ? (
          <p className="p-4 text-sm text-red-300">{errorText(tasks.error)}</p>
        ) : view === 'list' ? (
          <>
            {graph && <Graph tasks={listed} now={now} />}
            {sections.byStatus.map(({ option, tasks: ts }) => (
              <Section key={option.key} title={option.label} tasks={ts} rowProps={rowProps} />
            ))}
            <Section title="Done today" tasks={sections.doneToday} rowProps={rowProps} />
            {history && <Section title="Done" tasks={sections.history} rowProps={rowProps} />}
          </>
        ) : (
          <GroupsView tasks={listed} groups={allGroups} changes={changes} rowProps={rowProps} onError={onError} />
        )}
      </div>
    </div>
  );

  return (
    <div className="flex h-full min-h-0 flex-col">
      {open ? (
        <SplitPane
          storageKey="lh-task-panel-width"
          defaultWidth={420}
          min={260}
          reserve={360}
          label="Resize task list"
          left={list}
          right={
            <TaskPane
              key={open.id}
              task={open}
              projects={projects.data ?? EMPTY}
              statuses={allStatuses}
              groups={allGroups}
              deadlines={deadlines.data ?? EMPTY}
              changes={changes}
              onClose={nav.closeTask}
              onError={onError}
            />
          }
        />
      ) : (
        list
      )}
      {deleting && (
        <ConfirmDialog
          title={`Delete task “${deleting.title}”?`}
          message="Its notes are deleted with it."
          onConfirm={() => {
            const t = deleting;
            setDeleting(null);
            if (t.id === nav.selectedTaskId) nav.closeTask();
            void changes.remove(t.id).catch(onError);
          }}
          onCancel={() => setDeleting(null)}
        />
      )}
    </div>
  );
}

interface RowProps {
  groups: TaskGroup[];
  changes: TaskChanges;
  now: Date;
  selectedId: string | null;
  onOpen: (id: string) => void;
  onDelete: (t: Task) => void;
  onError: (e: unknown) => void;
}

// Memoised: while a long list scrolls only the rows coming into view are drawn.
const TaskRow = memo(function TaskRow({ task, p }: { task: Task; p: RowProps }) {
  const group = task.groupId ? p.groups.find((g) => g.id === task.groupId) : undefined;
  const done = Boolean(task.doneAt);
  const age = task.startedAt && !done ? ageLabel(task.startedAt, p.now) : null;
  const selected = p.selectedId === task.id;
  return (
    <div
      role="listitem"
      style={{ height: ROW_HEIGHT }}
      data-task-id={task.id}
      className={`group flex items-center gap-2 border-b border-neutral-900 px-1 text-sm ${selected ? 'bg-neutral-900' : ''}`}
    >
      <button
        type="button"
        aria-label={done ? 'Reopen' : 'Mark done'}
        title={done ? 'Reopen' : 'Mark done'}
        onClick={() =>
          void (done ? p.changes.reopen(task.id) : p.changes.markDone(task)).catch(p.onError)
        }
        className={`flex h-4 w-4 shrink-0 items-center justify-center rounded-full border text-[10px] ${done ? 'border-emerald-500 bg-emerald-600 text-white' : 'border-neutral-500 hover:border-indigo-400'} ${focusRing}`}
      >
        {done ? '✓' : ''}
      </button>
      <button
        type="button"
        onClick={() => p.onOpen(task.id)}
        aria-current={selected ? 'true' : undefined}
        className={`min-w-0 flex-1 truncate rounded text-left ${done ? 'text-neutral-500 line-through' : 'text-neutral-200'} ${focusRing}`}
      >
        {task.title}
      </button>
      {group && <span className="max-w-24 shrink-0 truncate rounded bg-neutral-800 px-1.5 text-xs text-neutral-300">{group.name}</span>}
      {age && (
        <span
          className={`shrink-0 rounded px-1.5 text-xs ${age.days > 3 ? 'bg-amber-900 text-amber-200' : 'bg-neutral-800 text-neutral-300'}`}
        >
          {age.text}
        </span>
      )}
      <span className="shrink-0 text-xs tabular-nums text-neutral-500">
        {monthDay(task.startedAt)} → {monthDay(task.doneAt)}
      </span>
      <IconButton size="sm" label="Delete" onClick={() => p.onDelete(task)} className="opacity-60 group-hover:opacity-100 focus-visible:opacity-100">
        ×
      </IconButton>
    </div>
  );
});

function Section({ title, tasks, rowProps, extra }: { title: string; tasks: Task[]; rowProps: RowProps; extra?: ReactNode }) {
  const [open, setOpen] = useState(true);
  return (
    <section aria-label={title} className="mt-4">
      <div className="flex items-center gap-2">
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen(!open)}
          className={`flex items-center gap-1.5 rounded px-1 text-xs font-semibold uppercase tracking-wide text-neutral-400 hover:text-neutral-200 ${focusRing}`}
        >
          <span aria-hidden>{open ? '▾' : '▸'}</span>
          {title} <span className="font-normal text-neutral-500">({tasks.length})</span>
        </button>
        {extra}
      </div>
      {open &&
        (tasks.length === 0 ? (
          <p className="px-2 py-1 text-sm text-neutral-600">None</p>
        ) : (
          <Windowed label={title} items={tasks} render={(t) => <TaskRow key={t.id} task={t} p={rowProps} />} />
        ))}
    </section>
  );
}

function Menu({ label, children }: { label: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [open]);
  return (
    <div ref={ref} className="relative">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        onKeyDown={(e) => e.key === 'Escape' && setOpen(false)}
        className={`rounded-md border border-neutral-700 px-2.5 py-1 text-xs text-neutral-200 hover:bg-neutral-800 ${focusRing}`}
      >
        {label} ▾
      </button>
      {open && (
        <div
          onKeyDown={(e) => e.key === 'Escape' && setOpen(false)}
          className="absolute left-0 z-20 mt-1 min-w-48 rounded-md border border-neutral-700 bg-neutral-900 p-1.5 shadow-lg"
        >
          {children}
        </div>
      )}
    </div>
  );
}

function Check({ label, count, checked, onChange }: { label: string; count: number; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label className="flex cursor-pointer items-center gap-2 rounded px-2 py-1 text-sm text-neutral-200 hover:bg-neutral-800">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} className="accent-indigo-500" />
      <span className="flex-1">{label}</span>
      <span className="text-xs text-neutral-500">{count}</span>
    </label>
  );
}

function Toggle({ on, onClick, title, children }: { on: boolean; onClick: () => void; title?: string; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      title={title}
      onClick={onClick}
      className={`rounded-md border px-2.5 py-1 text-xs ${on ? 'border-indigo-500 bg-indigo-950 text-indigo-200' : 'border-neutral-700 text-neutral-300 hover:bg-neutral-800'} ${focusRing}`}
    >
      {children}
    </button>
  );
}

function FilterBar({
  options,
  counts,
  checked,
  setChecked,
  historyCount,
  history,
  setHistory,
  graph,
  setGraph,
}: {
  options: { key: string; label: string }[];
  counts: Map<string, number>;
  checked: Set<string>;
  setChecked: (s: Set<string>) => void;
  historyCount: number;
  history: boolean;
  setHistory: (v: boolean) => void;
  graph: boolean | undefined;
  setGraph: (v: boolean) => void;
}) {
  const n = options.filter((o) => checked.has(o.key)).length;
  return (
    <div role="toolbar" aria-label="Task filters" className="flex flex-wrap items-center gap-2 border-b border-neutral-800 px-4 py-2">
      <Menu label={n ? `Status (${n})` : 'Status'}>
        {options.map((o) => (
          <Check
            key={o.key}
            label={o.label}
            count={counts.get(o.key) ?? 0}
            checked={checked.has(o.key)}
            onChange={(v) => {
              const next = new Set(checked);
              if (v) next.add(o.key);
              else next.delete(o.key);
              setChecked(next);
            }}
          />
        ))}
      </Menu>
      <Toggle on={history} onClick={() => setHistory(!history)} title="Automatic — done tasks from before today">
        {`Done (${historyCount})`}
      </Toggle>
      {graph !== undefined && (
        <Toggle on={graph} onClick={() => setGraph(!graph)}>
          Graph
        </Toggle>
      )}
    </div>
  );
}

function NewTaskBox({ onAdd, onClose }: { onAdd: (title: string, start: boolean) => void; onClose: () => void }) {
  const [text, setText] = useState('');
  const [start, setStart] = useState(false);
  const add = () => {
    const title = text.trim();
    if (!title) return;
    onAdd(title, start);
    setText('');
  };
  return (
    <div className="mt-3 rounded-lg border border-neutral-700 bg-neutral-900 p-2">
      <div className="flex items-center gap-2">
        <input
          autoFocus
          aria-label="New task…"
          placeholder="New task…"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              add();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              onClose();
            }
          }}
          className={`min-w-0 flex-1 rounded border border-neutral-700 bg-neutral-950 px-2 py-1 text-sm text-neutral-100 placeholder:text-neutral-600 ${focusRing}`}
        />
        {text.trim() && (
          <button type="button" onClick={add} className={`rounded bg-indigo-600 px-2 py-1 text-xs text-white hover:bg-indigo-500 ${focusRing}`}>
            Add ↵
          </button>
        )}
      </div>
      <div className="mt-1.5 flex items-center gap-3 text-xs text-neutral-400">
        <Toggle on={start} onClick={() => setStart(!start)}>
          Start now
        </Toggle>
        <span>Esc to cancel</span>
      </div>
    </div>
  );
}

function GroupsView({
  tasks,
  groups,
  changes,
  rowProps,
  onError,
}: {
  tasks: Task[];
  groups: TaskGroup[];
  changes: TaskChanges;
  rowProps: RowProps;
  onError: (e: unknown) => void;
}) {
  const [hidden, setHidden] = useState<Set<string>>(() => new Set());
  const [editing, setEditing] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState('');
  const [deleting, setDeleting] = useState<TaskGroup | null>(null);
  const known = new Set(groups.map((g) => g.id));
  const byGroup = new Map<string, Task[]>();
  for (const t of tasks) {
    const k = t.groupId && known.has(t.groupId) ? t.groupId : '';
    const list = byGroup.get(k) ?? [];
    list.push(t);
    byGroup.set(k, list);
  }
  const folders = [{ id: '', name: 'Ungrouped' }, ...groups];
  const shownCount = folders.filter((f) => !hidden.has(f.id)).length;
  const label = hidden.size ? `Groups (${shownCount}/${folders.length} shown)` : 'Groups';
  return (
    <>
      <div className="mt-3">
        <Menu label={label}>
          {folders.map((f) => (
            <Check
              key={f.id}
              label={f.name}
              count={byGroup.get(f.id)?.length ?? 0}
              checked={!hidden.has(f.id)}
              onChange={(v) => {
                const next = new Set(hidden);
                if (v) next.delete(f.id);
                else next.add(f.id);
                setHidden(next);
              }}
            />
          ))}
        </Menu>
      </div>
      {folders
        .filter((f) => !hidden.has(f.id))
        .map((f) => (
          <Section
            key={f.id || 'ungrouped'}
            title={f.name}
            tasks={byGroup.get(f.id) ?? []}
            rowProps={rowProps}
            extra={
              f.id ? (
                editing === f.id ? (
                  <InlineEdit
                    aria-label="Group name"
                    value={f.name}
                    className="text-xs"
                    onSave={(v) => {
                      setEditing(null);
                      if (v.trim() && v.trim() !== f.name) void changes.renameGroup(f.id, v.trim()).catch(onError);
                    }}
                    onCancel={() => setEditing(null)}
                  />
                ) : (
                  <>
                    <IconButton size="sm" label={`Rename group ${f.name}`} onClick={() => setEditing(f.id)}>
                      ✎
                    </IconButton>
                    <IconButton size="sm" label="Delete group" title={`Delete group ${f.name}`} onClick={() => setDeleting(f)}>
                      ×
                    </IconButton>
                  </>
                )
              ) : undefined
            }
          />
        ))}
      <div className="mt-4">
        {adding ? (
          <input
            autoFocus
            aria-label="Group name…"
            placeholder="Group name…"
            value={name}
            onChange={(e) => setName(e.target.value)}
            onBlur={() => setAdding(false)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && name.trim()) {
                void changes.createGroup(name.trim()).catch(onError);
                setName('');
                setAdding(false);
              } else if (e.key === 'Escape') {
                setName('');
                setAdding(false);
              }
            }}
            className={`rounded border border-neutral-700 bg-neutral-950 px-2 py-1 text-sm text-neutral-100 placeholder:text-neutral-600 ${focusRing}`}
          />
        ) : (
          <button type="button" onClick={() => setAdding(true)} className={`rounded px-2 py-1 text-sm text-indigo-300 hover:bg-neutral-800 ${focusRing}`}>
            New group
          </button>
        )}
      </div>
      {deleting && (
        <ConfirmDialog
          title={`Delete group “${deleting.name}”?`}
          message="Its tasks stay, without a group."
          onConfirm={() => {
            const g = deleting;
            setDeleting(null);
            void changes.deleteGroup(g.id).catch(onError);
          }}
          onCancel={() => setDeleting(null)}
        />
      )}
    </>
  );
}
