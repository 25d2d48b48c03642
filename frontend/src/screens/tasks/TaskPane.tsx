// The open task: its title, status, block tree and the details panel.
import { useQuery } from '@tanstack/react-query';
import { lazy, Suspense, useState, type ReactNode } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Deadline, Project, Status, TaskGroup } from '../../api/generated';
import { queryKeys } from '../../cache/keys';
import { errorText } from '../../ui/errorText';
import type { Task } from './logic';
import { AttributeRows } from '../../components/attributes/AttributeRows';
import { Button, focusRing, IconButton } from '../../ui/Button';
import { InlineEdit } from '../../ui/InlineEdit';
import { Chooser } from './Chooser';
import type { TaskChanges } from './data';
import { localDay, midnightText, shownStatus } from './logic';

const BlockTree = lazy(() => import('../../blocks/BlockTree').then((m) => ({ default: m.BlockTree })));

const SIDEBAR_KEY = 'lh-task-sidebar-open';

function Detail({ label, children }: { label: string; children: ReactNode }) {
  return (
    <section aria-label={label} className="border-b border-neutral-800 py-3">
      <h3 className="mb-1.5 text-xs font-semibold uppercase tracking-wide text-neutral-500">{label}</h3>
      {children}
    </section>
  );
}

// The attributes come from the task read by id: the list of all tasks leaves them out on the
// SQLite store, and rows started from that would save over the stored ones.
function TaskAttributes({ taskId, changes, onError }: { taskId: string; changes: TaskChanges; onError: (e: unknown) => void }) {
  const api = useApi();
  const detail = useQuery({ queryKey: queryKeys.taskDetail(taskId), queryFn: () => api.TaskAPI.GetByID(taskId) });
  if (detail.isError)
    return (
      <p role="alert" className="text-xs text-red-400">
        {errorText(detail.error)}
      </p>
    );
  if (!detail.data) return <p className="text-xs text-neutral-500">Loading…</p>;
  return (
    <AttributeRows
      value={detail.data.attributes as Record<string, unknown> | undefined}
      onSave={(next) => changes.setAttributes(taskId, next)}
      onError={onError}
    />
  );
}

const link = `rounded px-1.5 py-0.5 text-xs text-indigo-300 hover:bg-neutral-800 ${focusRing}`;
const dashed = `rounded border border-dashed border-neutral-600 px-2 py-0.5 text-sm text-neutral-300 hover:bg-neutral-800 ${focusRing}`;

