// Edits of a cached block tree (["nodes", contextId]) that mirror what the back end does, so the
// view changes at once and the next read agrees with it.
import type { QueryKey } from '@tanstack/react-query';

import type { JsonObject, NormalNode } from '../api/client';
import type { CacheEdit } from '../cache/change';

function byPosition(a: NormalNode, b: NormalNode): number {
  return a.position - b.position;
}

// Adds a node at its place: among the roots, or under its parent wherever that is in the tree.
export function withNode(tree: NormalNode[], node: NormalNode): NormalNode[] {
  if (!node.parentId) return [...tree.filter((n) => n.id !== node.id), node].sort(byPosition);
  return tree.map((n) =>
    n.id === node.parentId
      ? { ...n, children: [...n.children.filter((c) => c.id !== node.id), node].sort(byPosition) }
      : { ...n, children: withNode(n.children, node) },
  );
}

// Adds a node made by CreateAfter: its siblings at or behind its position move one place down,
// as the back end moves them.
export function withNodeBehind(tree: NormalNode[], node: NormalNode): NormalNode[] {
  const bump = (list: NormalNode[]) =>
    list.map((n) => (n.id !== node.id && n.position >= node.position ? { ...n, position: n.position + 1 } : n));
  const shifted = (list: NormalNode[]): NormalNode[] =>
    node.parentId
      ? list.map((n) => (n.id === node.parentId ? { ...n, children: bump(n.children) } : { ...n, children: shifted(n.children) }))
      : bump(list);
  return withNode(shifted(tree), node);
}

// Removes a node and everything below it.
export function withoutNode(tree: NormalNode[], id: string): NormalNode[] {
  return tree.filter((n) => n.id !== id).map((n) => ({ ...n, children: withoutNode(n.children, id) }));
}

// Gives one node new content wherever it is.
export function withContent(tree: NormalNode[], id: string, content: JsonObject): NormalNode[] {
  return tree.map((n) => (n.id === id ? { ...n, content } : { ...n, children: withContent(n.children, id, content) }));
}

// Gives roots new positions and puts them in order.
export function withRootPositions(tree: NormalNode[], positions: ReadonlyMap<string, number>): NormalNode[] {
  return tree.map((n) => (positions.has(n.id) ? { ...n, position: positions.get(n.id)! } : n)).sort(byPosition);
}

export function findNode(tree: readonly NormalNode[], id: string): NormalNode | undefined {
  for (const n of tree) {
    if (n.id === id) return n;
    const inner = findNode(n.children, id);
    if (inner) return inner;
  }
  return undefined;
}

function treeEdit(key: QueryKey, change: (tree: NormalNode[]) => NormalNode[]): CacheEdit {
  return { key, update: (old) => (Array.isArray(old) ? change(old as NormalNode[]) : old) };
}

export const addNodeTo = (key: QueryKey, node: NormalNode) => treeEdit(key, (t) => withNode(t, node));
export const addNodeBehindTo = (key: QueryKey, node: NormalNode) => treeEdit(key, (t) => withNodeBehind(t, node));
export const removeNodeFrom = (key: QueryKey, id: string) => treeEdit(key, (t) => withoutNode(t, id));
export const setContentIn = (key: QueryKey, id: string, content: JsonObject) =>
  treeEdit(key, (t) => withContent(t, id, content));
export const setRootPositionsIn = (key: QueryKey, positions: ReadonlyMap<string, number>) =>
  treeEdit(key, (t) => withRootPositions(t, positions));
