// The left panel of the wiki: the project's page tree with rename, child page and delete on
// each row (buttons on hover or focus, and the same entries in a context menu), and "New page"
// at the bottom.
import { ChevronDown, ChevronRight, FilePlus, FileText, Pencil, Plus, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';

import { useNavigation } from '../../nav/NavigationProvider';
import { Button, IconButton, focusRing } from '../../ui/Button';
import { ConfirmDialog } from '../../ui/ConfirmDialog';
import { InlineEdit } from '../../ui/InlineEdit';
import { buildPageTree, deletePageQuestion, descendantIds, type PageTreeNode, type WikiPage } from './pageTree';
import { useWikiChanges, useWikiPages } from './wikiData';
import { errorText } from '../../ui/errorText';

const INDENT_PX = 12;

type Editing = { kind: 'rename'; id: string } | { kind: 'child'; parentId: string } | { kind: 'new' } | null;

interface MenuState {
  page: WikiPage;
  hasChildren: boolean;
  x: number;
  y: number;
}


function PageMenu({
  menu,
  onRename,
  onAddChild,
  onDelete,
  onClose,
}: {
  menu: MenuState;
  onRename: () => void;
  onAddChild: () => void;
  onDelete: () => void;
  onClose: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    ref.current?.querySelector<HTMLButtonElement>('[role="menuitem"]')?.focus();
    const onDown = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    window.addEventListener('mousedown', onDown);
    return () => window.removeEventListener('mousedown', onDown);
  }, [onClose]);

  const handleKey = (e: ReactKeyboardEvent) => {
    const items = [...(ref.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      items[(at + step + items.length) % items.length]?.focus();
    } else if (e.key === 'Escape' || e.key === 'Tab') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    }
  };

  const item = (label: string, icon: ReactNode, action: () => void, danger = false) => (
    <button
      role="menuitem"
      onClick={action}
      className={`flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-sm ${danger ? 'text-red-300 hover:bg-red-950/60 focus-visible:bg-red-950/60' : 'text-neutral-200 hover:bg-neutral-800 focus-visible:bg-neutral-800'} focus-visible:outline-none`}
    >
      {icon}
      {label}
    </button>
  );

  return (
    <div
      ref={ref}
      role="menu"
      aria-label={`Page ${menu.page.title}`}
      onKeyDown={handleKey}
      style={{ left: menu.x, top: menu.y }}
      className="fixed z-50 w-48 rounded-lg border border-neutral-700 bg-neutral-900 p-1 shadow-2xl"
    >
      {item('Rename', <Pencil size={14} aria-hidden />, onRename)}
      {item('Add child page', <FilePlus size={14} aria-hidden />, onAddChild)}
      {item('Delete page', <Trash2 size={14} aria-hidden />, onDelete, true)}
    </div>
  );
}

