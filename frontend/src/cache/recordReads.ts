// The list read of each kind of record that other records point at (mentions, the "/" menu):
// which bound method fills it and under which cache key, the same key the section screens read
// it with, so every reader shares one cached result per kind and project.
import type { QueryKey } from '@tanstack/react-query';

import type { ApiClient } from '../api/client';
import type { Task } from '../api/generated';
import { queryKeys } from './keys';

// A task as the lists hold it: without its content nodes.
export type ListedTask = Omit<Task, 'nodes'>;

// Every task, for the one cached list the Overview, the Tasks screen, the palette and mentions
// share. The content nodes are dropped: no list shows them (a task's content is read with its
// block tree), and at thousands of tasks they were most of what the page kept for this list.
export async function listAllTasks(api: ApiClient): Promise<ListedTask[]> {
  const list = await api.TaskAPI.ListAll();
  return list.map(({ nodes, ...listed }) => listed);
}

export type ProjectRecordKind = 'meeting' | 'wiki' | 'topic' | 'actor' | 'deadline';
export type GlobalRecordKind = 'task' | 'reminder';

interface ProjectLists {
  meeting: ReturnType<ApiClient['MeetingAPI']['ListByProject']>;
  wiki: ReturnType<ApiClient['WikiAPI']['ListByProject']>;
  topic: ReturnType<ApiClient['TopicAPI']['ListByProject']>;
  actor: ReturnType<ApiClient['ActorAPI']['ListByProject']>;
  deadline: ReturnType<ApiClient['DeadlineAPI']['ListByProject']>;
}

interface GlobalLists {
  task: ReturnType<typeof listAllTasks>;
  reminder: ReturnType<ApiClient['ReminderAPI']['ListAll']>;
}

export interface ProjectRecordRead<K extends ProjectRecordKind> {
  key: (projectId: string) => QueryKey;
  read: (api: ApiClient, projectId: string) => ProjectLists[K];
}

export interface GlobalRecordRead<K extends GlobalRecordKind> {
  key: QueryKey;
  read: (api: ApiClient) => GlobalLists[K];
}

// Lists of one project.
export const PROJECT_RECORD_READS: { [K in ProjectRecordKind]: ProjectRecordRead<K> } = {
  meeting: { key: queryKeys.meetings, read: (api, p) => api.MeetingAPI.ListByProject(p) },
  wiki: { key: queryKeys.wiki, read: (api, p) => api.WikiAPI.ListByProject(p) },
  topic: { key: queryKeys.topics, read: (api, p) => api.TopicAPI.ListByProject(p) },
  actor: { key: queryKeys.actors, read: (api, p) => api.ActorAPI.ListByProject(p) },
  deadline: { key: queryKeys.deadlines, read: (api, p) => api.DeadlineAPI.ListByProject(p) },
};

// The one list of every project's records (tasks belong to several projects, reminders to one
// or none).
export const GLOBAL_RECORD_READS: { [K in GlobalRecordKind]: GlobalRecordRead<K> } = {
  task: { key: queryKeys.tasksAll, read: listAllTasks },
  reminder: { key: queryKeys.remindersAll, read: (api) => api.ReminderAPI.ListAll() },
};
