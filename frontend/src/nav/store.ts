// The navigation store: a plain reducer over NavState, a small external store that React reads
// with useSyncExternalStore, and the kept fields written to local storage after every change.
import {
  isGlobalSection,
  isSectionId,
  type NavActions,
  type NavSnapshot,
  type NavState,
  type SectionId,
} from './types';

export const NAV_STORAGE_KEY = 'lh-navigation';

export const initialNavState: NavState = {
  selectedProjectId: null,
  selectedSection: 'overview',
  selectedPageId: null,
  sectionPages: {},
  selectedTaskId: null,
  sectionTasks: {},
  highlightedNodeId: null,
  history: [],
  future: [],
};

// Sections that survive a project change: the global screens other than the overview.
const KEPT_ON_PROJECT_CHANGE: readonly SectionId[] = ['tasks', 'settings', 'reminders'];

function snapshot(s: NavState): NavSnapshot {
  return {
    projectId: s.selectedProjectId,
    section: s.selectedSection,
    pageId: s.selectedPageId,
    taskId: s.selectedTaskId,
  };
}

// Every operation but highlightNode and clearSelection records where the user was.
function pushed(s: NavState): NavState {
  return { ...s, history: [...s.history, snapshot(s)], future: [] };
}

function remember(
  map: Partial<Record<SectionId, string>>,
  section: SectionId,
  id: string | null,
): Partial<Record<SectionId, string>> {
  const next = { ...map };
  if (id === null) delete next[section];
  else next[section] = id;
  return next;
}

function restore(s: NavState, to: NavSnapshot): NavState {
  return {
    ...s,
    selectedProjectId: to.projectId,
    selectedSection: to.section,
    selectedPageId: to.pageId,
    selectedTaskId: to.taskId,
    sectionPages: remember(s.sectionPages, to.section, to.pageId),
    sectionTasks: remember(s.sectionTasks, to.section, to.taskId),
  };
}

export type NavAction =
  | { type: 'selectProject'; id: string }
  | { type: 'selectSection'; id: SectionId }
  | { type: 'selectPage'; id: string }
  | { type: 'deselectPage' }
  | { type: 'openTask'; id: string }
  | { type: 'closeTask' }
  | { type: 'closeProject' }
  | { type: 'goBack' }
  | { type: 'goForward' }
  | { type: 'highlightNode'; id: string | null }
  | { type: 'clearSelection' };

export function navReducer(s: NavState, a: NavAction): NavState {
  switch (a.type) {
    case 'selectProject': {
      const p = pushed(s);
      return {
        ...p,
        selectedProjectId: a.id,
        selectedSection: KEPT_ON_PROJECT_CHANGE.includes(s.selectedSection)
          ? s.selectedSection
          : 'home',
        selectedPageId: null,
        selectedTaskId: null,
        sectionPages: {},
        sectionTasks: {},
      };
    }
    case 'selectSection': {
      const p = pushed(s);
      return {
        ...p,
        selectedSection: a.id,
        selectedPageId: s.sectionPages[a.id] ?? null,
        selectedTaskId: s.sectionTasks[a.id] ?? null,
      };
    }
    case 'selectPage': {
      const p = pushed(s);
      return {
        ...p,
        selectedPageId: a.id,
        sectionPages: remember(s.sectionPages, s.selectedSection, a.id),
      };
    }
    case 'deselectPage': {
      const p = pushed(s);
      return {
        ...p,
        selectedPageId: null,
        sectionPages: remember(s.sectionPages, s.selectedSection, null),
      };
    }
    case 'openTask': {
      const p = pushed(s);
      return {
        ...p,
        selectedTaskId: a.id,
        sectionTasks: remember(s.sectionTasks, s.selectedSection, a.id),
      };
    }
    case 'closeTask': {
      const p = pushed(s);
      return {
        ...p,
        selectedTaskId: null,
        sectionTasks: remember(s.sectionTasks, s.selectedSection, null),
      };
    }
    case 'closeProject': {
      const p = pushed(s);
      return {
        ...p,
        selectedProjectId: null,
        selectedSection: isGlobalSection(s.selectedSection) ? s.selectedSection : 'overview',
        selectedPageId: null,
        selectedTaskId: null,
        sectionPages: {},
        sectionTasks: {},
      };
    }
    case 'goBack': {
      const to = s.history.at(-1);
      if (!to) return s;
      return restore(
        { ...s, history: s.history.slice(0, -1), future: [...s.future, snapshot(s)] },
        to,
      );
    }
    case 'goForward': {
      const to = s.future.at(-1);
      if (!to) return s;
      return restore(
        { ...s, future: s.future.slice(0, -1), history: [...s.history, snapshot(s)] },
        to,
      );
    }
    case 'highlightNode':
      return { ...s, highlightedNodeId: a.id };
    case 'clearSelection':
      return {
        ...s,
        selectedProjectId: null,
        selectedPageId: null,
        selectedTaskId: null,
        sectionPages: {},
        sectionTasks: {},
      };
  }
}

