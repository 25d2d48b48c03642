// The wiki section: the page tree on the left, the open page (title edited in place and its
// block tree) on the right.
import { BlockTree } from '../../blocks/BlockTree';
import { useNavigation } from '../../nav/NavigationProvider';
import { EditableTitle } from '../../ui/EditableTitle';
import { PageTreePanel } from './PageTreePanel';
import type { WikiPage } from './pageTree';
import { useWikiPage } from '../../shell/queries';
import { useWikiChanges } from './wikiData';

function PageTitle({ page }: { page: WikiPage }) {
  const { rename } = useWikiChanges(page.projectId);
  return <EditableTitle value={page.title} label="Page title" save={(title) => rename(page.id, title)} />;
}

function OpenPage({ pageId }: { pageId: string | null }) {
  const page = useWikiPage(pageId);
  if (!pageId || (page.isSuccess && !page.data)) {
    return (
      <div className="flex h-full items-center justify-center text-sm text-neutral-500">
        Select a page from the panel
      </div>
    );
  }
  if (!page.data) return null;
  return (
    <article className="mx-auto flex max-w-3xl flex-col gap-6 p-8">
      <PageTitle page={page.data} />
      <BlockTree
        contextId={page.data.id}
        contextType="wiki"
        surroundings={{ projectIds: [page.data.projectId], pageTitle: page.data.title }}
        label="Page content"
      />
    </article>
  );
}

export default function WikiSection() {
  const nav = useNavigation();
  if (!nav.selectedProjectId) return null;
  return (
    <div className="flex h-full min-h-0">
      <PageTreePanel projectId={nav.selectedProjectId} />
      <div className="min-w-0 flex-1 overflow-auto">
        <OpenPage pageId={nav.selectedPageId} />
      </div>
    </div>
  );
}
