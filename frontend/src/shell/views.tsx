// Which component draws each section; every view loads on demand so the first screen carries
// only the frame. The section the page will show first is fetched at start-up (preloadSection),
// while the start-up gate asks its question, instead of after the frame has drawn.
import { lazy, useState, type ComponentType } from 'react';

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
const loaded = new Map<SectionId, ComponentType>();
function load(id: SectionId): Promise<ViewModule> {
  let p = loading.get(id);
  if (!p) {
    p = loaders[id]();
    loading.set(id, p);
    p.then(
      (m) => loaded.set(id, m.default),
      () => loading.delete(id),
    );
  }
  return p;
}

export function preloadSection(id: SectionId): void {
  if (id in loaders) load(id).catch(() => undefined);
}

// A view whose code is already here draws at once. Through lazy() it would suspend for a moment
// even then, and React holds content back for up to 300 ms after showing a fallback, so the
// preloaded first screen would still come late. Chosen once per mount, so a view never remounts
// when its code arrives.
function sectionView(id: SectionId): ComponentType {
  const Lazy = lazy(() => load(id));
  return function SectionView() {
    const [View] = useState<ComponentType>(() => loaded.get(id) ?? Lazy);
    return <View />;
  };
}

export const sectionViews = Object.fromEntries(
  (Object.keys(loaders) as SectionId[]).map((id) => [id, sectionView(id)]),
) as Record<SectionId, ComponentType>;

export const ProjectsScreen = lazy(() => import('../screens/projects/ProjectsScreen'));
