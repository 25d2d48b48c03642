// Everything across projects at a glance: counters, per-project cards and the activity feed.
// The chosen filters are kept in the settings file, written shortly after the last change.
import { useQueries, useQuery } from '@tanstack/react-query';
import { X } from 'lucide-react';
import { memo, useEffect, useMemo, useState, type ReactNode } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Deadline, Reminder, Thread } from '../../api/generated';
import { queryKeys } from '../../cache/keys';
import { listAllTasks } from '../../cache/recordReads';
import { useChange } from '../../cache/change';
import { monthDay, monthDayOfDate, monthDayTime } from '../../components/dateForms';
import { useGrowing } from '../../components/growing';
import { badgeColour } from '../../components/projectBadge';
import { daysLeft, daysLeftLabel } from '../../editor/views/chipText';
import { useNavStore } from '../../nav/NavigationProvider';
import { requestThread } from '../../nav/threadRequest';
import { useProjects } from '../../shell/queries';
import { Button, IconButton, focusRing } from '../../ui/Button';
import { useDueWindows } from '../reminders/RemindersScreen';
import {
  deadlineBuckets,
  deriveActivity,
  entrySubtitle,
  groupByDay,
  mergeActivity,
  nextTimeChange,
  normaliseFilters,
  reminderBuckets,
  TASK_KINDS,
  type ActivityKindFilter,
  type Buckets,
  type FeedEntry,
  type Filters,
  type ResourceType,
  type Task,
  type Topic,
} from './model';
import { useDebouncedSave } from './useDebouncedSave';

const RESOURCE_CHIPS: [ResourceType, string][] = [
  ['all', 'All'],
  ['topics', 'Topics'],
  ['tasks', 'Tasks'],
  ['reminders', 'Reminders'],
  ['deadlines', 'Deadlines'],
  ['activity', 'Activity'],
];

const DERIVED_KINDS = new Set(['task-started', 'task-completed', 'topic-created', 'topic-thread-created']);

// "Now", moved on when the shown counts or days change (nextTimeChange), at the latest every
// MAX_CLOCK_MS (the machine may have slept, or the clock been set). A fixed 30-s beat redrew the
// whole screen, every card and its rows, twice a minute for nothing.
const MAX_CLOCK_MS = 10 * 60_000;
function useScreenClock(reminders: readonly Reminder[], reminderDays: number): Date {
  const [now, setNow] = useState(() => new Date());
  // The moment, not the list, decides the timer: the list is a new array on every render.
  const next = nextTimeChange(reminders, now.getTime(), reminderDays);
  useEffect(() => {
    const wait = Math.min(MAX_CLOCK_MS, Math.max(0, next - Date.now()));
    // A few ms late, so the moment itself has passed when the screen redraws.
    const timer = setTimeout(() => setNow(new Date()), wait + 5);
    return () => clearTimeout(timer);
  }, [now, next]);
  return now;
}

function Chip({ on, onClick, children }: { on: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={onClick}
      className={`inline-flex items-center gap-1.5 rounded-full border px-3 py-1 text-xs transition-colors ${on ? 'border-indigo-500 bg-indigo-600/20 text-indigo-100' : 'border-neutral-700 text-neutral-300 hover:bg-neutral-800'} ${focusRing}`}
    >
      {children}
    </button>
  );
}