export function TaskPane({
  task,
  projects,
  statuses,
  groups,
  deadlines,
  changes,
  onClose,
  onError,
}: {
  task: Task;
  projects: Pick<Project, 'id' | 'name'>[];
  statuses: Status[];
  groups: TaskGroup[];
  deadlines: Deadline[];
  changes: TaskChanges;
  onClose: () => void;
  onError: (e: unknown) => void;
}) {
  const [editingTitle, setEditingTitle] = useState(false);
  const [sidebar, setSidebar] = useState(() => localStorage.getItem(SIDEBAR_KEY) !== '0');
  const [open, setOpen] = useState<null | 'project' | 'deadline' | 'group' | 'status'>(null);
  const [deadlineQuery, setDeadlineQuery] = useState('');
  const setSide = (v: boolean) => {
    setSidebar(v);
    localStorage.setItem(SIDEBAR_KEY, v ? '1' : '0');
  };
  const catchErr = (p: Promise<unknown>) => void p.catch(onError);
  const status = shownStatus(task, statuses);
  const group = task.groupId ? groups.find((g) => g.id === task.groupId) : undefined;
  const deadline = task.deadlineId ? deadlines.find((d) => d.id === task.deadlineId) : undefined;
  const taskDeadlines = deadlines.filter((d) => task.projectIds.includes(d.projectId));
  const dq = deadlineQuery.trim().toLowerCase();
  const deadlineMatches = taskDeadlines.filter((d) => d.name.toLowerCase().includes(dq));

  const removeProject = (pid: string) => {
    const rest = task.projectIds.filter((p) => p !== pid);
    catchErr(changes.setProjects(task.id, rest));
    // The deadline goes with the last project that owns it.
    if (task.deadlineId && deadline && !rest.includes(deadline.projectId)) {
      catchErr(changes.setDeadline(task.id, ''));
    }
  };

  const startDay = localDay(task.startedAt);
  const endDay = localDay(task.doneAt);

  return (
    <div className="flex h-full min-w-0 flex-1">
      <article aria-label={task.title || 'Task'} className="flex min-w-0 flex-1 flex-col overflow-y-auto p-6">
        <div className="mb-3 flex items-start gap-2">
          {editingTitle ? (
            <InlineEdit
              aria-label="Task title"
              value={task.title}
              className="flex-1 text-xl font-semibold"
              onSave={(t) => {
                setEditingTitle(false);
                const title = t.trim();
                if (title && title !== task.title) catchErr(changes.rename(task.id, title));
              }}
              onCancel={() => setEditingTitle(false)}
            />
          ) : (
            <button
              type="button"
              onClick={() => setEditingTitle(true)}
              className={`flex-1 rounded text-left text-xl font-semibold text-neutral-100 hover:bg-neutral-900 ${focusRing}`}
            >
              {task.title}
            </button>
          )}
          <IconButton label="Close" onClick={onClose}>
            ×
          </IconButton>
        </div>
        <p className="mb-4 text-xs text-neutral-400">{status.label}</p>
        <Suspense fallback={<p className="text-sm text-neutral-500">Loading…</p>}>
          <BlockTree
            contextId={task.id}
            contextType="task"
            surroundings={{ projectIds: task.projectIds }}
            addLabel="Add note"
            label="Task notes"
          />
        </Suspense>
      </article>
      {sidebar ? (
        <aside aria-label="Details" className="w-72 shrink-0 overflow-y-auto border-l border-neutral-800 px-4 py-3">
          <div className="flex items-center justify-between">
            <h2 className="text-sm font-semibold text-neutral-200">Details</h2>
            <button type="button" className={link} onClick={() => setSide(false)}>
              Collapse
            </button>
          </div>

          <Detail label="Projects">
            <ul className="flex flex-wrap gap-1">
              {task.projectIds.map((pid) => {
                const p = projects.find((x) => x.id === pid);
                return (
                  <li key={pid} className="flex items-center gap-1 rounded bg-neutral-800 py-0.5 pl-2 text-sm text-neutral-200">
                    {p ? p.name : 'Unknown project'}
                    <IconButton size="sm" label={`Remove project ${p ? p.name : 'Unknown project'}`} onClick={() => removeProject(pid)}>
                      ×
                    </IconButton>
                  </li>
                );
              })}
            </ul>
            {open === 'project' ? (
              <select
                autoFocus
                aria-label="Select project…"
                className={`mt-1 w-full rounded border border-neutral-700 bg-neutral-950 px-2 py-1 text-sm text-neutral-100 ${focusRing}`}
                value=""
                onBlur={() => setOpen(null)}
                onChange={(e) => {
                  setOpen(null);
                  if (e.target.value) catchErr(changes.setProjects(task.id, [...task.projectIds, e.target.value]));
                }}
              >
                <option value="">Select project…</option>
                {projects
                  .filter((p) => !task.projectIds.includes(p.id))
                  .map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name}
                    </option>
                  ))}
              </select>
            ) : (
              <button type="button" className={`${link} mt-1`} onClick={() => setOpen('project')}>
                Add project
              </button>
            )}
          </Detail>

          <Detail label="Deadline">
            <button type="button" className={dashed} onClick={() => setOpen(open === 'deadline' ? null : 'deadline')}>
              {!task.deadlineId ? (
                'No deadline'
              ) : deadline ? (
                deadline.name
              ) : (
                <span className="line-through" title="This deadline no longer exists">
                  Deleted deadline
                </span>
              )}
            </button>
            {open === 'deadline' && (
              <div className="mt-1 rounded-md border border-neutral-700 bg-neutral-900 p-1.5">
                <input
                  autoFocus
                  aria-label="Search deadlines…"
                  placeholder="Search deadlines…"
                  value={deadlineQuery}
                  onChange={(e) => setDeadlineQuery(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Escape') {
                      e.stopPropagation();
                      setOpen(null);
                    }
                  }}
                  className={`mb-1 w-full rounded border border-neutral-700 bg-neutral-950 px-2 py-1 text-sm text-neutral-100 ${focusRing}`}
                />
                <button
                  type="button"
                  className={`block w-full rounded px-2 py-1 text-left text-sm text-neutral-400 hover:bg-neutral-800 ${focusRing}`}
                  onClick={() => {
                    setOpen(null);
                    catchErr(changes.setDeadline(task.id, ''));
                  }}
                >
                  No deadline
                </button>
                {taskDeadlines.length === 0 ? (
                  <p className="px-2 py-1 text-xs text-neutral-500">No deadlines in the selected projects</p>
                ) : deadlineMatches.length === 0 ? (
                  <p className="px-2 py-1 text-xs text-neutral-500">No matches</p>
                ) : (
                  deadlineMatches.map((d) => (
                    <button
                      key={d.id}
                      type="button"
                      className={`flex w-full justify-between gap-2 rounded px-2 py-1 text-left text-sm text-neutral-200 hover:bg-neutral-800 ${focusRing}`}
                      onClick={() => {
                        setOpen(null);
                        catchErr(changes.setDeadline(task.id, d.id));
                      }}
                    >
                      <span className="truncate">{d.name}</span>
                      <span className="shrink-0 text-xs text-neutral-500">{localDay(d.date)}</span>
                    </button>
                  ))
                )}
              </div>
            )}
            {task.deadlineId && (
              <button type="button" className={`${link} mt-1 block`} onClick={() => catchErr(changes.setDeadline(task.id, ''))}>
                Clear deadline
              </button>
            )}
          </Detail>

          <Detail label="Group">
            <button type="button" className={dashed} onClick={() => setOpen(open === 'group' ? null : 'group')}>
              {!task.groupId ? (
                'No group'
              ) : group ? (
                group.name
              ) : (
                <span title="This group no longer exists">Deleted group</span>
              )}
            </button>
            {open === 'group' && (
              <Chooser
                kind="group"
                items={groups}
                placeholder="Search or create group…"
                clearLabel="No group"
                emptyText="No groups yet — type a name to create one"
                onClose={() => setOpen(null)}
                onPick={(id) => {
                  setOpen(null);
                  catchErr(changes.setGroup(task.id, id));
                }}
                onCreate={(name) => {
                  setOpen(null);
                  catchErr(changes.createGroup(name).then((g) => changes.setGroup(task.id, g.id)));
                }}
                onRename={(id, name) => catchErr(changes.renameGroup(id, name))}
                onDelete={(id) => catchErr(changes.deleteGroup(id))}
              />
            )}
            {task.groupId && (
              <button type="button" className={`${link} mt-1 block`} onClick={() => catchErr(changes.setGroup(task.id, ''))}>
                Clear group
              </button>
            )}
          </Detail>

          <Detail label="Status">
            <button
              type="button"
              className={status.derived ? dashed : `rounded border border-neutral-600 px-2 py-0.5 text-sm text-neutral-100 hover:bg-neutral-800 ${focusRing}`}
              title={status.derived ? 'Derived from start/end dates — click to set a custom status' : undefined}
              onClick={() => setOpen(open === 'status' ? null : 'status')}
            >
              {status.label}
            </button>
            {open === 'status' && (
              <Chooser
                kind="status"
                items={statuses}
                placeholder="Search or create status…"
                clearLabel="No status (derived)"
                emptyText="No statuses yet — type a name to create one"
                onClose={() => setOpen(null)}
                onPick={(id) => {
                  setOpen(null);
                  catchErr(changes.setStatus(task.id, id));
                }}
                onCreate={(name) => {
                  setOpen(null);
                  catchErr(changes.createStatus(name).then((s) => changes.setStatus(task.id, s.id)));
                }}
                onRename={(id, name) => catchErr(changes.renameStatus(id, name))}
                onDelete={(id) => catchErr(changes.deleteStatus(id))}
              />
            )}
            {task.statusId && (
              <button type="button" className={`${link} mt-1 block`} onClick={() => catchErr(changes.setStatus(task.id, ''))}>
                Clear status (fall back to derived)
              </button>
            )}
          </Detail>

          <Detail label="Start date">
            <DateDetail
              label="Start date"
              day={startDay}
              max={endDay || undefined}
              quick={{ label: 'Start now', run: () => catchErr(changes.start(task.id)) }}
              onSet={(day) => catchErr(changes.setStartedAt(task.id, day ? midnightText(day) : ''))}
            />
          </Detail>
          <Detail label="End date">
            <DateDetail
              label="End date"
              day={endDay}
              min={startDay || undefined}
              quick={task.startedAt ? { label: 'End now', run: () => catchErr(changes.markDone(task)) } : undefined}
              onSet={(day) => catchErr(changes.setDoneAt(task, day ? midnightText(day) : ''))}
            />
          </Detail>

          <Detail label="Attributes">
            <TaskAttributes key={task.id} taskId={task.id} changes={changes} onError={onError} />
          </Detail>
        </aside>
      ) : (
        <button
          type="button"
          onClick={() => setSide(true)}
          className={`w-8 shrink-0 border-l border-neutral-800 text-xs text-neutral-400 [writing-mode:vertical-rl] hover:bg-neutral-900 ${focusRing}`}
        >
          Show details
        </button>
      )}
    </div>
  );
}

