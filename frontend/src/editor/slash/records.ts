// The record searches of the "/" menu: which list each kind reads (the shared table of
// cache/recordReads.ts), what a row shows, what the mention stores, and how "Create new …" makes a record.
import type { QueryKey } from '@tanstack/react-query';

import type { ApiClient, Normal } from '../../api/client';
import type * as Wire from '../../api/generated';
import { GLOBAL_RECORD_READS, PROJECT_RECORD_READS } from '../../cache/recordReads';
import type { MentionName } from '../schema';

type Actor = Normal<Wire.Actor>;
type Deadline = Normal<Wire.Deadline>;
type MeetingNote = Normal<Wire.MeetingNote>;
type Task = Normal<Wire.Task>;
type Topic = Normal<Wire.Topic>;
type WikiPage = Normal<Wire.WikiPage>;

export type RecordKindId = 'meeting' | 'page' | 'topic' | 'actor' | 'task' | 'deadline';

export interface SearchRow {
  id: string;
  label: string;
  // Shown dimmed after the label (a deadline's date).
  detail?: string;
}

export interface RecordKind<R extends { id: string } = { id: string }> {
  id: RecordKindId;
  placeholder: string;
  createLabel: string;
  node: MentionName;
  listKey(projectId: string): QueryKey;
  list(api: ApiClient, projectId: string): Promise<R[]>;
  // Rows of this project (the task list holds every project's tasks).
  inProject(record: R, projectIds: readonly string[]): boolean;
  row(record: R): SearchRow;
  attrs(record: R): Record<string, unknown>;
}

function kind<R extends { id: string }>(k: RecordKind<R>): RecordKind {
  return k as unknown as RecordKind;
}

const anyProject = <R extends { projectId: string }>(r: R, ids: readonly string[]) =>
  ids.includes(r.projectId);

export const RECORD_KINDS: Record<RecordKindId, RecordKind> = {
  meeting: kind<MeetingNote>({
    id: 'meeting',
    placeholder: 'Search meetings…',
    createLabel: 'Create new meeting',
    node: 'meetingMention',
    listKey: PROJECT_RECORD_READS.meeting.key,
    list: PROJECT_RECORD_READS.meeting.read,
    inProject: anyProject,
    row: (m) => ({ id: m.id, label: m.title, detail: m.date.slice(0, 10) }),
    attrs: (m) => ({ id: m.id, title: m.title }),
  }),
  page: kind<WikiPage>({
    id: 'page',
    placeholder: 'Search pages…',
    createLabel: 'Create new page',
    node: 'wikiMention',
    listKey: PROJECT_RECORD_READS.wiki.key,
    list: PROJECT_RECORD_READS.wiki.read,
    inProject: anyProject,
    row: (w) => ({ id: w.id, label: w.title }),
    attrs: (w) => ({ id: w.id, title: w.title }),
  }),
  topic: kind<Topic>({
    id: 'topic',
    placeholder: 'Search topics…',
    createLabel: 'Create new topic',
    node: 'topicMention',
    listKey: PROJECT_RECORD_READS.topic.key,
    list: PROJECT_RECORD_READS.topic.read,
    inProject: anyProject,
    row: (t) => ({ id: t.id, label: t.name }),
    attrs: (t) => ({ id: t.id, name: t.name }),
  }),
  actor: kind<Actor>({
    id: 'actor',
    placeholder: 'Search actors…',
    createLabel: 'Create new actor',
    node: 'actorMention',
    listKey: PROJECT_RECORD_READS.actor.key,
    list: PROJECT_RECORD_READS.actor.read,
    inProject: anyProject,
    row: (a) => ({ id: a.id, label: [a.name, a.lastName].filter(Boolean).join(' ') }),
    attrs: (a) => ({ id: a.id, name: a.name, lastName: a.lastName }),
  }),
  task: kind<Task>({
    id: 'task',
    placeholder: 'Search tasks…',
    createLabel: 'Create new task',
    node: 'taskMention',
    listKey: () => GLOBAL_RECORD_READS.task.key,
    list: GLOBAL_RECORD_READS.task.read,
    inProject: (t, ids) => t.projectIds.some((p) => ids.includes(p)),
    row: (t) => ({ id: t.id, label: t.title || 'Untitled task' }),
    attrs: (t) => ({ id: t.id, title: t.title }),
  }),
  deadline: kind<Deadline>({
    id: 'deadline',
    placeholder: 'Search deadlines…',
    createLabel: 'Create new deadline',
    node: 'deadlineMention',
    listKey: PROJECT_RECORD_READS.deadline.key,
    list: PROJECT_RECORD_READS.deadline.read,
    inProject: anyProject,
    row: (d) => ({ id: d.id, label: d.name, detail: d.date.slice(0, 10) }),
    // The calendar day, as the stored documents write it.
    attrs: (d) => ({ id: d.id, name: d.name, date: d.date.slice(0, 10) }),
  }),
};

// Case-insensitive match on the row's text, in the list's order.
export function matchRows(rows: readonly SearchRow[], query: string): SearchRow[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => r.label.toLowerCase().includes(q));
}

// Today in the local calendar as YYYY-MM-DD (a new meeting's date).
export function localDate(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}
