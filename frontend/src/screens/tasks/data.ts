// The Tasks screen's reads and changes. Every change edits the cached task at once and is put
// back by useChange when the call fails.
import { useQuery } from '@tanstack/react-query';

import { useApi } from '../../api/ApiProvider';
import type { Status, TaskGroup } from '../../api/generated';
import type { Task } from './logic';
import { appendTo, patchIn, removeFrom, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { listAllTasks } from '../../cache/recordReads';

export function useTaskReads() {
  const api = useApi();
  const tasks = useQuery({ queryKey: queryKeys.tasksAll, queryFn: () => listAllTasks(api) });
  const statuses = useQuery({ queryKey: queryKeys.statuses, queryFn: () => api.StatusAPI.List() });
  const groups = useQuery({ queryKey: queryKeys.taskGroups, queryFn: () => api.TaskGroupAPI.List() });
  const deadlines = useQuery({ queryKey: queryKeys.deadlinesAll, queryFn: () => api.DeadlineAPI.ListAll() });
  return { tasks, statuses, groups, deadlines };
}

const K = queryKeys.tasksAll;
const patch = (id: string, fields: Partial<Task>) => [patchIn<Task>(K, id, fields)];

export function useTaskChanges() {
  const api = useApi();
  const activity = () => [queryKeys.activityAll];
  return {
    create: useChange({
      call: (projectIds: string[], title: string, start: boolean) => api.TaskAPI.Create(projectIds, title, start),
      onSuccess: (t) => [appendTo(K, t)],
      refresh: () => [queryKeys.activityAll],
    }),
    rename: useChange({
      call: (id: string, title: string) => api.TaskAPI.UpdateTitle(id, title),
      optimistic: (id, title) => patch(id, { title }),
    }),
    start: useChange({
      call: (id: string) => api.TaskAPI.Start(id),
      optimistic: (id) => patch(id, { startedAt: new Date().toISOString() }),
      refresh: activity,
    }),
    markDone: useChange({
      call: (task: Task) => api.TaskAPI.MarkDone(task.id),
      optimistic: (task) => {
        const now = new Date().toISOString();
        return patch(task.id, { doneAt: now, startedAt: task.startedAt || now });
      },
      refresh: activity,
    }),
    reopen: useChange({
      call: (id: string) => api.TaskAPI.Reopen(id),
      optimistic: (id) => patch(id, { doneAt: undefined }),
      refresh: activity,
    }),
    setStartedAt: useChange({
      call: (id: string, at: string) => api.TaskAPI.SetStartedAt(id, at),
      optimistic: (id, at) => patch(id, { startedAt: at || undefined }),
      refresh: activity,
    }),
    setDoneAt: useChange({
      call: (task: Task, at: string) => api.TaskAPI.SetDoneAt(task.id, at),
      // An end date on an unstarted task also shows as its start.
      optimistic: (task, at) =>
        patch(task.id, { doneAt: at || undefined, ...(at && !task.startedAt ? { startedAt: at } : {}) }),
      refresh: activity,
    }),
    setProjects: useChange({
      call: (id: string, projectIds: string[]) => api.TaskAPI.SetProjects(id, projectIds),
      optimistic: (id, projectIds) => patch(id, { projectIds }),
    }),
    setDeadline: useChange({
      call: (id: string, deadlineId: string) => api.TaskAPI.SetDeadline(id, deadlineId),
      optimistic: (id, deadlineId) => patch(id, { deadlineId: deadlineId || undefined }),
    }),
    setGroup: useChange({
      call: (id: string, groupId: string) => api.TaskAPI.SetGroup(id, groupId),
      optimistic: (id, groupId) => patch(id, { groupId: groupId || undefined }),
    }),
    setStatus: useChange({
      call: (id: string, statusId: string) => api.TaskAPI.SetStatus(id, statusId),
      optimistic: (id, statusId) => patch(id, { statusId: statusId || undefined }),
      refresh: activity,
    }),
    setAttributes: useChange({
      call: (id: string, attrs: Record<string, string>) => api.TaskAPI.SetAttributes(id, attrs),
      optimistic: (id, attrs) => [...patch(id, { attributes: attrs }), patchIn<Task>(queryKeys.taskDetail(id), id, { attributes: attrs })],
    }),
    remove: useChange({
      call: (id: string) => api.TaskAPI.Delete(id),
      optimistic: (id) => [removeFrom(K, id)],
    }),
    createStatus: useChange({
      call: (name: string) => api.StatusAPI.Create(name),
      onSuccess: (s) => [appendTo(queryKeys.statuses, s)],
    }),
    renameStatus: useChange({
      call: (id: string, name: string) => api.StatusAPI.Rename(id, name),
      optimistic: (id, name) => [patchIn<Status>(queryKeys.statuses, id, { name })],
    }),
    deleteStatus: useChange({
      call: (id: string) => api.StatusAPI.Delete(id),
      optimistic: (id) => [removeFrom(queryKeys.statuses, id)],
      refresh: () => [K],
    }),
    createGroup: useChange({
      call: (name: string) => api.TaskGroupAPI.Create(name),
      onSuccess: (g) => [appendTo(queryKeys.taskGroups, g)],
    }),
    renameGroup: useChange({
      call: (id: string, name: string) => api.TaskGroupAPI.Rename(id, name),
      optimistic: (id, name) => [patchIn<TaskGroup>(queryKeys.taskGroups, id, { name })],
    }),
    deleteGroup: useChange({
      call: (id: string) => api.TaskGroupAPI.Delete(id),
      optimistic: (id) => [removeFrom(queryKeys.taskGroups, id)],
      refresh: () => [K],
    }),
  };
}

export type TaskChanges = ReturnType<typeof useTaskChanges>;
