// The block tree over a fake bridge: components chosen by type, callouts, the calls behind
// "Add block", the simple blocks' content forms, the block menu and the delete confirmation.
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { ApiProvider } from '../api/ApiProvider';
import { createFakeBridge } from '../api/fakeBridge';
import { createQueryClient } from '../cache/queryClient';
import { NavigationProvider } from '../nav/NavigationProvider';
import { createNavStore, type NavStore } from '../nav/store';
import { BlockTree } from './BlockTree';

afterEach(cleanup);

const definitions = [
  { type: 'urn:lh:node:wiki-block', label: 'Wiki Block', icon: 'layout', contextTypes: ['wiki'], allowedChildren: ['urn:lh:node:wiki-content-group'], defaultContent: {} },
  { type: 'urn:lh:node:wiki-content-group', label: 'Content Group', icon: 'align-left', contextTypes: [], allowedChildren: [], defaultContent: { nodes: [] } },
  { type: 'urn:lh:node:text', label: 'Text', icon: 'type', contextTypes: null, allowedChildren: ['urn:lh:node:text', 'urn:lh:node:heading', 'urn:lh:node:checklist', 'urn:lh:node:radiobutton'], defaultContent: { body: '' } },
  { type: 'urn:lh:node:heading', label: 'Heading', icon: 'heading', contextTypes: null, allowedChildren: [], defaultContent: { level: 2, text: '' } },
  { type: 'urn:lh:node:checklist', label: 'Checklist Item', icon: 'check', contextTypes: null, allowedChildren: [], defaultContent: { label: '', checked: false } },
  { type: 'urn:lh:node:radiobutton', label: 'Y/N', icon: 'toggle-left', contextTypes: null, allowedChildren: [], defaultContent: { selected: null, label: '', options: ['Yes', 'No'] } },
];

function node(id: string, type: string, content: object, position: number, parentId = '', children: object[] = []) {
  return { id, type, parentId, contextId: 'page', contextType: 'wiki', content, position, createdAt: '', updatedAt: '', children };
}

function setup(tree: unknown[], nav: NavStore = createNavStore(undefined)) {
  let next = 0;
  const bridge = createFakeBridge({
    'NodeAPI.GetDefinitions': () => definitions,
    'NodeAPI.GetTree': () => tree,
    'NodeAPI.Create': (req) => {
      const r = req as { type: string; parentId: string; position: number };
      return node(`new${next++}`, r.type, {}, Math.max(r.position, 0), r.parentId);
    },
    'NodeAPI.UpdateContent': () => null,
    'NodeAPI.Delete': () => null,
  });
  render(
    <ApiProvider bridge={bridge}>
      <QueryClientProvider client={createQueryClient()}>
        <NavigationProvider store={nav}>
          <BlockTree contextId="page" contextType="wiki" surroundings={{ projectIds: ['p1'] }} />
        </NavigationProvider>
      </QueryClientProvider>
    </ApiProvider>,
  );
  const calls = (method: string) => bridge.calls.filter((c) => c.method === method).map((c) => c.args);
  return { calls };
}

describe('drawing a tree', () => {
  it('scrolls to the block the navigation points at, marks it for a moment and hands the mark back', async () => {
    const nav = createNavStore(undefined);
    nav.highlightNode('inner');
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.getAttribute('data-node-id') ?? '');
    };
    setup(
      [
        node('h', 'urn:lh:node:heading', { level: 2, text: 'First' }, 0),
        node('t', 'urn:lh:node:text', { body: '' }, 1, '', [node('inner', 'urn:lh:node:heading', { level: 3, text: 'Inner' }, 0, 't')]),
      ],
      nav,
    );
    await screen.findByText('Inner');
    const marked = () => document.querySelector('[data-highlighted="true"]')?.getAttribute('data-node-id');
    await waitFor(() => expect(marked()).toBe('inner'));
    expect(scrolled).toEqual(['inner']);
    await waitFor(() => expect(nav.getState().highlightedNodeId).toBeNull(), { timeout: 4000 });
    expect(marked()).toBeUndefined();
  });

  it('sorts by position, names unknown types, shows stored markup as text and draws callouts', async () => {
    setup([
      node('h', 'urn:lh:node:heading', { level: 1, text: '<img src=x onerror=alert(1)>' }, 5),
      node('u', 'urn:lh:node:gadget', {}, 1),
      node('b', 'urn:lh:node:wiki-block', { variant: 'warning' }, 3, '', [
        node('g', 'urn:lh:node:wiki-content-group', { nodes: [] }, 0, 'b'),
      ]),
    ]);
    await screen.findByText('Unknown node type: urn:lh:node:gadget');
    const heading = screen.getByRole('heading', { level: 1 });
    expect(heading.textContent).toBe('<img src=x onerror=alert(1)>');
    expect(document.querySelector('img')).toBeNull();
    const blocks = screen.getAllByTestId('block');
    expect(blocks.map((b) => b.querySelector('[data-node-type]')?.getAttribute('data-node-type') ?? 'unknown')).toEqual([
      'unknown',
      'urn:lh:node:wiki-block',
      'urn:lh:node:heading',
    ]);
    const callout = blocks[1]!.querySelector('[data-callout="warning"]');
    expect(callout?.querySelector('[data-testid="content-group"]')).toBeTruthy();
  });

  it('"Add block" creates the context block at the end, then its content group without content', async () => {
    const { calls } = setup([]);
    fireEvent.click(await screen.findByRole('button', { name: 'Add block' }));
    await waitFor(() => expect(calls('Create')).toHaveLength(2));
    expect(calls('Create').map((a) => a[0])).toEqual([
      { type: 'urn:lh:node:wiki-block', parentId: '', contextId: 'page', contextType: 'wiki', content: null, position: -1 },
      { type: 'urn:lh:node:wiki-content-group', parentId: 'new0', contextId: 'page', contextType: 'wiki', content: null, position: 0 },
    ]);
    await waitFor(() => expect(screen.getAllByTestId('block')).toHaveLength(1));
  });
});

