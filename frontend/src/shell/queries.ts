// Reads the frame itself needs: the projects list, the records named in the breadcrumbs and the
// undismissed reminders behind the bell. Views have their own reads; these share the cache keys.
import { useQuery } from '@tanstack/react-query';

import { useApi } from '../api/ApiProvider';
import { queryKeys } from '../cache/keys';
import { projectsByName } from '../components/recordLayout/order';

// By name, case aside, on both stores (the cache keeps the back end's order; edits in place, such
// as a rename or a new project, are sorted in as they land).
export function useProjects() {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.projects,
    queryFn: () => api.ProjectAPI.List(),
    staleTime: Infinity,
    select: projectsByName,
  });
}

// A page that cannot be read is cached as absent rather than as an error: the breadcrumb simply
// ends at the section.
export function useWikiPage(id: string | null) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.wikiDetail(id ?? ''),
    queryFn: () => api.WikiAPI.GetByID(id ?? '').catch(() => null),
    enabled: id !== null,
  });
}

export function useMeeting(id: string | null) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.meetingDetail(id ?? ''),
    queryFn: () => api.MeetingAPI.GetByID(id ?? ''),
    enabled: id !== null,
  });
}

export function useActor(id: string | null) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.actorDetail(id ?? ''),
    queryFn: () => api.ActorAPI.GetByID(id ?? ''),
    enabled: id !== null,
  });
}

export function useUndismissedReminders() {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.remindersAllUndismissed,
    queryFn: () => api.ReminderAPI.ListAllUndismissed(),
  });
}
