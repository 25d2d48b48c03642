// The navigation state of the whole page: which project, section, page and task are open.
export const GLOBAL_SECTIONS = ['overview', 'tasks', 'reminders', 'settings'] as const;
export const PROJECT_SECTIONS = ['home', 'wiki', 'meetings', 'topics', 'actors', 'deadlines'] as const;

export type GlobalSection = (typeof GLOBAL_SECTIONS)[number];
export type ProjectSection = (typeof PROJECT_SECTIONS)[number];
export type SectionId = GlobalSection | ProjectSection;

export interface NavSnapshot {
  projectId: string | null;
  section: SectionId;
  pageId: string | null;
  taskId: string | null;
}

export interface NavState {
  selectedProjectId: string | null;
  selectedSection: SectionId;
  // The open page of the section: a wiki page, a meeting note, a topic or an actor.
  selectedPageId: string | null;
  sectionPages: Partial<Record<SectionId, string>>;
  selectedTaskId: string | null;
  sectionTasks: Partial<Record<SectionId, string>>;
  highlightedNodeId: string | null;
  history: NavSnapshot[];
  future: NavSnapshot[];
}

export interface NavActions {
  selectProject(id: string): void;
  selectSection(id: SectionId): void;
  selectPage(id: string): void;
  deselectPage(): void;
  openTask(id: string): void;
  closeTask(): void;
  closeProject(): void;
  goBack(): void;
  goForward(): void;
  highlightNode(id: string | null): void;
  clearSelection(): void;
}

export type Navigation = NavState &
  NavActions & {
    // Several operations as one move with one history entry.
    batch(run: (nav: NavActions) => void): void;
  };

export function isSectionId(value: unknown): value is SectionId {
  return (
    typeof value === 'string' &&
    ((GLOBAL_SECTIONS as readonly string[]).includes(value) ||
      (PROJECT_SECTIONS as readonly string[]).includes(value))
  );
}

export function isGlobalSection(id: SectionId): id is GlobalSection {
  return (GLOBAL_SECTIONS as readonly string[]).includes(id);
}
