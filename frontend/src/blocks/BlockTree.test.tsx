// The block view over a fake bridge: labels from the registry, unknown types named, stored text
// shown as characters, and the block pair that "Add block" creates.
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { ApiProvider } from '../api/ApiProvider';
import type { Bridge } from '../api/bridge';
import { createQueryClient } from '../cache/queryClient';
import { BlockTree } from './BlockTree';

afterEach(cleanup);

const definitions = [
  { type: 'urn:lh:node:wiki-block', label: 'Wiki Block', icon: 'layout', contextTypes: ['wiki'], allowedChildren: ['urn:lh:node:wiki-content-group'], defaultContent: {} },
  { type: 'urn:lh:node:wiki-content-group', label: 'Content Group', icon: 'align-left', contextTypes: [], allowedChildren: [], defaultContent: { nodes: [] } },
  { type: 'urn:lh:node:text', label: 'Text', icon: 'type', contextTypes: null, allowedChildren: [], defaultContent: { body: '' } },
];

function node(id: string, type: string, content: object, position: number, parentId = '') {
  return { id, type, parentId, contextId: 'page', contextType: 'wiki', content, position, createdAt: '', updatedAt: '' };
}

function setup(tree: unknown) {
  const calls: [string, readonly unknown[]][] = [];
  let next = 0;
  const bridge: Bridge = {
    kind: 'browser',
    call: async (object, method, args = []) => {
      calls.push([`${object}.${method}`, args]);
      if (method === 'GetDefinitions') return definitions;
      if (method === 'GetTree') return tree;
      if (method === 'Create') {
        const req = args[0] as { type: string; parentId: string; position: number; content: object | null };
        return node(`new${next++}`, req.type, req.content ?? {}, Math.max(req.position, 0), req.parentId);
      }
      return null;
    },
    on: () => () => {},
    reloadPage: () => {},
  };
  render(
    <ApiProvider bridge={bridge}>
      <QueryClientProvider client={createQueryClient()}>
        <BlockTree contextId="page" contextType="wiki" />
      </QueryClientProvider>
    </ApiProvider>,
  );
  return calls;
}

describe('BlockTree', () => {
  it('labels blocks from the registry, names unknown types and shows markup as text', async () => {
    setup([
      node('t', 'urn:lh:node:text', { body: '<img src=x onerror=alert(1)>' }, 0),
      node('u', 'urn:lh:node:gadget', {}, 1),
    ]);
    await screen.findByText('Text');
    expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeTruthy();
    expect(document.querySelector('img')).toBeNull();
    expect(screen.getByText('Unknown node type: urn:lh:node:gadget')).toBeTruthy();
  });

  it('"Add block" creates the context block with an empty content group inside', async () => {
    const calls = setup(null);
    fireEvent.click(await screen.findByRole('button', { name: 'Add block' }));
    await screen.findByText('Content Group');
    const creates = calls.filter(([m]) => m === 'NodeAPI.Create').map(([, a]) => a[0]);
    expect(creates).toEqual([
      { type: 'urn:lh:node:wiki-block', parentId: '', contextId: 'page', contextType: 'wiki', content: null, position: -1 },
      { type: 'urn:lh:node:wiki-content-group', parentId: 'new0', contextId: 'page', contextType: 'wiki', content: { nodes: [] }, position: 0 },
    ]);
    const block = screen.getAllByTestId('block')[0]!;
    expect(within(block).getByText('Wiki Block')).toBeTruthy();
  });

  it('deletes a block only after the question is confirmed', async () => {
    const calls = setup([node('t', 'urn:lh:node:text', { body: 'hello' }, 0)]);
    fireEvent.click(await screen.findByRole('button', { name: 'Delete Text' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Cancel' }));
    expect(calls.some(([m]) => m === 'NodeAPI.Delete')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Delete Text' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByText('hello')).toBeNull());
    expect(calls.filter(([m]) => m === 'NodeAPI.Delete').map(([, a]) => a)).toEqual([['page', 'wiki', 't']]);
  });
});
