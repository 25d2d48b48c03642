// In-place edits of a cached block tree (["nodes", contextId]) after a block change succeeded.
import type { QueryKey } from '@tanstack/react-query';

import type { NormalNode } from '../api/client';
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

// Removes a node and everything below it.
export function withoutNode(tree: NormalNode[], id: string): NormalNode[] {
  return tree.filter((n) => n.id !== id).map((n) => ({ ...n, children: withoutNode(n.children, id) }));
}

function treeEdit(key: QueryKey, change: (tree: NormalNode[]) => NormalNode[]): CacheEdit {
  return { key, update: (old) => (Array.isArray(old) ? change(old as NormalNode[]) : old) };
}

export const addNodeTo = (key: QueryKey, node: NormalNode) => treeEdit(key, (t) => withNode(t, node));
export const removeNodeFrom = (key: QueryKey, id: string) => treeEdit(key, (t) => withoutNode(t, id));
