// Sections whose full screens come later show a plain list of their records, read under the
// same cache keys the full screens will use, so the frame is whole and walkable.
import { useQuery } from '@tanstack/react-query';
import { lazy, Suspense, type ReactNode } from 'react';

import { useApi } from '../../api/ApiProvider';
import { queryKeys } from '../../cache/keys';
import { dayOf } from '../../components/dates';
import { badgeColour, badgeLetter } from '../../components/projectBadge';
import { useNavigation } from '../../nav/NavigationProvider';
import { useProjects } from '../../shell/queries';
import { focusRing } from '../../ui/Button';

interface Row {
  id: string;
  leading?: ReactNode;
  title: string;
  detail?: string;
  muted?: boolean;
}

function RecordList({
  label,
  rows,
  loading,
  error,
  selectedId,
  onOpen,
  empty = 'Nothing here yet.',
  heading,
}: {
  label: string;
  // A visible title, where the header does not already name the list.
  heading?: string;
  empty?: string;
  rows: Row[];
  loading: boolean;
  error: unknown;
  selectedId?: string | null;
  onOpen?: (id: string) => void;
}) {
  let body: ReactNode;
  if (error) {
    body = <p className="text-sm text-red-300">{error instanceof Error ? error.message : String(error)}</p>;
  } else if (loading) {
    body = <p className="text-sm text-neutral-500">Loading…</p>;
  } else if (rows.length === 0) {
    body = <p className="text-sm text-neutral-500">{empty}</p>;
  } else {
    body = (
      <ul aria-label={label} className="divide-y divide-neutral-800 rounded-lg border border-neutral-800">
        {rows.map((r) => {
          const content = (
            <>
              {r.leading}
              <span className={`truncate ${r.muted ? 'text-neutral-500 line-through' : 'text-neutral-200'}`}>
                {r.title || '(untitled)'}
              </span>
              {r.detail && <span className="ml-auto shrink-0 text-xs text-neutral-500">{r.detail}</span>}
            </>
          );
          const selected = r.id === selectedId;
          return (
            <li key={r.id}>
              {onOpen ? (
                <button
                  type="button"
                  aria-current={selected ? 'true' : undefined}
                  onClick={() => onOpen(r.id)}
                  className={`flex w-full items-baseline gap-3 px-4 py-2 text-left text-sm hover:bg-neutral-900 ${selected ? 'bg-neutral-900' : ''} ${focusRing}`}
                >
                  {content}
                </button>
              ) : (
                <div className="flex items-baseline gap-3 px-4 py-2 text-sm">{content}</div>
              )}
            </li>
          );
        })}
      </ul>
    );
  }
  return (
    <section aria-label={label} className="mx-auto w-full max-w-3xl p-6">
      {heading && (
        <h2 className="mb-3 text-xs font-semibold uppercase tracking-wide text-neutral-500">{heading}</h2>
      )}
      {body}
    </section>
  );
}

function formatTime(value: string): string {
  const t = Date.parse(value);
  return Number.isNaN(t) ? value : new Date(t).toLocaleString();
}

export function OverviewPlaceholder() {
  const nav = useNavigation();
  const projects = useProjects();
  return (
    <RecordList
      label="Projects"
      heading="Projects"
      empty="No projects yet."
      rows={(projects.data ?? []).map((p) => ({
        id: p.id,
        title: p.name,
        leading: (
          <span
            aria-hidden
            className={`flex h-5 w-5 shrink-0 items-center justify-center self-center rounded-full text-[11px] font-semibold text-white ${badgeColour(p.id)}`}
          >
            {badgeLetter(p.name)}
          </span>
        ),
      }))}
      loading={projects.isPending}
      error={projects.error}
      onOpen={nav.selectProject}
    />
  );
}

// The editor loads only when a record's content is shown, not with the overview's list.
const BlockTree = lazy(() => import('../../blocks/BlockTree').then((m) => ({ default: m.BlockTree })));

// The content of the open record under the list, until the full screens show it in their panes.
function OpenContent({ title, children }: { title: string; children: ReactNode }) {
  return (
    <article aria-label={title || '(untitled)'} className="mx-auto w-full max-w-3xl px-6 pb-10">
      <h2 className="mb-4 text-xl font-semibold text-neutral-100">{title || '(untitled)'}</h2>
      <Suspense fallback={<p className="text-sm text-neutral-500">Loading…</p>}>{children}</Suspense>
    </article>
  );
}