export default function OverviewScreen() {
  const api = useApi();
  const navStore = useNavStore();
  const projects = useProjects();
  const windows = useDueWindows();
  const reminderDays = windows.data?.reminderDays ?? 7;
  const deadlineDays = windows.data?.deadlineDays ?? 7;
  const tasks = useQuery({ queryKey: queryKeys.tasksAll, queryFn: () => listAllTasks(api) });
  const deadlines = useQuery({ queryKey: queryKeys.deadlinesAll, queryFn: () => api.DeadlineAPI.ListAll() });
  const activity = useQuery({ queryKey: queryKeys.activityAll, queryFn: () => api.ActivityAPI.ListAll() });
  const storedFilters = useQuery({
    queryKey: queryKeys.overviewFilters,
    queryFn: () => api.SettingsAPI.GetOverviewFilters(),
    staleTime: Infinity,
  });

  // Read once; from then on the screen's own choice is the truth.
  const [filters, setFilters] = useState<Filters | null>(() =>
    storedFilters.data ? normaliseFilters(storedFilters.data) : null,
  );
  useEffect(() => {
    if (filters === null && storedFilters.data) setFilters(normaliseFilters(storedFilters.data));
    else if (filters === null && storedFilters.isError) setFilters(normaliseFilters(undefined));
  }, [filters, storedFilters.data, storedFilters.isError]);
  const saveFilters = useChange({
    call: (f: Filters) => api.SettingsAPI.SaveOverviewFilters(f.projectFilter, f.resourceType),
    onSuccess: (_r, f) => [{ key: queryKeys.overviewFilters, update: () => f }],
  });
  const [saveError, setSaveError] = useState<string | null>(null);
  useDebouncedSave(filters, (f) => {
    saveFilters(f).then(
      () => setSaveError(null),
      (e: unknown) => setSaveError(e instanceof Error ? e.message : String(e)),
    );
  });

  const projectList = projects.data ?? [];
  const projectFilter = filters?.projectFilter ?? 'all';
  const resourceType = filters?.resourceType ?? 'all';
  // A stored project that no longer exists shows as "All projects".
  const chosen =
    projectFilter === 'all' || !projectList.some((p) => p.id === projectFilter)
      ? projectList
      : projectList.filter((p) => p.id === projectFilter);
  const allProjects = chosen === projectList;

  const topicQueries = useQueries({
    queries: projectList.map((p) => ({
      queryKey: queryKeys.topics(p.id),
      queryFn: () => api.TopicAPI.ListByProject(p.id),
    })),
  });
  const reminderQueries = useQueries({
    queries: projectList.map((p) => ({
      queryKey: queryKeys.remindersByProject(p.id),
      queryFn: () => api.ReminderAPI.ListAllByProject(p.id),
    })),
  });
  const topicsByProject = new Map<string, Topic[]>();
  const remindersByProject = new Map<string, Reminder[]>();
  projectList.forEach((p, i) => {
    topicsByProject.set(p.id, topicQueries[i]?.data ?? NONE);
    remindersByProject.set(p.id, reminderQueries[i]?.data ?? NONE);
  });
  const allTopics = [...topicsByProject.values()].flat();
  const threadQueries = useQueries({
    queries: allTopics.map((t) => ({
      queryKey: queryKeys.threads(t.id),
      queryFn: () => api.ThreadAPI.ListByTopic(t.id),
      enabled: resourceType === 'activity',
    })),
  });
  const allThreads: Thread[] = threadQueries.flatMap((q) => q.data ?? []);

  // Per project, computed once per list (not per project on every render), so each section gets
  // the same arrays until its own data changes and is not drawn again for another's.
  const tasksByProject = useMemo(() => groupByProjects(tasks.data ?? [], (t) => t.projectIds), [tasks.data]);
  const deadlinesByProject = useMemo(
    () => groupByProjects(deadlines.data ?? [], (d) => [d.projectId]),
    [deadlines.data],
  );
  const chosenIds = new Set(chosen.map((p) => p.id));
  const taskList = (tasks.data ?? []).filter((t) => t.projectIds.some((id) => chosenIds.has(id)));
  const deadlineList = (deadlines.data ?? []).filter((d) => chosenIds.has(d.projectId));
  const reminderList = chosen.flatMap((p) => remindersByProject.get(p.id) ?? []);
  const activeTasks = taskList.filter((t) => !t.doneAt).length;
  const now = useScreenClock(reminderList, reminderDays);
  const rb = reminderBuckets(reminderList, now.getTime(), reminderDays);
  const db = deadlineBuckets(deadlineList, now, deadlineDays);

  const setFilter = (f: Partial<Filters>) => setFilters((old) => ({ ...(old ?? normaliseFilters(undefined)), ...f }));

  const go: Go = useMemo(
    () => ({
      topic: (t: Topic) =>
        navStore.batch((nav) => {
          nav.selectProject(t.projectId);
          nav.selectSection('topics');
          nav.selectPage(t.id);
        }),
      task: (t: Task) =>
        navStore.batch((nav) => {
          nav.selectSection('tasks');
          nav.openTask(t.id);
        }),
      reminder: () => navStore.batch((nav) => nav.selectSection('reminders')),
      deadline: (d: Deadline) =>
        navStore.batch((nav) => {
          nav.selectProject(d.projectId);
          nav.selectSection('deadlines');
        }),
    }),
    [navStore],
  );

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-5 px-6 py-6">
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
        <Counter title="Active tasks" alert={false}>
          <span className="text-2xl font-semibold tabular-nums text-neutral-100">{activeTasks}</span>
        </Counter>
        <Counter title="Reminders" alert={rb.overdue > 0}>
          <BucketLine b={rb} days={reminderDays} />
        </Counter>
        <Counter title="Deadlines" alert={db.overdue > 0}>
          <BucketLine b={db} days={deadlineDays} />
        </Counter>
      </div>

      <div className="flex flex-col gap-2" aria-label="Filters" role="group">
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="Project filter">
          <Chip on={allProjects} onClick={() => setFilter({ projectFilter: 'all' })}>
            All projects
          </Chip>
          {projectList.map((p) => (
            <Chip key={p.id} on={!allProjects && projectFilter === p.id} onClick={() => setFilter({ projectFilter: p.id })}>
              {p.name}
            </Chip>
          ))}
        </div>
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="Resource filter">
          {RESOURCE_CHIPS.map(([id, label]) => (
            <Chip key={id} on={resourceType === id} onClick={() => setFilter({ resourceType: id })}>
              {label}
            </Chip>
          ))}
        </div>
        {saveError && (
          <p role="alert" className="text-xs text-red-300">
            {saveError}
          </p>
        )}
      </div>

      {resourceType === 'activity' ? (
        <ActivityFeed
          stored={activity.data ?? []}
          derived={deriveActivity(tasks.data ?? [], allTopics, allThreads)}
          projectFilter={allProjects ? 'all' : projectFilter}
          tasks={tasks.data ?? []}
          topics={allTopics}
          threads={allThreads}
          now={now}
          onTask={go.task}
          onTopic={go.topic}
        />
      ) : projectList.length === 0 && !projects.isPending ? (
        <p className="text-sm text-neutral-500">No projects yet</p>
      ) : (
        <ProjectSections
          projects={chosen}
          loading={
            tasks.isPending ||
            deadlines.isPending ||
            topicQueries.some((q) => q.isPending) ||
            reminderQueries.some((q) => q.isPending)
          }
          render={(p) => {
            const show = (t: ResourceType) => resourceType === 'all' || resourceType === t;
            return (
              <ProjectSection
                key={p.id}
                project={p}
                heading={allProjects}
                topics={show('topics') ? (topicsByProject.get(p.id) ?? NONE) : NONE}
                tasks={show('tasks') ? (tasksByProject.get(p.id) ?? NONE) : NONE}
                reminders={show('reminders') ? (remindersByProject.get(p.id) ?? NONE) : NONE}
                deadlines={show('deadlines') ? (deadlinesByProject.get(p.id) ?? NONE) : NONE}
                now={now}
                go={go}
              />
            );
          }}
        />
      )}
    </div>
  );
}

