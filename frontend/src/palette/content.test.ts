// Full-text hits in the palette: marked snippet pieces, hits already shown by title left out, and
// where each kind of hit takes the user.
import { describe, expect, it } from 'vitest';

import type { SearchResult } from '../api/generated';
import { createNavStore } from '../nav/store';
import { contentItems, markedPieces, openResult } from './content';

const hit = (over: Partial<SearchResult>): SearchResult => ({
  kind: 'wiki',
  id: 'w1',
  projectId: 'p1',
  topicId: '',
  threadId: '',
  nodeId: '',
  title: 'Runbook',
  snippet: '',
  matches: [],
  ...over,
});

describe('content hits', () => {
  it.each([
    ['one match', 'the quokka jumps', [{ start: 4, length: 6 }], ['the ', '[quokka]', ' jumps']],
    ['two, given out of order', 'ab cd ef', [{ start: 6, length: 2 }, { start: 0, length: 2 }], ['[ab]', ' cd ', '[ef]']],
    ['overlapping and past the end', 'abcdef', [{ start: 1, length: 3 }, { start: 2, length: 10 }], ['a', '[bcd]', '[ef]']],
    ['a surrogate pair counted in UTF-16 units', '😀 会议 x', [{ start: 3, length: 2 }], ['😀 ', '[会议]', ' x']],
    ['none', 'plain', [], ['plain']],
  ])('cuts the snippet into marked pieces: %s', (_, text, matches, want) => {
    expect(markedPieces({ text, matches }).map((p) => (p.marked ? `[${p.text}]` : p.text))).toEqual(want);
  });

  it('leaves out hits whose record already shows by title, and names kind and project', () => {
    const items = contentItems(
      [hit({ kind: 'wiki', id: 'w1' }), hit({ kind: 'message', id: 'm1', title: 'Launch date' }), hit({ kind: 'project', id: 'p1', title: 'Alpha' })],
      new Map([['p1', 'Alpha']]),
      new Set(['w:w1']),
    );
    expect(items.map((i) => [i.title, i.detail])).toEqual([
      ['Launch date', 'Message · Alpha'],
      ['Alpha', 'Project'],
    ]);
  });

  it.each([
    ['wiki', hit({ kind: 'wiki', id: 'w1', nodeId: 'n1' }), { selectedSection: 'wiki', selectedProjectId: 'p1', selectedPageId: 'w1', highlightedNodeId: 'n1' }],
    ['meeting', hit({ kind: 'meeting', id: 'm1', nodeId: 'n2' }), { selectedSection: 'meetings', selectedPageId: 'm1', highlightedNodeId: 'n2' }],
    ['task', hit({ kind: 'task', id: 't1', nodeId: 'n3' }), { selectedSection: 'tasks', selectedTaskId: 't1', highlightedNodeId: 'n3' }],
    ['project', hit({ kind: 'project', id: 'p1', projectId: 'p1', nodeId: 'n4' }), { selectedSection: 'home', selectedProjectId: 'p1', highlightedNodeId: 'n4' }],
    ['message', hit({ kind: 'message', id: 'x', topicId: 'tp1', threadId: 'th1' }), { selectedSection: 'topics', selectedPageId: 'tp1' }],
    ['actor', hit({ kind: 'actor', id: 'a1' }), { selectedSection: 'actors', selectedPageId: 'a1' }],
    ['deadline', hit({ kind: 'deadline', id: 'd1' }), { selectedSection: 'deadlines', selectedProjectId: 'p1' }],
    ['reminder', hit({ kind: 'reminder', id: 'r1' }), { selectedSection: 'reminders' }],
  ])('a %s hit opens its place', (_, result, want) => {
    const nav = createNavStore(undefined);
    nav.batch((n) => openResult(n, result));
    expect(nav.getState()).toMatchObject(want);
  });
});
