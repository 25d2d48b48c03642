// The wiki page tree of the left panel, built from the flat list of a project's pages.
import type { Normal } from '../../api/client';
import type { WikiPage as WirePage } from '../../api/generated';

export type WikiPage = Normal<WirePage>;

export interface PageTreeNode {
  page: WikiPage;
  children: PageTreeNode[];
}

const byPosition = (a: WikiPage, b: WikiPage) =>
  a.position - b.position || a.title.localeCompare(b.title) || a.id.localeCompare(b.id);

// Top-level pages, then each page's children, every level sorted by position. A page whose
// parent is missing is shown at the top so it stays reachable; a cycle of parent links is cut
// where it closes, so every page appears once.
export function buildPageTree(pages: readonly WikiPage[]): PageTreeNode[] {
  const ids = new Set(pages.map((p) => p.id));
  const childrenOf = new Map<string, WikiPage[]>();
  const roots: WikiPage[] = [];
  for (const page of pages) {
    const parent = page.parentPageId;
    if (parent && ids.has(parent) && parent !== page.id) {
      const list = childrenOf.get(parent) ?? [];
      list.push(page);
      childrenOf.set(parent, list);
    } else {
      roots.push(page);
    }
  }
  const placed = new Set<string>();
  const build = (list: WikiPage[]): PageTreeNode[] =>
    [...list].sort(byPosition).flatMap((page) => {
      if (placed.has(page.id)) return [];
      placed.add(page.id);
      return [{ page, children: build(childrenOf.get(page.id) ?? []) }];
    });
  const tree = build(roots);
  // Pages only reachable through a cycle: show each remaining one at the top.
  for (const page of [...pages].sort(byPosition)) {
    if (!placed.has(page.id)) tree.push(...build([page]));
  }
  return tree;
}

// The page and every page below it, at any depth.
export function descendantIds(pages: readonly WikiPage[], id: string): Set<string> {
  const set = new Set([id]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const p of pages) {
      if (p.parentPageId && set.has(p.parentPageId) && !set.has(p.id)) {
        set.add(p.id);
        grew = true;
      }
    }
  }
  return set;
}

export function deletePageQuestion(title: string, hasChildren: boolean): string {
  return `Delete “${title}”${hasChildren ? ' and all its children' : ''}?`;
}
