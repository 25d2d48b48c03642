// The palette's "Content" group: full-text hits from the back end's search index, each opening
// its record and marking the block that matched.
import type { SearchResult } from '../api/generated';
import { requestThread } from '../nav/threadRequest';
import type { NavActions } from '../nav/types';
import type { PaletteItem } from './items';

export const CONTENT_MIN_LENGTH = 2;
export const CONTENT_LIMIT = 20;

const KIND_LABELS: Record<string, string> = {
  project: 'Project',
  wiki: 'Wiki page',
  meeting: 'Meeting',
  task: 'Task',
  topic: 'Topic',
  thread: 'Thread',
  message: 'Message',
  actor: 'Actor',
  deadline: 'Deadline',
  reminder: 'Reminder',
};

// The key of the title-matched item of the same record, where the palette has one.
const TITLE_KEYS: Record<string, string> = { project: 'p', wiki: 'w', meeting: 'm', deadline: 'd', task: 't' };

export function titleItemKey(r: Pick<SearchResult, 'kind' | 'id'>): string | null {
  const prefix = TITLE_KEYS[r.kind];
  return prefix ? `${prefix}:${r.id}` : null;
}

// Where a hit takes the user. Threads and messages open their topic with the thread.
export function openResult(nav: NavActions, r: SearchResult): void {
  const mark = () => nav.highlightNode(r.nodeId || null);
  const inProject = (section: Parameters<NavActions['selectSection']>[0]) => {
    if (r.projectId) nav.selectProject(r.projectId);
    nav.selectSection(section);
  };
  switch (r.kind) {
    case 'project':
      nav.selectProject(r.id);
      nav.selectSection('home');
      mark();
      return;
    case 'wiki':
      inProject('wiki');
      nav.selectPage(r.id);
      mark();
      return;
    case 'meeting':
      inProject('meetings');
      nav.selectPage(r.id);
      mark();
      return;
    case 'task':
      nav.selectSection('tasks');
      nav.openTask(r.id);
      mark();
      return;
    case 'topic':
      inProject('topics');
      nav.selectPage(r.id);
      return;
    case 'thread':
    case 'message': {
      const threadId = r.kind === 'thread' ? r.id : r.threadId;
      if (r.topicId && threadId) requestThread(r.topicId, threadId);
      inProject('topics');
      if (r.topicId) nav.selectPage(r.topicId);
      return;
    }
    case 'actor':
      inProject('actors');
      nav.selectPage(r.id);
      return;
    case 'deadline':
      inProject('deadlines');
      return;
    default:
      nav.selectSection('reminders');
  }
}

// The group's items: hits whose record already shows in a title group are left out there.
export function contentItems(
  results: readonly SearchResult[],
  projectNames: ReadonlyMap<string, string>,
  shownKeys: ReadonlySet<string>,
): PaletteItem[] {
  const out: PaletteItem[] = [];
  for (const r of results) {
    const titleKey = titleItemKey(r);
    if (titleKey && shownKeys.has(titleKey)) continue;
    const project = r.kind === 'project' ? '' : (projectNames.get(r.projectId) ?? '');
    out.push({
      key: `c:${r.kind}:${r.id}:${r.nodeId}`,
      group: 'Content',
      title: r.title,
      detail: [KIND_LABELS[r.kind] ?? r.kind, project].filter(Boolean).join(' · '),
      snippet: { text: r.snippet, matches: r.matches },
      haystack: '',
      choose: (nav) => openResult(nav, r),
    });
  }
  return out;
}

// The snippet cut into plain and matched pieces; ranges out of bounds or overlapping are
// clipped, never trusted.
export function markedPieces(m: { text: string; matches: readonly { start: number; length: number }[] }): { text: string; marked: boolean }[] {
  const pieces: { text: string; marked: boolean }[] = [];
  let at = 0;
  const sorted = [...m.matches].sort((a, b) => a.start - b.start);
  for (const { start, length } of sorted) {
    const from = Math.max(at, Math.min(start, m.text.length));
    const to = Math.min(m.text.length, start + length);
    if (to <= from) continue;
    if (from > at) pieces.push({ text: m.text.slice(at, from), marked: false });
    pieces.push({ text: m.text.slice(from, to), marked: true });
    at = to;
  }
  if (at < m.text.length) pieces.push({ text: m.text.slice(at), marked: false });
  return pieces;
}
