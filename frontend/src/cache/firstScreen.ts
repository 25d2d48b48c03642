// The first screen's reads, asked at start-up beside the start-up gate's question. Without this
// they go out in three rounds, each after a render: the gate's answer, then the frame's reads, then
// the view's (and the view's per-project lists only after the projects list has drawn). The keys
// and calls are the ones the frame and the views use, so the views find fresh results in the
// cache and ask nothing again. If the data turns out to need migrating the gate drops them.
import type { QueryClient } from '@tanstack/react-query';

import type { ApiClient } from '../api/client';
import type { SectionId } from '../nav/types';
import { queryKeys } from './keys';
import { listAllTasks } from './recordReads';

export function prefetchFirstScreen(client: QueryClient, api: ApiClient, section: SectionId): void {
  const read = (queryKey: readonly unknown[], queryFn: () => Promise<unknown>, staleTime?: number) =>
    void client.prefetchQuery({ queryKey, queryFn, ...(staleTime !== undefined && { staleTime }) });

  const projects = client.fetchQuery({
    queryKey: queryKeys.projects,
    queryFn: () => api.ProjectAPI.List(),
    staleTime: Infinity,
  });
  read(queryKeys.remindersAllUndismissed, () => api.ReminderAPI.ListAllUndismissed());
  if (section !== 'overview') {
    projects.catch(() => undefined);
    return;
  }
  read(queryKeys.dueWindows, () => api.SettingsAPI.GetDueWindows());
  read(queryKeys.tasksAll, () => listAllTasks(api));
  read(queryKeys.deadlinesAll, () => api.DeadlineAPI.ListAll());
  read(queryKeys.activityAll, () => api.ActivityAPI.ListAll());
  read(queryKeys.overviewFilters, () => api.SettingsAPI.GetOverviewFilters(), Infinity);
  projects.then(
    (list) => {
      for (const p of list) {
        read(queryKeys.topics(p.id), () => api.TopicAPI.ListByProject(p.id));
        read(queryKeys.remindersByProject(p.id), () => api.ReminderAPI.ListAllByProject(p.id));
      }
    },
    () => undefined,
  );
}
