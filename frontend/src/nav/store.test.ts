import { describe, expect, it } from 'vitest';

import { createNavStore, initialNavState, loadNavState, NAV_STORAGE_KEY, navReducer } from './store';
import type { NavState } from './types';

class MemoryStorage implements Storage {
  private data = new Map<string, string>();
  get length() {
    return this.data.size;
  }
  clear() {
    this.data.clear();
  }
  getItem(key: string) {
    return this.data.get(key) ?? null;
  }
  key(i: number) {
    return [...this.data.keys()][i] ?? null;
  }
  removeItem(key: string) {
    this.data.delete(key);
  }
  setItem(key: string, value: string) {
    this.data.set(key, value);
  }
}

function where(s: NavState) {
  return {
    project: s.selectedProjectId,
    section: s.selectedSection,
    page: s.selectedPageId,
    task: s.selectedTaskId,
  };
}

describe('navigation store', () => {
  it('goes back to the first project with its section and open page, and forward again', () => {
    const nav = createNavStore();
    nav.selectProject('a');
    nav.selectSection('wiki');
    nav.selectPage('page-a');
    nav.selectProject('b');
    nav.selectSection('meetings');
    expect(where(nav.getState())).toEqual({ project: 'b', section: 'meetings', page: null, task: null });

    nav.goBack(); // b home
    nav.goBack(); // a wiki page-a
    expect(where(nav.getState())).toEqual({ project: 'a', section: 'wiki', page: 'page-a', task: null });
    // The restored page counts as the one last open in its section.
    expect(nav.getState().sectionPages.wiki).toBe('page-a');

    nav.goForward();
    nav.goForward();
    expect(where(nav.getState())).toEqual({ project: 'b', section: 'meetings', page: null, task: null });
    expect(nav.getState().future).toEqual([]);
    expect(nav.getState().history).toHaveLength(5);
  });

  it('forgets the future once the user goes somewhere new after going back', () => {
    const nav = createNavStore();
    nav.selectProject('a');
    nav.selectProject('b');
    nav.goBack();
    expect(nav.getState().future).toHaveLength(1);
    nav.selectSection('topics');
    expect(nav.getState().future).toEqual([]);
    // Back and forward with nothing to go to change nothing.
    const before = nav.getState();
    nav.goForward();
    expect(nav.getState()).toBe(before);
    expect(navReducer(initialNavState, { type: 'goBack' })).toBe(initialNavState);
  });

  it.each([
    ['tasks', 'tasks'],
    ['settings', 'settings'],
    ['reminders', 'reminders'],
    ['overview', 'home'],
    ['wiki', 'home'],
  ] as const)('selecting a project while in %s goes to %s and clears the open page and task', (from, to) => {
    const nav = createNavStore();
    nav.selectProject('old');
    nav.selectSection(from);
    nav.selectPage('p');
    nav.openTask('t');
    nav.selectProject('new');
    const s = nav.getState();
    expect(where(s)).toEqual({ project: 'new', section: to, page: null, task: null });
    expect(s.sectionPages).toEqual({});
    expect(s.sectionTasks).toEqual({});
  });

  it('restores the page and task last open in a section', () => {
    const nav = createNavStore();
    nav.selectProject('a');
    nav.selectSection('wiki');
    nav.selectPage('w1');
    nav.selectSection('tasks');
    nav.openTask('t1');
    nav.selectSection('meetings');
    expect(where(nav.getState())).toMatchObject({ page: null, task: null });
    nav.selectSection('wiki');
    expect(where(nav.getState())).toMatchObject({ page: 'w1', task: null });
    nav.selectSection('tasks');
    expect(where(nav.getState())).toMatchObject({ page: null, task: 't1' });
    nav.closeTask();
    nav.selectSection('wiki');
    nav.deselectPage();
    nav.selectSection('tasks');
    nav.selectSection('wiki');
    expect(where(nav.getState())).toMatchObject({ page: null, task: null });
  });

  it('closing a project keeps a global section and leaves a project section for the overview', () => {
    const nav = createNavStore();
    nav.selectProject('a');
    nav.selectSection('deadlines');
    nav.closeProject();
    expect(where(nav.getState())).toEqual({ project: null, section: 'overview', page: null, task: null });
    nav.selectProject('a');
    nav.selectSection('reminders');
    nav.closeProject();
    expect(nav.getState().selectedSection).toBe('reminders');
  });

  it('records a batch of operations as one step that Back undoes at once', () => {
    const storage = new MemoryStorage();
    const nav = createNavStore(storage);
    nav.selectSection('tasks');
    let redraws = 0;
    nav.subscribe(() => redraws++);
    nav.batch((n) => {
      n.selectProject('a');
      n.selectSection('wiki');
      n.selectPage('w1');
    });
    expect(redraws).toBe(1);
    expect(where(nav.getState())).toEqual({ project: 'a', section: 'wiki', page: 'w1', task: null });
    expect(JSON.parse(storage.getItem(NAV_STORAGE_KEY) ?? '{}').selectedPageId).toBe('w1');
    nav.goBack();
    expect(where(nav.getState())).toEqual({ project: null, section: 'tasks', page: null, task: null });
    nav.goForward();
    expect(where(nav.getState())).toEqual({ project: 'a', section: 'wiki', page: 'w1', task: null });
    // A batch that changes nothing records nothing.
    const before = nav.getState();
    nav.batch(() => {});
    expect(nav.getState()).toBe(before);
  });

  it('highlightNode and clearSelection leave the history alone', () => {
    const nav = createNavStore();
    nav.selectProject('a');
    nav.selectSection('wiki');
    nav.selectPage('w');
    const history = nav.getState().history;
    nav.highlightNode('n1');
    expect(nav.getState().highlightedNodeId).toBe('n1');
    nav.clearSelection();
    const s = nav.getState();
    expect(s.history).toBe(history);
    expect(where(s)).toEqual({ project: null, section: 'wiki', page: null, task: null });
    expect(s.sectionPages).toEqual({});
  });

  it('keeps exactly the kept fields under "lh-navigation" and reads them back at start', () => {
    const storage = new MemoryStorage();
    const nav = createNavStore(storage);
    nav.selectProject('a');
    nav.selectSection('wiki');
    nav.selectPage('w1');
    nav.openTask('t1');
    nav.highlightNode('n1');

    const stored = JSON.parse(storage.getItem(NAV_STORAGE_KEY) ?? 'null') as Record<string, unknown>;
    expect(stored).toEqual({
      selectedProjectId: 'a',
      selectedSection: 'wiki',
      selectedPageId: 'w1',
      sectionPages: { wiki: 'w1' },
      selectedTaskId: 't1',
      sectionTasks: { wiki: 't1' },
    });

    const again = createNavStore(storage).getState();
    expect(where(again)).toEqual({ project: 'a', section: 'wiki', page: 'w1', task: 't1' });
    expect(again.sectionPages).toEqual({ wiki: 'w1' });
    expect(again.history).toEqual([]);
    expect(again.highlightedNodeId).toBeNull();
  });

  it.each([
    ['not JSON', '{'],
    ['a list', '[1,2]'],
    ['an unknown section and wrong types', '{"selectedSection":"nope","selectedProjectId":7,"sectionPages":{"wiki":3,"bogus":"x"}}'],
  ])('falls back to the initial state for a stored value that is %s', (_, text) => {
    const storage = new MemoryStorage();
    storage.setItem(NAV_STORAGE_KEY, text);
    const s = loadNavState(storage);
    expect(s.selectedSection).toBe('overview');
    expect(s.selectedProjectId).toBeNull();
    expect(s.sectionPages).toEqual({});
  });
});
