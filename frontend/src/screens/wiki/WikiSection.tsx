// The wiki section: the page tree on the left, the open page (title edited in place and its
// block tree) on the right.
import { useRef, useState } from 'react';

import { BlockTree } from '../../blocks/BlockTree';
import { useNavigation } from '../../nav/NavigationProvider';
import { focusRing } from '../../ui/Button';
import { InlineEdit, useFocusAfterEdit } from '../../ui/InlineEdit';
import { PageTreePanel } from './PageTreePanel';
import type { WikiPage } from './pageTree';
import { useWikiChanges, useWikiPage } from './wikiData';

function PageTitle({ page }: { page: WikiPage }) {
  const { rename } = useWikiChanges(page.projectId);
  const [editing, setEditing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const titleRef = useRef<HTMLButtonElement>(null);
  useFocusAfterEdit(editing, titleRef);
  return (
    <div>
      {editing ? (
        <InlineEdit
          aria-label="Page title"
          value={page.title}
          className="w-full max-w-2xl text-2xl font-semibold"
          onSave={(title) => {
            setEditing(false);
            if (!title.trim() || title.trim() === page.title) return;
            setError(null);
            rename(page.id, title).catch((e: unknown) => setError(e instanceof Error ? e.message : String(e)));
          }}
          onCancel={() => setEditing(false)}
        />
      ) : (
        <h2>
          <button
            ref={titleRef}
            title="Rename"
            onClick={() => setEditing(true)}
            className={`-ml-1 rounded-md px-1 text-left text-2xl font-semibold text-neutral-100 hover:bg-neutral-900 ${focusRing}`}
          >
            {page.title}
          </button>
        </h2>
      )}
      {error && (
        <p role="alert" className="mt-1 text-sm text-red-400">
          {error}
        </p>
      )}
    </div>
  );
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
      <BlockTree contextId={page.data.id} contextType="wiki" label="Page content" />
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