export function PageTreePanel({ projectId }: { projectId: string }) {
  const nav = useNavigation();
  const pages = useWikiPages(projectId);
  const changes = useWikiChanges(projectId);
  const [folded, setFolded] = useState<Set<string>>(() => new Set());
  const [editing, setEditing] = useState<Editing>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [deleting, setDeleting] = useState<{ page: WikiPage; hasChildren: boolean } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const list = useMemo(() => pages.data ?? [], [pages.data]);
  const tree = useMemo(() => buildPageTree(list), [list]);
  const rowRefs = useRef(new Map<string, HTMLButtonElement>());
  const panelRef = useRef<HTMLElement>(null);

  const run = (p: Promise<unknown>) => {
    setError(null);
    p.catch((e: unknown) => setError(errorText(e)));
  };

  const createPage = (parentId: string, title: string) => {
    setEditing(null);
    const trimmed = title.trim();
    if (!trimmed) return;
    run(
      changes.create(parentId, trimmed).then((page) => {
        if (parentId) setFolded((f) => new Set([...f].filter((id) => id !== parentId)));
        nav.selectPage(page.id);
      }),
    );
  };

  const renamePage = (page: WikiPage, title: string) => {
    setEditing(null);
    if (!title.trim() || title.trim() === page.title) return;
    run(changes.rename(page.id, title));
  };

  const deletePage = (page: WikiPage) => {
    setDeleting(null);
    const gone = descendantIds(list, page.id);
    const selected = nav.selectedPageId;
    run(
      changes.remove(page.id, list).then(() => {
        if (selected && gone.has(selected)) nav.deselectPage();
      }),
    );
  };

  // After a rename from the keyboard, focus goes back to the row rather than to the page body.
  const lastRenamed = useRef<string | null>(null);
  useEffect(() => {
    if (editing?.kind === 'rename') {
      lastRenamed.current = editing.id;
    } else if (lastRenamed.current) {
      const active = document.activeElement;
      if (!active || active === document.body) rowRefs.current.get(lastRenamed.current)?.focus();
      lastRenamed.current = null;
    }
  }, [editing]);

  const closeMenu = () => {
    const id = menu?.page.id;
    setMenu(null);
    if (id) rowRefs.current.get(id)?.focus();
  };

  const childField = (parentId: string, depth: number) => (
    <li style={{ paddingLeft: 8 + depth * INDENT_PX + 18 }} className="py-1 pr-2">
      <InlineEdit
        aria-label="Child page title…"
        placeholder="Child page title…"
        value=""
        className="w-full text-sm"
        onSave={(title) => createPage(parentId, title)}
        onCancel={() => setEditing(null)}
      />
    </li>
  );

  const renderNode = (node: PageTreeNode, depth: number) => {
    const { page, children } = node;
    const hasChildren = children.length > 0;
    const open = !folded.has(page.id);
    const active = nav.selectedPageId === page.id;
    const openMenu = (x: number, y: number) => setMenu({ page, hasChildren, x, y });
    const toggle = () =>
      setFolded((f) => {
        const next = new Set(f);
        if (open) next.add(page.id);
        else next.delete(page.id);
        return next;
      });
    return (
      <li
        key={page.id}
        role="treeitem"
        aria-level={depth + 1}
        aria-expanded={hasChildren ? open : undefined}
        aria-selected={active}
        data-testid="wiki-page-row"
      >
        <div
          style={{ paddingLeft: 8 + depth * INDENT_PX }}
          className={`group flex items-center gap-1 rounded-md pr-1 ${active ? 'bg-neutral-800 text-neutral-100' : 'text-neutral-300 hover:bg-neutral-900'}`}
        >
          {hasChildren ? (
            <button
              aria-label={open ? `Fold ${page.title}` : `Unfold ${page.title}`}
              onClick={toggle}
              className={`flex h-5 w-5 shrink-0 items-center justify-center rounded text-neutral-500 hover:text-neutral-200 ${focusRing}`}
            >
              {open ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />}
            </button>
          ) : (
            <span className="w-5 shrink-0" />
          )}
          {editing?.kind === 'rename' && editing.id === page.id ? (
            <InlineEdit
              aria-label="Page title"
              value={page.title}
              className="my-0.5 min-w-0 flex-1 text-sm"
              onSave={(title) => renamePage(page, title)}
              onCancel={() => setEditing(null)}
            />
          ) : (
            <button
              ref={(el) => {
                if (el) rowRefs.current.set(page.id, el);
                else rowRefs.current.delete(page.id);
              }}
              data-row-title
              onClick={() => nav.selectPage(page.id)}
              onDoubleClick={() => setEditing({ kind: 'rename', id: page.id })}
              onContextMenu={(e) => {
                e.preventDefault();
                openMenu(e.clientX, e.clientY);
              }}
              onKeyDown={(e) => {
                if (e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) {
                  e.preventDefault();
                  const r = e.currentTarget.getBoundingClientRect();
                  openMenu(r.left + 16, r.bottom);
                } else if (e.key === 'F2') {
                  e.preventDefault();
                  setEditing({ kind: 'rename', id: page.id });
                } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
                  // Arrows move between the rows shown, as in any tree.
                  e.preventDefault();
                  const titles = [...(panelRef.current?.querySelectorAll<HTMLElement>('[data-row-title]') ?? [])];
                  const at = titles.indexOf(e.currentTarget);
                  titles[at + (e.key === 'ArrowDown' ? 1 : -1)]?.focus();
                } else if ((e.key === 'ArrowLeft' && open) || (e.key === 'ArrowRight' && !open)) {
                  if (!hasChildren) return;
                  e.preventDefault();
                  toggle();
                }
              }}
              className={`flex min-w-0 flex-1 items-center gap-1.5 rounded py-1 text-left text-sm ${focusRing}`}
            >
              <FileText size={14} aria-hidden className="shrink-0 text-neutral-500" />
              <span className="truncate">{page.title}</span>
            </button>
          )}
          <div className="hidden shrink-0 group-hover:flex group-focus-within:flex">
            <IconButton label="Rename" size="sm" onClick={() => setEditing({ kind: 'rename', id: page.id })}>
              <Pencil size={12} />
            </IconButton>
            <IconButton
              label="Add child page"
              size="sm"
              onClick={() => setEditing({ kind: 'child', parentId: page.id })}
            >
              <FilePlus size={12} />
            </IconButton>
            <IconButton
              label="Delete page"
              size="sm" className="hover:text-red-400"
              onClick={() => setDeleting({ page, hasChildren })}
            >
              <Trash2 size={12} />
            </IconButton>
          </div>
        </div>
        {(open && hasChildren) || (editing?.kind === 'child' && editing.parentId === page.id) ? (
          <ul role="group">
            {editing?.kind === 'child' && editing.parentId === page.id && childField(page.id, depth + 1)}
            {open && children.map((c) => renderNode(c, depth + 1))}
          </ul>
        ) : null}
      </li>
    );
  };

  return (
    <aside ref={panelRef} aria-label="Wiki pages" className="flex h-full w-64 shrink-0 flex-col border-r border-neutral-800 bg-neutral-950">
      <div className="min-h-0 flex-1 overflow-auto p-2">
        {pages.isError && (
          <p role="alert" className="px-2 text-sm text-red-400">
            {errorText(pages.error)}
          </p>
        )}
        {pages.isSuccess && list.length === 0 && editing?.kind !== 'new' && (
          <p className="px-2 py-1 text-sm text-neutral-500">No pages yet</p>
        )}
        <ul role="tree" aria-label="Wiki pages">
          {tree.map((n) => renderNode(n, 0))}
        </ul>
        {error && (
          <p role="alert" className="mt-2 px-2 text-sm text-red-400">
            {error}
          </p>
        )}
      </div>
      <div className="border-t border-neutral-800 p-2">
        {editing?.kind === 'new' ? (
          <InlineEdit
            aria-label="Page title…"
            placeholder="Page title…"
            value=""
            className="w-full text-sm"
            onSave={(title) => createPage('', title)}
            onCancel={() => setEditing(null)}
          />
        ) : (
          <Button variant="ghost" className="w-full justify-start" onClick={() => setEditing({ kind: 'new' })}>
            <Plus size={14} aria-hidden />
            New page
          </Button>
        )}
      </div>
      {menu && (
        <PageMenu
          menu={menu}
          onClose={closeMenu}
          onRename={() => {
            setMenu(null);
            setEditing({ kind: 'rename', id: menu.page.id });
          }}
          onAddChild={() => {
            setMenu(null);
            setEditing({ kind: 'child', parentId: menu.page.id });
          }}
          onDelete={() => {
            setMenu(null);
            setDeleting({ page: menu.page, hasChildren: menu.hasChildren });
          }}
        />
      )}
      {deleting && (
        <ConfirmDialog
          title={deletePageQuestion(deleting.page.title, deleting.hasChildren)}
          confirmLabel="Delete"
          cancelLabel="Cancel"
          onConfirm={() => deletePage(deleting.page)}
          onCancel={() => setDeleting(null)}
        />
      )}
    </aside>
  );
}
