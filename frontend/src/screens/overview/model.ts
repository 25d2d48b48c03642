// The overview's pure parts: counters, the activity feed (stored entries merged with those the
// records themselves imply) and its grouping by local day.
import type { ActivityEntry, Deadline, Reminder, Thread } from '../../api/generated';
import type { Normal } from '../../api/client';
import type { Task as RawTask, Topic as RawTopic } from '../../api/generated';

export type Task = Normal<RawTask>;
export type Topic = Normal<RawTopic>;
import { triggerMs } from '../../cache/reminderTimes';
import { daysLeft } from '../../editor/views/chipText';
import { dayHeading, localDayKey } from '../../components/dateForms';

export const RESOURCE_TYPES = ['all', 'topics', 'tasks', 'reminders', 'deadlines', 'activity'] as const;
export type ResourceType = (typeof RESOURCE_TYPES)[number];

export interface Filters {
  projectFilter: string;
  resourceType: ResourceType;
}

// An empty or unknown stored value counts as "all".
export function normaliseFilters(stored: { projectFilter?: string; resourceType?: string } | undefined): Filters {
  const type = stored?.resourceType ?? '';
  return {
    projectFilter: stored?.projectFilter || 'all',
    resourceType: (RESOURCE_TYPES as readonly string[]).includes(type) ? (type as ResourceType) : 'all',
  };
}

export interface Buckets {
  overdue: number;
  soon: number;
  later: number;
}

const DAY_MS = 86_400_000;

export function reminderBuckets(list: readonly Reminder[], nowMs: number, days: number): Buckets {
  const b: Buckets = { overdue: 0, soon: 0, later: 0 };
  for (const r of list) {
    if (r.dismissed) continue;
    const t = triggerMs(r);
    if (Number.isNaN(t) || t <= nowMs) b.overdue++;
    else if (t <= nowMs + days * DAY_MS) b.soon++;
    else b.later++;
  }
  return b;
}

// The first moment after nowMs at which something the screen shows changes with time alone: a
// reminder turns soon (its time minus the window) or overdue (its time), or the local day ends
// (deadline days, activity day headings). The screen redraws then instead of on a fixed beat.
export function nextTimeChange(reminders: readonly Reminder[], nowMs: number, days: number): number {
  const midnight = new Date(nowMs);
  midnight.setHours(24, 0, 0, 0);
  let next = midnight.getTime();
  for (const r of reminders) {
    if (r.dismissed) continue;
    const t = triggerMs(r);
    if (Number.isNaN(t)) continue;
    if (t > nowMs && t < next) next = t;
    const soon = t - days * DAY_MS;
    if (soon > nowMs && soon < next) next = soon;
  }
  return next;
}

// Deadlines count by whole calendar days from today, so one due later today is not overdue.
export function deadlineBuckets(list: readonly Deadline[], now: Date, days: number): Buckets {
  const b: Buckets = { overdue: 0, soon: 0, later: 0 };
  for (const d of list) {
    if (d.done) continue;
    const left = daysLeft(d.date, now);
    if (left === null) continue;
    if (left < 0) b.overdue++;
    else if (left <= days) b.soon++;
    else b.later++;
  }
  return b;
}

// A feed entry; `derived` ones come from the records and show no time of day.
export interface FeedEntry extends ActivityEntry {
  derived: boolean;
}

export const TASK_KINDS = new Set(['task-started', 'task-completed', 'task-status-changed']);

export function deriveActivity(
  tasks: readonly Task[],
  topics: readonly Topic[],
  threads: readonly Thread[],
): FeedEntry[] {
  const out: FeedEntry[] = [];
  for (const t of tasks) {
    const projectId = t.projectIds[0] ?? '';
    if (t.startedAt)
      out.push({ id: `started:${t.id}`, kind: 'task-started', resourceId: t.id, projectId, createdAt: t.startedAt, derived: true });
    if (t.doneAt)
      out.push({ id: `done:${t.id}`, kind: 'task-completed', resourceId: t.id, projectId, createdAt: t.doneAt, derived: true });
  }
  const topicProject = new Map(topics.map((t) => [t.id, t.projectId]));
  for (const t of topics)
    out.push({ id: `topic:${t.id}`, kind: 'topic-created', resourceId: t.id, projectId: t.projectId, createdAt: t.createdAt, derived: true });
  for (const th of threads)
    out.push({
      id: `thread:${th.id}`,
      kind: 'topic-thread-created',
      resourceId: th.id,
      projectId: topicProject.get(th.topicId) ?? '',
      createdAt: th.createdAt,
      derived: true,
    });
  return out;
}

export type ActivityKindFilter = 'all' | 'tasks' | 'topics';

export function mergeActivity(
  stored: readonly ActivityEntry[],
  derived: readonly FeedEntry[],
  projectFilter: string,
  kinds: ActivityKindFilter,
): FeedEntry[] {
  const all: FeedEntry[] = [...stored.map((e) => ({ ...e, derived: false })), ...derived];
  const kept = all.filter((e) => {
    if (projectFilter !== 'all' && e.projectId !== projectFilter) return false;
    if (kinds === 'tasks') return TASK_KINDS.has(e.kind);
    if (kinds === 'topics') return !TASK_KINDS.has(e.kind);
    return true;
  });
  const time = (e: FeedEntry) => {
    const t = Date.parse(e.createdAt);
    return Number.isNaN(t) ? 0 : t;
  };
  return kept.sort((a, b) => time(b) - time(a));
}

export interface FeedDay {
  key: string;
  heading: string;
  entries: FeedEntry[];
}

// Groups an already sorted feed by the local day of each entry.
export function groupByDay(entries: readonly FeedEntry[], now: Date = new Date()): FeedDay[] {
  const days: FeedDay[] = [];
  for (const e of entries) {
    const at = new Date(e.createdAt);
    const key = Number.isNaN(at.getTime()) ? '' : localDayKey(at);
    let day = days[days.length - 1];
    if (!day || day.key !== key) {
      day = { key, heading: key ? dayHeading(key, now) : 'Unknown', entries: [] };
      days.push(day);
    }
    day.entries.push(e);
  }
  return days;
}

// The subtitle under an entry's title.
export function entrySubtitle(e: ActivityEntry, threadName?: string): string {
  const snippet = e.snippet ?? '';
  switch (e.kind) {
    case 'task-started':
      return 'Task started';
    case 'task-completed':
      return 'Task completed';
    case 'task-status-changed':
      return `Status: ${snippet}`;
    case 'topic-created':
      return 'Topic created';
    case 'topic-updated':
      return 'Topic updated';
    case 'topic-resolution-changed':
      return 'Resolution changed';
    case 'topic-state-changed':
      return snippet === 'open' ? 'Status: Closed → Open' : 'Status: Open → Closed';
    case 'topic-thread-created':
      return `New thread: ${threadName ?? 'Unknown'}`;
    case 'topic-thread-message':
      return `${threadName ?? 'Unknown'}: ${snippet}`;
    default:
      return snippet;
  }
}
