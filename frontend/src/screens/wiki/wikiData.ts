// Wiki page reads and changes of one project, cached under ["wiki", projectId] and
// ["wiki", "detail", id].
import { useQuery } from '@tanstack/react-query';

import { useApi } from '../../api/ApiProvider';
import { appendTo, patchIn, removeFrom, setTo, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { descendantIds, type WikiPage } from './pageTree';

export function useWikiPages(projectId: string) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.wiki(projectId),
    queryFn: () => api.WikiAPI.ListByProject(projectId),
  });
}

export function useWikiChanges(projectId: string) {
  const api = useApi();
  const list = queryKeys.wiki(projectId);

  const create = useChange({
    call: (parentId: string, title: string) => api.WikiAPI.Create(projectId, parentId, title),
    // The new page opens next; its detail needs no extra read.
    onSuccess: (page) => [appendTo(list, page), setTo(queryKeys.wikiDetail(page.id), page)],
    invalidate: () => [list],
  });

  const rename = useChange({
    call: (id: string, title: string) => api.WikiAPI.Rename(id, title),
    optimistic: (id, title) => [
      patchIn<WikiPage>(list, id, { title: title.trim() }),
      patchIn<WikiPage>(queryKeys.wikiDetail(id), id, { title: title.trim() }),
    ],
  });

  // The back end deletes the page with all its descendants; the cache follows on success.
  const remove = useChange({
    call: (id: string, _pages: readonly WikiPage[]) => api.WikiAPI.Delete(id),
    onSuccess: (_r, id, pages) =>
      [...descendantIds(pages, id)].flatMap((gone) => [
        removeFrom(list, gone),
        setTo(queryKeys.wikiDetail(gone), null),
      ]),
    invalidate: () => [list],
  });

  return { create, rename, remove };
}
