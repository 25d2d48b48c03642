// The record behind a mention chip, looked up by id in the cached lists: one list read per kind and
// project (or the one global list of tasks and reminders), shared by every chip through the cache
// keys. Never a read per chip.
import { useQueries, useQuery } from '@tanstack/react-query';

import { useApi } from '../../api/ApiProvider';
import type { ApiClient, Normal } from '../../api/client';
import type { Actor, Deadline, MeetingNote, Reminder, Task, Topic, WikiPage } from '../../api/generated';
import { queryKeys } from '../../cache/keys';
import { useEditorSurroundings } from '../context';
import type { MentionName } from '../schema';

export type MentionKind = 'meeting' | 'actor' | 'deadline' | 'reminder' | 'wiki' | 'task' | 'topic';

export const KIND_OF: Readonly<Record<MentionName, MentionKind>> = {
  meetingMention: 'meeting',
  actorMention: 'actor',
  deadlineMention: 'deadline',
  reminderMention: 'reminder',
  wikiMention: 'wiki',
  taskMention: 'task',
  topicMention: 'topic',
};

export interface RecordOf {
  meeting: Normal<MeetingNote>;
  actor: Normal<Actor>;
  deadline: Normal<Deadline>;
  reminder: Normal<Reminder>;
  wiki: Normal<WikiPage>;
  task: Normal<Task>;
  topic: Normal<Topic>;
}

type ProjectKind = 'meeting' | 'actor' | 'deadline' | 'wiki' | 'topic';

interface Identified {
  id: string;
}

// The list of each project-scoped kind, under the key every screen reads it with.
const PROJECT_LISTS: Record<
  ProjectKind,
  { key: (projectId: string) => readonly unknown[]; read: (api: ApiClient, projectId: string) => Promise<Identified[]> }
> = {
  meeting: { key: queryKeys.meetings, read: (api, p) => api.MeetingAPI.ListByProject(p) },
  actor: { key: queryKeys.actors, read: (api, p) => api.ActorAPI.ListByProject(p) },
  deadline: { key: queryKeys.deadlines, read: (api, p) => api.DeadlineAPI.ListByProject(p) },
  wiki: { key: queryKeys.wiki, read: (api, p) => api.WikiAPI.ListByProject(p) },
  topic: { key: queryKeys.topics, read: (api, p) => api.TopicAPI.ListByProject(p) },
};

function isProjectKind(kind: MentionKind): kind is ProjectKind {
  return kind !== 'task' && kind !== 'reminder';
}

// An id index per list result, built once per result however many chips ask.
const indexes = new WeakMap<readonly Identified[], Map<string, Identified>>();
function findIn(list: unknown, id: string): Identified | undefined {
  if (!Array.isArray(list)) return undefined;
  const records = list as Identified[];
  let index = indexes.get(records);
  if (!index) {
    index = new Map(records.map((r) => [r.id, r]));
    indexes.set(records, index);
  }
  return index.get(id);
}

export type Lookup<K extends MentionKind> =
  | { state: 'found'; record: RecordOf[K] }
  // Every list that could hold it is loaded and none does.
  | { state: 'missing' }
  // Not (yet) known: lists still loading or failed, or the mention carries no id.
  | { state: 'unknown' };

interface ListResult {
  data?: unknown;
  isSuccess: boolean;
}

function search(results: readonly ListResult[], id: string): Identified | undefined {
  for (const r of results) {
    const hit = findIn(r.data, id);
    if (hit) return hit;
  }
  return undefined;
}

// Looks the record up first in the lists of the editor's own projects; a mention copied from
// another project is then looked for in the lists of every project before it counts as deleted.
export function useMentionRecord<K extends MentionKind>(kind: K, id: string | null): Lookup<K> {
  const api = useApi();
  const surroundings = useEditorSurroundings();
  const own = surroundings?.projectIds ?? [];
  const scoped = isProjectKind(kind);
  const lists = scoped ? PROJECT_LISTS[kind] : null;
  const active = id !== null && id !== '';

  const ownResults = useQueries({
    queries: own.map((pid) => ({
      queryKey: lists ? lists.key(pid) : ['none', pid],
      queryFn: () => (lists ? lists.read(api, pid) : Promise.resolve([])),
      enabled: scoped && active,
    })),
  });
  const ownHit = active ? search(ownResults, id) : undefined;
  const ownLoaded = ownResults.every((r) => r.isSuccess);
  const widen = scoped && active && !ownHit && ownLoaded;

  const projects = useQuery({
    queryKey: queryKeys.projects,
    queryFn: () => api.ProjectAPI.List(),
    staleTime: Infinity,
    enabled: widen,
  });
  const others = widen ? (projects.data ?? []).map((p) => p.id).filter((pid) => !own.includes(pid)) : [];
  const otherResults = useQueries({
    queries: others.map((pid) => ({
      queryKey: lists ? lists.key(pid) : ['none', pid],
      queryFn: () => (lists ? lists.read(api, pid) : Promise.resolve([])),
    })),
  });

  const global = useQuery<Identified[]>({
    queryKey: kind === 'task' ? queryKeys.tasksAll : queryKeys.remindersAll,
    queryFn: () => (kind === 'task' ? api.TaskAPI.ListAll() : api.ReminderAPI.ListAll()),
    enabled: !scoped && active,
  });

  if (!active) return { state: 'unknown' };
  if (!scoped) {
    const hit = findIn(global.data, id);
    if (hit) return { state: 'found', record: hit as RecordOf[K] };
    return global.isSuccess ? { state: 'missing' } : { state: 'unknown' };
  }
  const hit = ownHit ?? search(otherResults, id);
  if (hit) return { state: 'found', record: hit as RecordOf[K] };
  if (widen && projects.isSuccess && otherResults.every((r) => r.isSuccess)) return { state: 'missing' };
  return { state: 'unknown' };
}
