// The record behind a mention chip, looked up by id in the cached lists: one list read per kind and
// project (or the one global list of tasks and reminders), shared by every chip through the cache
// keys. Never a read per chip.
import { useQueries, useQuery, type QueryKey } from '@tanstack/react-query';
import { useEffect, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { ApiClient, Normal } from '../../api/client';
import type { Actor, Deadline, MeetingNote, Reminder, Task, Topic, WikiPage } from '../../api/generated';
import { queryKeys } from '../../cache/keys';
import { GLOBAL_RECORD_READS, PROJECT_RECORD_READS, type ProjectRecordKind } from '../../cache/recordReads';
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

interface Identified {
  id: string;
}

// The list of each project-scoped kind, under the key every screen reads it with.
const PROJECT_LISTS: Record<
  ProjectRecordKind,
  { key: (projectId: string) => QueryKey; read: (api: ApiClient, projectId: string) => Promise<Identified[]> }
> = PROJECT_RECORD_READS;

function isProjectKind(kind: MentionKind): kind is ProjectRecordKind {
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
// Two cache observers per chip, whatever the kind: documents hold hundreds of chips.
export function useMentionRecord<K extends MentionKind>(kind: K, id: string | null): Lookup<K> {
  const api = useApi();
  const surroundings = useEditorSurroundings();
  const own = surroundings?.projectIds ?? [];
  const active = id !== null && id !== '';
  const lists = isProjectKind(kind) ? PROJECT_LISTS[kind] : null;
  const globalList = GLOBAL_RECORD_READS[kind === 'task' ? 'task' : 'reminder'];

  // Set once the own lists are loaded and lack the record; stays set for the chip's life.
  const [widen, setWiden] = useState(false);
  const projects = useQuery({
    queryKey: queryKeys.projects,
    queryFn: () => api.ProjectAPI.List(),
    staleTime: Infinity,
    enabled: widen,
  });
  const others = widen && lists ? (projects.data ?? []).map((p) => p.id).filter((pid) => !own.includes(pid)) : [];

  const results = useQueries({
    queries: !active
      ? []
      : lists
        ? [...own, ...others].map((pid) => ({ queryKey: lists.key(pid), queryFn: () => lists.read(api, pid) }))
        : [{ queryKey: globalList.key, queryFn: (): Promise<Identified[]> => globalList.read(api) }],
  });

  const hit = active ? search(results, id) : undefined;
  const ownLoaded = results.slice(0, lists ? own.length : results.length).every((r) => r.isSuccess);
  const shouldWiden = Boolean(lists) && active && !hit && ownLoaded;
  useEffect(() => {
    if (shouldWiden) setWiden(true);
  }, [shouldWiden]);

  if (!active) return { state: 'unknown' };
  if (hit) return { state: 'found', record: hit as RecordOf[K] };
  if (!lists) return results.every((r) => r.isSuccess) ? { state: 'missing' } : { state: 'unknown' };
  if (widen && projects.isSuccess && results.every((r) => r.isSuccess)) return { state: 'missing' };
  return { state: 'unknown' };
}