export function TasksPlaceholder() {
  const api = useApi();
  const nav = useNavigation();
  const q = useQuery({ queryKey: queryKeys.tasksAll, queryFn: () => api.TaskAPI.ListAll() });
  const open = (q.data ?? []).find((t) => t.id === nav.selectedTaskId);
  return (
    <>
      <RecordList
        label="Tasks"
        rows={(q.data ?? []).map((t) => ({ id: t.id, title: t.title, muted: Boolean(t.doneAt) }))}
        loading={q.isPending}
        error={q.error}
        selectedId={nav.selectedTaskId}
        onOpen={nav.openTask}
      />
      {open && (
        <OpenContent title={open.title}>
          <BlockTree
            key={open.id}
            contextId={open.id}
            contextType="task"
            surroundings={{ projectIds: open.projectIds }}
            addLabel="Add note"
            label="Task notes"
          />
        </OpenContent>
      )}
    </>
  );
}

export function RemindersPlaceholder() {
  const api = useApi();
  const q = useQuery({ queryKey: queryKeys.remindersAll, queryFn: () => api.ReminderAPI.ListAll() });
  return (
    <RecordList
      label="Reminders"
      rows={(q.data ?? []).map((r) => ({
        id: r.id,
        title: r.message,
        detail: formatTime(r.triggerAt),
        muted: r.dismissed,
      }))}
      loading={q.isPending}
      error={q.error}
    />
  );
}

function useProjectId(): string {
  return useNavigation().selectedProjectId ?? '';
}

export function MeetingsPlaceholder() {
  const api = useApi();
  const nav = useNavigation();
  const pid = useProjectId();
  const q = useQuery({ queryKey: queryKeys.meetings(pid), queryFn: () => api.MeetingAPI.ListByProject(pid) });
  const open = (q.data ?? []).find((m) => m.id === nav.selectedPageId);
  return (
    <>
      <RecordList
        label="Meetings"
        rows={(q.data ?? []).map((m) => ({ id: m.id, title: m.title, detail: dayOf(m.date) }))}
        loading={q.isPending}
        error={q.error}
        selectedId={nav.selectedPageId}
        onOpen={nav.selectPage}
      />
      {open && (
        <OpenContent title={open.title}>
          <BlockTree
            key={open.id}
            contextId={open.id}
            contextType="meeting"
            surroundings={{ projectIds: [open.projectId] }}
            label="Meeting notes"
          />
        </OpenContent>
      )}
    </>
  );
}

export function TopicsPlaceholder() {
  const api = useApi();
  const nav = useNavigation();
  const pid = useProjectId();
  const q = useQuery({ queryKey: queryKeys.topics(pid), queryFn: () => api.TopicAPI.ListByProject(pid) });
  return (
    <RecordList
      label="Topics"
      rows={(q.data ?? []).map((t) => ({
        id: t.id,
        title: t.name,
        detail: t.state === 'closed' ? 'Closed' : undefined,
      }))}
      loading={q.isPending}
      error={q.error}
      selectedId={nav.selectedPageId}
      onOpen={nav.selectPage}
    />
  );
}

export function ActorsPlaceholder() {
  const api = useApi();
  const nav = useNavigation();
  const pid = useProjectId();
  const q = useQuery({ queryKey: queryKeys.actors(pid), queryFn: () => api.ActorAPI.ListByProject(pid) });
  return (
    <RecordList
      label="Actors"
      rows={(q.data ?? []).map((a) => ({
        id: a.id,
        title: [a.name, a.lastName].filter((s) => s !== '').join(' '),
      }))}
      loading={q.isPending}
      error={q.error}
      selectedId={nav.selectedPageId}
      onOpen={nav.selectPage}
    />
  );
}

export function DeadlinesPlaceholder() {
  const api = useApi();
  const pid = useProjectId();
  const q = useQuery({ queryKey: queryKeys.deadlines(pid), queryFn: () => api.DeadlineAPI.ListByProject(pid) });
  // Open deadlines first, done ones after them.
  const rows = [...(q.data ?? [])]
    .sort((a, b) => Number(a.done) - Number(b.done))
    .map((d) => ({ id: d.id, title: d.name, detail: dayOf(d.date), muted: d.done }));
  return <RecordList label="Deadlines" rows={rows} loading={q.isPending} error={q.error} />;
}
