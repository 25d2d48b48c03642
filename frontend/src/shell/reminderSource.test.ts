import { describe, expect, it } from 'vitest';

import type { Reminder } from '../api/generated';
import { createNavStore } from '../nav/store';
import { openReminderSource } from './reminderSource';

function reminder(fields: Partial<Reminder>): Reminder {
  return {
    id: 'r1',
    message: 'check',
    triggerAt: '2020-01-01T09:00:00Z',
    dismissed: false,
    createdAt: '2020-01-01T00:00:00Z',
    ...fields,
  };
}

describe('openReminderSource', () => {
  it.each([
    [
      'a wiki block: the page in the wiki, the block highlighted',
      { projectId: 'p1', contextType: 'wiki', contextId: 'w1', nodeId: 'n1' },
      { project: 'p1', section: 'wiki', page: 'w1', task: null, node: 'n1' },
    ],
    [
      'a meeting note',
      { projectId: 'p1', contextType: 'meeting', contextId: 'm1', nodeId: 'n2' },
      { project: 'p1', section: 'meetings', page: 'm1', task: null, node: 'n2' },
    ],
    [
      'a topic',
      { projectId: 'p1', contextType: 'topic', contextId: 't1' },
      { project: 'p1', section: 'topics', page: 't1', task: null, node: null },
    ],
    [
      'a task: the task open in Tasks, wherever the user was',
      { projectId: 'p1', contextType: 'task', contextId: 'k1', nodeId: 'n3' },
      { project: 'p0', section: 'tasks', page: null, task: 'k1', node: 'n3' },
    ],
    [
      'a project',
      { projectId: 'p2', contextType: 'project', contextId: 'p2', nodeId: 'n4' },
      { project: 'p2', section: 'home', page: null, task: null, node: 'n4' },
    ],
    [
      'no record: the reminders list',
      {},
      { project: 'p0', section: 'reminders', page: null, task: null, node: null },
    ],
    [
      'a wiki reminder without its project cannot be placed',
      { contextType: 'wiki', contextId: 'w1' },
      { project: 'p0', section: 'reminders', page: null, task: null, node: null },
    ],
  ])('%s', (_name, fields, want) => {
    const store = createNavStore();
    store.selectProject('p0');
    store.selectSection('deadlines');
    const before = store.getState().history.length;

    openReminderSource(store, reminder(fields));

    const s = store.getState();
    expect({
      project: s.selectedProjectId,
      section: s.selectedSection,
      page: s.selectedPageId,
      task: s.selectedTaskId,
      node: s.highlightedNodeId,
    }).toEqual(want);
    expect(s.history.length).toBe(before + 1); // one move, one way back
  });
});
