// Project reads and changes shared by the projects screen and the project home.
import { useApi } from '../../api/ApiProvider';
import type { Project } from '../../api/generated';
import { appendTo, patchIn, removeFrom, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';

export function useProjectChanges() {
  const api = useApi();
  const key = queryKeys.projects;

  const create = useChange({
    call: (name: string) => api.ProjectAPI.Create(name),
    onSuccess: (project) => [appendTo(key, project)],
    invalidate: () => [key],
  });

  // The new name shows at once and the old one comes back if the call fails.
  const rename = useChange({
    call: (id: string, name: string) => api.ProjectAPI.Rename(id, name),
    optimistic: (id, name) => [patchIn<Project>(key, id, { name: name.trim() })],
  });

  // The card goes at once and comes back if the call fails.
  const remove = useChange({
    call: (id: string) => api.ProjectAPI.Delete(id),
    optimistic: (id) => [removeFrom(key, id)],
  });

  const setDeadline = useChange({
    call: (id: string, deadlineId: string) => api.ProjectAPI.SetDeadline(id, deadlineId),
    optimistic: (id, deadlineId) => [patchIn<Project>(key, id, { deadlineId: deadlineId || undefined })],
  });

  // Null when the user cancelled the file dialog; nothing changes then.
  const pickImage = useChange({
    call: (id: string) => api.ProjectAPI.PickAndSetImage(id),
    onSuccess: (project, id) =>
      project ? [patchIn<Project>(key, id, { imageDataUrl: project.imageDataUrl })] : [],
    invalidate: () => [key],
  });

  const clearImage = useChange({
    call: (id: string) => api.ProjectAPI.ClearImage(id),
    onSuccess: (_r, id) => [patchIn<Project>(key, id, { imageDataUrl: undefined })],
    invalidate: () => [key],
  });

  return { create, rename, remove, setDeadline, pickImage, clearImage };
}
