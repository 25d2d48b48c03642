// Which component draws each section; every view loads on demand so the first screen carries
// only the frame.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

import type { SectionId } from '../nav/types';

export const sectionViews: Record<SectionId, LazyExoticComponent<ComponentType>> = {
  overview: lazy(() => import('../screens/overview/OverviewScreen')),
  tasks: lazy(() => import('../screens/tasks/TasksScreen')),
  reminders: lazy(() => import('../screens/reminders/RemindersScreen')),
  settings: lazy(() => import('../screens/settings/SettingsScreen')),
  home: lazy(() => import('../screens/home/ProjectHome')),
  wiki: lazy(() => import('../screens/wiki/WikiSection')),
  meetings: lazy(() => import('../screens/meetings/MeetingsScreen')),
  topics: lazy(() => import('../screens/topics/TopicsScreen')),
  actors: lazy(() => import('../screens/actors/ActorsScreen')),
  deadlines: lazy(() => import('../screens/deadlines/DeadlinesScreen')),
};

export const ProjectsScreen = lazy(() => import('../screens/projects/ProjectsScreen'));