// The same empty list each time, so a section without data of a kind keeps equal props.
const NONE: never[] = [];

interface Go {
  topic: (t: Topic) => void;
  task: (t: Task) => void;
  reminder: () => void;
  deadline: (d: Deadline) => void;
}

// Records grouped by the projects each names, in list order; a record naming a project twice is
// listed there once.
function groupByProjects<T>(items: readonly T[], projectsOf: (item: T) => readonly string[]): Map<string, T[]> {
  const out = new Map<string, T[]>();
  for (const item of items) {
    for (const id of new Set(projectsOf(item))) {
      let list = out.get(id);
      if (!list) out.set(id, (list = []));
      list.push(item);
    }
  }
  return out;
}

// A project group with full cards is about 330 pixels high and the first screen shows two of
// them: the first few are drawn and more as the end comes into view. With twenty projects,
// drawing them all took about a third of the window's first render. While the lists are still
// loading the groups are empty (drawn as nothing), so the end would seem in view and every group
// would be added before the data came: more are added only once it is there.
const SECTION_STEP = 4;

function ProjectSections<P extends { id: string }>({
  projects,
  loading,
  render,
}: {
  projects: P[];
  loading: boolean;
  render: (p: P) => ReactNode;
}) {
  const { count, more, endRef } = useGrowing(projects.length, SECTION_STEP);
  return (
    <>
      {projects.slice(0, count).map(render)}
      {more && !loading && <div key={count} ref={endRef} aria-hidden className="h-px" />}
    </>
  );
}

