// Where a click on a chip or a reference leads: the record's section with the record selected,
// after switching to the record's project when it is another one. One history entry per move.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';

import { useApi } from '../../api/ApiProvider';
import { queryKeys } from '../../cache/keys';
import { useNavStore } from '../../nav/NavigationProvider';
import type { ProjectSection } from '../../nav/types';

export type PageKind = 'meeting' | 'wiki' | 'actor' | 'topic';

const SECTION_OF: Record<PageKind, ProjectSection> = {
  meeting: 'meetings',
  wiki: 'wiki',
  actor: 'actors',
  topic: 'topics',
};

export interface RecordOpener {
  // A record shown as a page of a project section.
  openPage(kind: PageKind, id: string, projectId: string): void;
  openTask(id: string): void;
  openReminders(): void;
  openProject(id: string): void;
  // A reference of the deadline finder: only the id is known, so the record's project is read
  // first (from the cache when it is there).
  openReference(resourceType: string, id: string): Promise<void>;
}

export function useOpenRecord(): RecordOpener {
  // The store, not its state: a chip need not draw again when the user navigates.
  const nav = useNavStore();
  const api = useApi();
  const client = useQueryClient();

  const openPage = useCallback(
    (kind: PageKind, id: string, projectId: string) => {
      nav.batch((n) => {
        if (projectId && projectId !== nav.getState().selectedProjectId) n.selectProject(projectId);
        n.selectSection(SECTION_OF[kind]);
        n.selectPage(id);
      });
    },
    [nav],
  );

  const openTask = useCallback(
    (id: string) =>
      nav.batch((n) => {
        n.selectSection('tasks');
        n.openTask(id);
      }),
    [nav],
  );

  const openReminders = useCallback(() => nav.selectSection('reminders'), [nav]);

  const openProject = useCallback(
    (id: string) =>
      nav.batch((n) => {
        if (id !== nav.getState().selectedProjectId) n.selectProject(id);
        n.selectSection('home');
      }),
    [nav],
  );

  const openReference = useCallback(
    async (resourceType: string, id: string) => {
      switch (resourceType) {
        case 'wiki': {
          const page = await client.fetchQuery({
            queryKey: queryKeys.wikiDetail(id),
            queryFn: () => api.WikiAPI.GetByID(id).catch(() => null),
          });
          if (page) openPage('wiki', id, page.projectId);
          return;
        }
        case 'meeting': {
          const note = await client.fetchQuery({
            queryKey: queryKeys.meetingDetail(id),
            queryFn: () => api.MeetingAPI.GetByID(id),
          });
          openPage('meeting', id, note.projectId);
          return;
        }
        case 'topic': {
          const topic = await client.fetchQuery({
            queryKey: queryKeys.topicDetail(id),
            queryFn: () => api.TopicAPI.GetByID(id),
          });
          openPage('topic', id, topic.projectId);
          return;
        }
        case 'task':
          openTask(id);
          return;
        case 'project':
          openProject(id);
          return;
      }
    },
    [api, client, openPage, openTask, openProject],
  );

  return { openPage, openTask, openReminders, openProject, openReference };
}
