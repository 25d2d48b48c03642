import { describe, expect, it } from 'vitest';

import {
  filterCommands,
  menuKeyAction,
  offeredCommands,
  scopeProject,
  type MenuSituation,
} from './commands';

const base: MenuSituation = {
  contextType: 'wiki',
  projectIds: ['p1'],
  chosenProjectId: null,
  hasActions: true,
  documentEmpty: false,
};
const names = (s: Partial<MenuSituation>) => offeredCommands({ ...base, ...s }).map((c) => c.name);

describe('offered commands', () => {
  it.each<[string, Partial<MenuSituation>, string[]]>([
    [
      'one project, text around the command',
      {},
      ['Meeting', 'Page', 'Topic', 'Actor', 'Task', 'Deadline', 'Reminder', 'File', 'Code'],
    ],
    [
      'empty document in a block tree adds Panel',
      { documentEmpty: true },
      ['Meeting', 'Page', 'Topic', 'Actor', 'Task', 'Deadline', 'Reminder', 'File', 'Panel', 'Code'],
    ],
    [
      'empty document without a block tree: no Panel',
      { documentEmpty: true, hasActions: false },
      ['Meeting', 'Page', 'Topic', 'Actor', 'Task', 'Deadline', 'Reminder', 'File', 'Code'],
    ],
    [
      'task with several projects, none chosen',
      { contextType: 'task', projectIds: ['p1', 'p2'], documentEmpty: true },
      ['Task', 'Panel', 'Code', 'Project'],
    ],
    [
      'task with several projects, one chosen',
      { contextType: 'task', projectIds: ['p1', 'p2'], chosenProjectId: 'p2' },
      ['Meeting', 'Page', 'Topic', 'Actor', 'Task', 'Deadline', 'Reminder', 'File', 'Code', 'Project'],
    ],
    [
      'task with one project needs no choice',
      { contextType: 'task', projectIds: ['p1'] },
      ['Meeting', 'Page', 'Topic', 'Actor', 'Task', 'Deadline', 'Reminder', 'File', 'Code'],
    ],
    ['no project at all', { contextType: null, projectIds: [], documentEmpty: true }, ['Panel', 'Code']],
  ])('%s', (_name, situation, expected) => {
    expect(names(situation)).toEqual(expected);
  });

  it('scopes to the only project or the chosen one, never to a project the task lost', () => {
    expect(scopeProject(base)).toBe('p1');
    expect(scopeProject({ ...base, projectIds: ['p1', 'p2'] })).toBeNull();
    expect(scopeProject({ ...base, projectIds: ['p1', 'p2'], chosenProjectId: 'p2' })).toBe('p2');
    expect(scopeProject({ ...base, projectIds: ['p1', 'p2'], chosenProjectId: 'p9' })).toBeNull();
  });
});

describe('filtering by the typed text', () => {
  const all = offeredCommands({ ...base, documentEmpty: true });
  it.each<[string, string[]]>([
    ['', all.map((c) => c.name)],
    ['PA', ['Page', 'Panel']],
    ['de', ['Deadline', 'Reminder', 'Code']],
    ['zz', []],
  ])('"%s"', (query, expected) => {
    expect(filterCommands(all, query).map((c) => c.name)).toEqual(expected);
  });
});

describe('menu keys', () => {
  it.each([
    ['ArrowDown moves on', { key: 'ArrowDown' }, 3, 0, { type: 'move', highlight: 1 }],
    ['ArrowDown wraps', { key: 'ArrowDown' }, 3, 2, { type: 'move', highlight: 0 }],
    ['ArrowUp wraps', { key: 'ArrowUp' }, 3, 0, { type: 'move', highlight: 2 }],
    ['Enter runs the highlighted entry', { key: 'Enter' }, 3, 1, { type: 'run', index: 1 }],
    ['Enter with nothing to run is still taken', { key: 'Enter' }, 0, 0, { type: 'swallow' }],
    ['Shift+Enter never adds a block', { key: 'Enter', shiftKey: true }, 3, 1, { type: 'swallow' }],
    ['Ctrl+Enter never adds a block', { key: 'Enter', ctrlKey: true }, 3, 1, { type: 'swallow' }],
    ['Cmd+Enter never adds a block', { key: 'Enter', metaKey: true }, 3, 1, { type: 'swallow' }],
    ['Escape closes', { key: 'Escape' }, 3, 1, { type: 'close' }],
    ['letters go on to the editor', { key: 'a' }, 3, 1, null],
  ])('%s', (_name, press, count, highlight, expected) => {
    expect(menuKeyAction(press, count, highlight)).toEqual(expected);
  });
});