// One project's cards. Memoised: the lists arrive one by one at start-up (a reminder and a topic
// list per project), and each arrival redraws only the section whose list it is.
const ProjectSection = memo(function ProjectSection({
  project,
  heading,
  topics,
  tasks,
  reminders,
  deadlines,
  now,
  go,
}: {
  project: { id: string; name: string; imageDataUrl?: string };
  heading: boolean;
  topics: Topic[];
  tasks: Task[];
  reminders: Reminder[];
  deadlines: Deadline[];
  now: Date;
  go: Go;
}) {
  if (!topics.length && !tasks.length && !reminders.length && !deadlines.length) return null;
  return (
    <section aria-label={project.name} className="flex flex-col gap-2">
      {heading && (
        <h3 className="flex items-center gap-2 text-sm font-semibold text-neutral-200">
          {project.imageDataUrl ? (
            <img src={project.imageDataUrl} alt="" className="h-5 w-5 rounded object-cover" />
          ) : (
            <span aria-hidden className={`h-2.5 w-2.5 rounded-full ${badgeColour(project.id)}`} />
          )}
          {project.name}
        </h3>
      )}
      <div className="grid grid-cols-1 items-start gap-3 md:grid-cols-2">
        {topics.length > 0 && (
          <Card
            title="Topics"
            items={topics}
            row={(t) => (
              <Row key={t.id} onClick={() => go.topic(t)} title={t.name || 'Untitled'} detail={t.description} />
            )}
          />
        )}
        {tasks.length > 0 && (
          <Card
            title="Tasks"
            items={tasks}
            row={(t) => <Row key={t.id} onClick={() => go.task(t)} title={t.title} done={Boolean(t.doneAt)} />}
          />
        )}
        {reminders.length > 0 && (
          <Card
            title="Reminders"
            items={reminders}
            row={(r) => (
              <Row
                key={r.id}
                onClick={go.reminder}
                title={r.message || 'No message'}
                detail={monthDayTime(r.triggerAt) + (r.dismissed ? ' · dismissed' : '')}
              />
            )}
          />
        )}
        {deadlines.length > 0 && (
          <Card
            title="Deadlines"
            items={deadlines}
            row={(d) => {
              const left = daysLeft(d.date, now);
              const status = d.done ? 'Done' : left === null ? '' : daysLeftLabel(left);
              return (
                <Row
                  key={d.id}
                  onClick={() => go.deadline(d)}
                  title={d.name}
                  detail={[d.description, status, monthDayOfDate(d.date)].filter(Boolean).join(' · ')}
                  alert={!d.done && left !== null && left < 0}
                />
              );
            }}
          />
        )}
      </div>
    </section>
  );
});

function Counter({ title, alert, children }: { title: string; alert: boolean; children: ReactNode }) {
  return (
    <div
      data-testid={`counter-${title}`}
      data-alert={alert ? 'true' : undefined}
      className={`flex flex-col gap-1 rounded-lg border bg-neutral-900/60 px-4 py-3 ${alert ? 'border-red-500/70' : 'border-neutral-800'}`}
    >
      <span className="text-xs uppercase tracking-wide text-neutral-400">{title}</span>
      {children}
    </div>
  );
}