function idOrNull(v: unknown): string | null {
  return typeof v === 'string' && v !== '' ? v : null;
}

function idMap(v: unknown): Partial<Record<SectionId, string>> {
  const out: Partial<Record<SectionId, string>> = {};
  if (v && typeof v === 'object' && !Array.isArray(v)) {
    for (const [k, id] of Object.entries(v as Record<string, unknown>)) {
      const value = idOrNull(id);
      if (isSectionId(k) && value) out[k] = value;
    }
  }
  return out;
}

// Reads the kept fields back; anything unreadable falls back to the initial value.
export function loadNavState(storage: Pick<Storage, 'getItem'> | undefined): NavState {
  let raw: unknown;
  try {
    const text = storage?.getItem(NAV_STORAGE_KEY);
    raw = text ? JSON.parse(text) : undefined;
  } catch {
    raw = undefined;
  }
  if (!raw || typeof raw !== 'object') return initialNavState;
  const r = raw as Record<string, unknown>;
  return {
    ...initialNavState,
    selectedProjectId: idOrNull(r.selectedProjectId),
    selectedSection: isSectionId(r.selectedSection) ? r.selectedSection : 'overview',
    selectedPageId: idOrNull(r.selectedPageId),
    sectionPages: idMap(r.sectionPages),
    selectedTaskId: idOrNull(r.selectedTaskId),
    sectionTasks: idMap(r.sectionTasks),
  };
}

export function saveNavState(storage: Pick<Storage, 'setItem'> | undefined, s: NavState): void {
  try {
    storage?.setItem(
      NAV_STORAGE_KEY,
      JSON.stringify({
        selectedProjectId: s.selectedProjectId,
        selectedSection: s.selectedSection,
        selectedPageId: s.selectedPageId,
        sectionPages: s.sectionPages,
        selectedTaskId: s.selectedTaskId,
        sectionTasks: s.sectionTasks,
      }),
    );
  } catch {
    // A full or refused storage costs only the memory of the last place, not the page.
  }
}

export interface NavStore extends NavActions {
  getState(): NavState;
  subscribe(listener: () => void): () => void;
  // Runs several operations as one move: one history entry for the whole jump (the palette
  // selects project, section and page at once), one save, one redraw.
  batch(run: (nav: NavActions) => void): void;
}

export function createNavStore(storage?: Storage): NavStore {
  let state = loadNavState(storage);
  let batching = false;
  const listeners = new Set<() => void>();
  const publish = () => {
    saveNavState(storage, state);
    for (const l of listeners) l();
  };
  const dispatch = (a: NavAction) => {
    const next = navReducer(state, a);
    if (next === state) return;
    state = next;
    if (!batching) publish();
  };
  const store: NavStore = {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    batch(run) {
      if (batching) {
        run(store);
        return;
      }
      const before = state;
      batching = true;
      try {
        run(store);
      } finally {
        batching = false;
      }
      if (state === before) return;
      state = { ...state, history: [...before.history, snapshot(before)], future: [] };
      publish();
    },
    selectProject: (id) => dispatch({ type: 'selectProject', id }),
    selectSection: (id) => dispatch({ type: 'selectSection', id }),
    selectPage: (id) => dispatch({ type: 'selectPage', id }),
    deselectPage: () => dispatch({ type: 'deselectPage' }),
    openTask: (id) => dispatch({ type: 'openTask', id }),
    closeTask: () => dispatch({ type: 'closeTask' }),
    closeProject: () => dispatch({ type: 'closeProject' }),
    goBack: () => dispatch({ type: 'goBack' }),
    goForward: () => dispatch({ type: 'goForward' }),
    highlightNode: (id) => dispatch({ type: 'highlightNode', id }),
    clearSelection: () => dispatch({ type: 'clearSelection' }),
  };
  return store;
}
