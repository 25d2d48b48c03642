import { describe, expect, it } from 'vitest';

import type { NormalNode } from '../api/client';
import { withContent, withNode, withNodeBehind, withoutNode } from './treeEdits';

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
const positions = (tree: NormalNode[]) => tree.map((n) => `${n.id}${n.position}`).join(' ');

describe('block tree edits', () => {
  const tree = [node('a', 0, null, [node('a1', 0, 'a', [node('x', 0, 'a1')])]), node('b', 2)];

  it('adds roots by position and children under a parent at any depth', () => {
    expect(ids(withNode(tree, node('m', 1)))).toEqual([['a', [['a1', ['x']]]], 'm', 'b']);
    expect(ids(withNode(tree, node('y', 1, 'a1')))).toEqual([['a', [['a1', ['x', 'y']]]], 'b']);
  });

  it('adds a block behind another the way the back end does, moving the later siblings down', () => {
    const roots = [node('a', 0), node('b', 1), node('c', 2)];
    expect(positions(withNodeBehind(roots, node('n', 1)))).toBe('a0 n1 b2 c3');
    const nested = [node('p', 0, null, [node('k', 0, 'p'), node('l', 1, 'p')]), node('q', 1)];
    const after = withNodeBehind(nested, node('n', 1, 'p'));
    expect(positions(after)).toBe('p0 q1');
    expect(positions(after[0]!.children)).toBe('k0 n1 l2');
  });

  it('removes a node with its subtree, replaces content deep down, and leaves the input unchanged', () => {
    expect(ids(withoutNode(tree, 'a1'))).toEqual(['a', 'b']);
    expect(ids(withoutNode(tree, 'x'))).toEqual([['a', ['a1']], 'b']);
    const changed = withContent(tree, 'x', { nodes: [] });
    expect(changed[0]!.children[0]!.children[0]!.content).toEqual({ nodes: [] });
    expect(tree[0]!.children[0]!.children[0]!.content).toEqual({});
    expect(ids(tree)).toEqual([['a', [['a1', ['x']]]], 'b']);
  });
});
