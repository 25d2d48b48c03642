// "reminder:open": the user clicked a reminder's desktop notification. The page shows where the
// reminder was set, as the reminder row's "Go to source" does, as one move (one history entry).
import { useEffect } from 'react';

import { useApi } from '../api/ApiProvider';
import type { Reminder } from '../api/generated';
import { useNavStore } from '../nav/NavigationProvider';
import type { NavActions, ProjectSection } from '../nav/types';
import type { NavStore } from '../nav/store';

// The project section that holds each kind of page a reminder can be set in.
const PAGE_SECTIONS: Partial<Record<string, ProjectSection>> = {
  wiki: 'wiki',
  meeting: 'meetings',
  topic: 'topics',
};

function go(nav: NavActions, r: Reminder): void {
  const type = r.contextType ?? '';
  const section = PAGE_SECTIONS[type];
  if (section && r.projectId && r.contextId) {
    nav.selectProject(r.projectId);
    nav.selectSection(section);
    nav.selectPage(r.contextId);
    nav.highlightNode(r.nodeId ?? null);
    return;
  }
  if (type === 'task' && r.contextId) {
    nav.selectSection('tasks');
    nav.openTask(r.contextId);
    nav.highlightNode(r.nodeId ?? null);
    return;
  }
  const project = type === 'project' ? (r.projectId ?? r.contextId) : undefined;
  if (project) {
    nav.selectProject(project);
    nav.selectSection('home');
    nav.highlightNode(r.nodeId ?? null);
    return;
  }
  // A reminder set on no record, or one whose record cannot be placed: the list of reminders.
  nav.selectSection('reminders');
}

export function openReminderSource(store: NavStore, reminder: Reminder): void {
  store.batch((nav) => go(nav, reminder));
}

export function useReminderOpen(): void {
  const api = useApi();
  const store = useNavStore();
  useEffect(() => api.on('reminder:open', (reminder) => openReminderSource(store, reminder)), [
    api,
    store,
  ]);
}