function DateDetail({
  label,
  day,
  min,
  max,
  quick,
  onSet,
}: {
  label: string;
  day: string;
  min?: string;
  max?: string;
  quick?: { label: string; run: () => void };
  onSet: (day: string) => void;
}) {
  const [picking, setPicking] = useState(false);
  if (!day && !picking) {
    return (
      <div className="flex items-center gap-2">
        <button type="button" title="Set date" className={dashed} onClick={() => setPicking(true)}>
          –
        </button>
        {quick && (
          <Button variant="ghost" className="px-2 py-0.5 text-xs" onClick={quick.run}>
            {quick.label}
          </Button>
        )}
      </div>
    );
  }
  return (
    <div className="flex items-center gap-2">
      <input
        type="date"
        aria-label={label}
        autoFocus={picking}
        value={day}
        min={min}
        max={max}
        onChange={(e) => {
          const v = e.target.value;
          if (!v) return;
          if ((min && v < min) || (max && v > max)) return;
          setPicking(false);
          onSet(v);
        }}
        onBlur={() => setPicking(false)}
        className={`rounded border border-neutral-700 bg-neutral-950 px-2 py-0.5 text-sm text-neutral-100 [color-scheme:dark] ${focusRing}`}
      />
      <button type="button" className={link} onClick={() => { setPicking(false); onSet(''); }}>
        Clear
      </button>
    </div>
  );
}
