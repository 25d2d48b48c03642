import { describe, expect, it } from 'vitest';

import { buildPageTree, deletePageQuestion, descendantIds, type PageTreeNode, type WikiPage } from './pageTree';

function page(id: string, position: number, parentPageId?: string): WikiPage {
  return {
    id,
    projectId: 'p',
    title: id.toUpperCase(),
    position,
    createdAt: '',
    updatedAt: '',
    ...(parentPageId ? { parentPageId } : {}),
  };
}

// The tree as nested ids, e.g. ['a', ['a1', 'a2'], 'b'].
function shape(nodes: PageTreeNode[]): unknown[] {
  return nodes.flatMap((n) => (n.children.length ? [n.page.id, shape(n.children)] : [n.page.id]));
}

describe('buildPageTree', () => {
  it('puts top-level pages first and sorts every level by position, not by list order', () => {
    const pages = [page('a2', 5, 'a'), page('b', 1), page('a', 0), page('a1', 2, 'a'), page('x', 0, 'a1')];
    expect(shape(buildPageTree(pages))).toEqual(['a', ['a1', ['x'], 'a2'], 'b']);
  });

  it('shows a page whose parent is gone at the top, and every page of a cycle once', () => {
    const orphan = buildPageTree([page('a', 0), page('o', 1, 'deleted')]);
    expect(shape(orphan)).toEqual(['a', 'o']);
    const cycle = buildPageTree([page('c1', 0, 'c2'), page('c2', 1, 'c1'), page('s', 0, 's')]);
    const ids = JSON.stringify(shape(cycle)).match(/[a-z0-9]+/g);
    expect(ids?.sort()).toEqual(['c1', 'c2', 's']);
  });
});

describe('descendantIds', () => {
  it('collects children at any depth but not siblings or ancestors', () => {
    const pages = [page('a', 0), page('b', 1, 'a'), page('c', 0, 'b'), page('d', 2, 'a'), page('e', 3)];
    expect([...descendantIds(pages, 'b')].sort()).toEqual(['b', 'c']);
    expect([...descendantIds(pages, 'a')].sort()).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('deletePageQuestion', () => {
  it('names the children only when there are some', () => {
    expect(deletePageQuestion('Plans', false)).toBe('Delete “Plans”?');
    expect(deletePageQuestion('Plans', true)).toBe('Delete “Plans” and all its children?');
  });
});
