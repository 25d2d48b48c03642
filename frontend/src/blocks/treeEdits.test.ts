import { describe, expect, it } from 'vitest';

import type { NormalNode } from '../api/client';
import { withNode, withoutNode } from './treeEdits';

function node(id: string, position: number, parentId: string | null = null, children: NormalNode[] = []): NormalNode {
  return {
    id,
    type: 't',
    parentId,
    contextId: 'c',
    contextType: 'project',
    content: {},
    position,
    actorId: null,
    createdAt: '',
    updatedAt: '',
    children,
  };
}

const ids = (tree: NormalNode[]): unknown[] => tree.map((n) => (n.children.length ? [n.id, ids(n.children)] : n.id));

describe('block tree edits', () => {
  const tree = [node('a', 0, null, [node('a1', 0, 'a', [node('x', 0, 'a1')])]), node('b', 2)];

  it('adds roots by position and children under a parent at any depth', () => {
    expect(ids(withNode(tree, node('m', 1)))).toEqual([['a', [['a1', ['x']]]], 'm', 'b']);
    expect(ids(withNode(tree, node('y', 1, 'a1')))).toEqual([['a', [['a1', ['x', 'y']]]], 'b']);
  });

  it('removes a node with its subtree and leaves the input unchanged', () => {
    expect(ids(withoutNode(tree, 'a1'))).toEqual(['a', 'b']);
    expect(ids(withoutNode(tree, 'x'))).toEqual([['a', ['a1']], 'b']);
    expect(ids(tree)).toEqual([['a', [['a1', ['x']]]], 'b']);
  });
});