function BucketLine({ b, days }: { b: Buckets; days: number }) {
  const item = (label: string, n: number, colour: string) => (
    <span className="flex items-baseline gap-1">
      <span className={`text-lg font-semibold tabular-nums ${n > 0 ? colour : 'text-neutral-500'}`}>{n}</span>
      <span className="text-xs text-neutral-400">{label}</span>
    </span>
  );
  return (
    <div className="flex flex-wrap gap-4">
      {item('Overdue', b.overdue, 'text-red-300')}
      {item(`≤${days}d`, b.soon, 'text-amber-300')}
      {item('Later', b.later, 'text-neutral-200')}
    </div>
  );
}

function Card<T>({ title, items, row }: { title: string; items: T[]; row: (item: T) => ReactNode }) {
  // A card shows about eight rows; twenty fill it with some to scroll into.
  const { count, more, endRef } = useGrowing(items.length, 20);
  return (
    <div className="rounded-lg border border-neutral-800 bg-neutral-900/40">
      <h4 className="border-b border-neutral-800 px-3 py-1.5 text-xs font-semibold uppercase tracking-wide text-neutral-400">
        {title}
      </h4>
      <ul className="max-h-64 overflow-y-auto py-1">
        {items.slice(0, count).map(row)}
        {more && <li key={count} ref={endRef} aria-hidden className="h-px" />}
      </ul>
    </div>
  );
}

function Row({
  title,
  detail,
  done,
  alert,
  onClick,
}: {
  title: string;
  detail?: string;
  done?: boolean;
  alert?: boolean;
  onClick: () => void;
}) {
  return (
    <li>
      <button
        type="button"
        onClick={onClick}
        className={`flex w-full flex-col px-3 py-1.5 text-left text-sm hover:bg-neutral-800/60 ${focusRing}`}
      >
        <span className={`truncate ${done ? 'text-neutral-500 line-through' : 'text-neutral-200'}`}>{title}</span>
        {detail && <span className={`truncate text-xs ${alert ? 'text-red-300' : 'text-neutral-500'}`}>{detail}</span>}
      </button>
    </li>
  );
}

