// Which component draws each section; every view loads on demand so the first screen carries
// only the frame. The section the page will show first is fetched at start-up (preloadSection),
// while the start-up gate asks its question, instead of after the frame has drawn.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

import type { SectionId } from '../nav/types';

type ViewModule = { default: ComponentType };

const loaders: Record<SectionId, () => Promise<ViewModule>> = {
  overview: () => import('../screens/overview/OverviewScreen'),
  tasks: () => import('../screens/tasks/TasksScreen'),
  reminders: () => import('../screens/reminders/RemindersScreen'),
  settings: () => import('../screens/settings/SettingsScreen'),
  home: () => import('../screens/home/ProjectHome'),
  wiki: () => import('../screens/wiki/WikiSection'),
  meetings: () => import('../screens/meetings/MeetingsScreen'),
  topics: () => import('../screens/topics/TopicsScreen'),
  actors: () => import('../screens/actors/ActorsScreen'),
  deadlines: () => import('../screens/deadlines/DeadlinesScreen'),
};

// One fetch per section, shared by the preload and the view; a failed one is forgotten so the
// view's own attempt fetches again.
const loading = new Map<SectionId, Promise<ViewModule>>();
function load(id: SectionId): Promise<ViewModule> {
  let p = loading.get(id);
  if (!p) {
    p = loaders[id]();
    loading.set(id, p);
    p.catch(() => loading.delete(id));
  }
  return p;
}

export function preloadSection(id: SectionId): void {
  if (id in loaders) load(id).catch(() => undefined);
}

export const sectionViews = Object.fromEntries(
  (Object.keys(loaders) as SectionId[]).map((id) => [id, lazy(() => load(id))]),
) as Record<SectionId, LazyExoticComponent<ComponentType>>;

export const ProjectsScreen = lazy(() => import('../screens/projects/ProjectsScreen'));