describe('simple blocks', () => {
  it('heading: a level button saves at once, Enter saves the trimmed text, Escape cancels', async () => {
    const { calls } = setup([node('h', 'urn:lh:node:heading', { level: 2, text: 'Goals' }, 0)]);
    fireEvent.click(await screen.findByRole('button', { name: 'Goals' }));
    fireEvent.click(screen.getByRole('button', { name: 'H3' }));
    const field = screen.getByRole('textbox', { name: 'Heading' });
    fireEvent.change(field, { target: { value: '  Aims  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(calls('UpdateContent')).toHaveLength(2));
    expect(calls('UpdateContent').map((a) => a[3])).toEqual([
      { level: 3, text: 'Goals' },
      { level: 3, text: 'Aims' },
    ]);
    expect(screen.getByRole('heading', { level: 3 }).textContent).toBe('Aims');

    fireEvent.click(screen.getByRole('button', { name: 'Aims' }));
    const again = screen.getByRole('textbox', { name: 'Heading' });
    fireEvent.change(again, { target: { value: 'Nope' } });
    fireEvent.keyDown(again, { key: 'Escape' });
    expect(screen.getByRole('heading', { level: 3 }).textContent).toBe('Aims');
    expect(calls('UpdateContent')).toHaveLength(2);
  });

  it('checklist toggles at once; yes/no selects an option and clears it on a second click', async () => {
    const { calls } = setup([
      node('c', 'urn:lh:node:checklist', { label: 'Buy milk', checked: false }, 0),
      node('q', 'urn:lh:node:radiobutton', { label: 'Ship it?', options: ['Yes', 'No'], selected: null }, 1),
    ]);
    fireEvent.click(await screen.findByRole('checkbox', { name: 'Buy milk' }));
    const answers = screen.getByRole('group', { name: 'Ship it?' });
    fireEvent.click(within(answers).getByRole('button', { name: 'No' }));
    await waitFor(() => expect(within(answers).getByRole('button', { name: 'No' }).getAttribute('aria-pressed')).toBe('true'));
    fireEvent.click(within(answers).getByRole('button', { name: 'No' }));
    await waitFor(() => expect(calls('UpdateContent')).toHaveLength(3));
    expect(calls('UpdateContent').map((a) => [a[2], a[3]])).toEqual([
      ['c', { label: 'Buy milk', checked: true }],
      ['q', { label: 'Ship it?', options: ['Yes', 'No'], selected: 'No' }],
      ['q', { label: 'Ship it?', options: ['Yes', 'No'], selected: null }],
    ]);
    expect(screen.getByText('Buy milk').className).toContain('line-through');
  });

  it('text block: "Click to write…" when empty', async () => {
    setup([node('t', 'urn:lh:node:text', { body: '' }, 0)]);
    await screen.findByText('Click to write…');
  });
});

describe('block menu and delete', () => {
  it('right click offers the allowed children by label and adds the chosen one at the end', async () => {
    const { calls } = setup([node('t', 'urn:lh:node:text', { body: '' }, 0)]);
    const text = await screen.findByText('Click to write…');
    fireEvent.contextMenu(text);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Add' }));
    const sub = screen.getByRole('menu', { name: 'Add' });
    expect(within(sub).getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['Text', 'Heading', 'Checklist Item', 'Y/N']);
    fireEvent.click(within(sub).getByRole('menuitem', { name: 'Checklist Item' }));
    await waitFor(() => expect(calls('Create')).toHaveLength(1));
    expect(calls('Create')[0]![0]).toMatchObject({ type: 'urn:lh:node:checklist', parentId: 't', position: -1 });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('opens from the keyboard and deletes an empty block at once, a written one only when confirmed', async () => {
    const { calls } = setup([
      node('e', 'urn:lh:node:heading', { level: 2, text: '' }, 0),
      node('w', 'urn:lh:node:heading', { level: 2, text: 'Keep me' }, 1),
    ]);
    const empty = await screen.findByRole('button', { name: 'Heading…' });
    fireEvent.keyDown(empty, { key: 'F10', shiftKey: true });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    await waitFor(() => expect(calls('Delete')).toEqual([['page', 'wiki', 'e']]));

    fireEvent.keyDown(screen.getByRole('button', { name: 'Keep me' }), { key: 'ContextMenu' });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    const dialog = screen.getByRole('alertdialog');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(calls('Delete')).toHaveLength(1);
    fireEvent.contextMenu(screen.getByRole('button', { name: 'Keep me' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(calls('Delete')).toEqual([['page', 'wiki', 'e'], ['page', 'wiki', 'w']]));
    await waitFor(() => expect(screen.queryByText('Keep me')).toBeNull());
  });
});