function ActivityFeed({
  stored,
  derived,
  projectFilter,
  tasks,
  topics,
  threads,
  now,
  onTask,
  onTopic,
}: {
  stored: Parameters<typeof mergeActivity>[0];
  derived: FeedEntry[];
  projectFilter: string;
  tasks: Task[];
  topics: Topic[];
  threads: Thread[];
  now: Date;
  onTask: (t: Task) => void;
  onTopic: (t: Topic) => void;
}) {
  const [kinds, setKinds] = useState<ActivityKindFilter>('all');
  const [preview, setPreview] = useState<FeedEntry | null>(null);
  const allDays = groupByDay(mergeActivity(stored, derived, projectFilter, kinds), now);
  const total = allDays.reduce((n, d) => n + d.entries.length, 0);
  const { count, more, endRef } = useGrowing(total);
  // The first `count` entries, day headings kept with the entries under them.
  const days: typeof allDays = [];
  for (let left = count, i = 0; left > 0 && i < allDays.length; i++) {
    const d = allDays[i]!;
    days.push(d.entries.length <= left ? d : { ...d, entries: d.entries.slice(0, left) });
    left -= d.entries.length;
  }
  const taskById = new Map(tasks.map((t) => [t.id, t]));
  const topicById = new Map(topics.map((t) => [t.id, t]));
  const threadById = new Map(threads.map((t) => [t.id, t]));
  const topicOf = (e: FeedEntry): Topic | undefined => {
    if (e.kind === 'topic-thread-created' || e.kind === 'topic-thread-message') {
      const th = threadById.get(e.resourceId);
      return th ? topicById.get(th.topicId) : undefined;
    }
    return topicById.get(e.resourceId);
  };
  const titleOf = (e: FeedEntry): string => {
    if (TASK_KINDS.has(e.kind)) return taskById.get(e.resourceId)?.title ?? 'Unknown';
    const t = topicOf(e);
    return t ? t.name || 'Untitled' : 'Unknown';
  };
  const previewTask = preview && TASK_KINDS.has(preview.kind) ? taskById.get(preview.resourceId) : undefined;
  const previewTopic = preview && !TASK_KINDS.has(preview.kind) ? topicOf(preview) : undefined;

  return (
    <div className="flex gap-4">
      <div className="flex min-w-0 flex-1 flex-col gap-3">
        <div className="flex gap-1.5" role="group" aria-label="Activity filter">
          {(
            [
              ['all', 'All'],
              ['tasks', 'Tasks'],
              ['topics', 'Topics'],
            ] as const
          ).map(([id, label]) => (
            <Chip key={id} on={kinds === id} onClick={() => setKinds(id)}>
              {label}
            </Chip>
          ))}
        </div>
        {days.length === 0 ? (
          <p className="text-sm text-neutral-500">No activity yet</p>
        ) : (
          days.map((d) => (
            <section key={d.key} aria-label={d.heading} className="flex flex-col gap-1">
              <h3 className="text-xs font-semibold uppercase tracking-wide text-neutral-400">{d.heading}</h3>
              <ul className="divide-y divide-neutral-800 rounded-lg border border-neutral-800">
                {d.entries.map((e) => {
                  const thread = threadById.get(e.resourceId);
                  const at = new Date(e.createdAt);
                  return (
                    <li key={e.id}>
                      <button
                        type="button"
                        onClick={() => setPreview(e)}
                        aria-current={preview?.id === e.id ? 'true' : undefined}
                        className={`flex w-full items-baseline gap-3 px-3 py-2 text-left text-sm hover:bg-neutral-900 ${preview?.id === e.id ? 'bg-neutral-900' : ''} ${focusRing}`}
                      >
                        <span className="flex min-w-0 flex-1 flex-col">
                          <span className="truncate text-neutral-200">{titleOf(e)}</span>
                          <span className="truncate text-xs text-neutral-500">
                            {entrySubtitle(e, thread?.name)}
                          </span>
                        </span>
                        {!DERIVED_KINDS.has(e.kind) && !Number.isNaN(at.getTime()) && (
                          <span className="shrink-0 text-xs tabular-nums text-neutral-500">
                            {String(at.getHours()).padStart(2, '0')}:{String(at.getMinutes()).padStart(2, '0')}
                          </span>
                        )}
                      </button>
                    </li>
                  );
                })}
              </ul>
            </section>
          ))
        )}
        {more && <div key={count} ref={endRef} aria-hidden className="h-px" />}
      </div>
      {preview && (
        <aside
          aria-label="Preview"
          className="sticky top-4 flex h-fit w-72 shrink-0 flex-col gap-3 rounded-lg border border-neutral-800 bg-neutral-900/60 p-4"
        >
          <div className="flex items-start gap-2">
            <h3 className="min-w-0 flex-1 break-words text-sm font-semibold text-neutral-100">{titleOf(preview)}</h3>
            <IconButton size="sm" label="Close" onClick={() => setPreview(null)}>
              <X size={13} />
            </IconButton>
          </div>
          <p className="text-xs text-neutral-400">{entrySubtitle(preview, threadById.get(preview.resourceId)?.name)}</p>
          {previewTask && (
            <>
              <p className="text-xs text-neutral-500">
                {previewTask.startedAt ? monthDay(new Date(previewTask.startedAt)) : '–'} →{' '}
                {previewTask.doneAt ? monthDay(new Date(previewTask.doneAt)) : '–'}
              </p>
              <Button variant="primary" onClick={() => onTask(previewTask)}>
                Go to task
              </Button>
            </>
          )}
          {previewTopic && (
            <>
              {previewTopic.description && <p className="text-sm text-neutral-300">{previewTopic.description}</p>}
              <Button
                variant="primary"
                onClick={() => {
                  // An entry about a thread opens the topic with that thread.
                  if (preview.kind === 'topic-thread-created' || preview.kind === 'topic-thread-message') {
                    requestThread(previewTopic.id, preview.resourceId);
                  }
                  onTopic(previewTopic);
                }}
              >
                Go to topic
              </Button>
            </>
          )}
        </aside>
      )}
    </div>
  );
}
