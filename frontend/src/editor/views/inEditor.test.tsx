// The chips inside a real editor: node selection draws the ring, Enter on a selected chip acts
// like a click, and a preview stores its answer through the editor's own transaction.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { Node } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { EditorContent, ReactNodeViewRenderer, useEditor, type Editor } from '@tiptap/react';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { ApiProvider } from '../../api/ApiProvider';
import { createFakeBridge } from '../../api/fakeBridge';
import { NavigationProvider } from '../../nav/NavigationProvider';
import { createNavStore } from '../../nav/store';
import { EditorSurroundingsProvider } from '../context';
import { ATOM_DEFAULTS } from '../schema';
import { LinkPreviewView } from './LinkPreviewCard';
import { MentionChipView } from './MentionChip';

afterEach(cleanup);

function atom(name: 'taskMention' | 'linkPreviewMention', view: typeof MentionChipView) {
  return Node.create({
    name,
    group: 'inline',
    inline: true,
    atom: true,
    selectable: true,
    addAttributes: () =>
      Object.fromEntries(Object.entries(ATOM_DEFAULTS[name]).map(([k, v]) => [k, { default: v }])),
    parseHTML: () => [{ tag: `span[data-${name}]` }],
    renderHTML: () => ['span', { [`data-${name}`]: '' }],
    addNodeView: () => ReactNodeViewRenderer(view),
  });
}

function drawEditor(content: object, handlers: Record<string, (...a: unknown[]) => unknown>) {
  const bridge = createFakeBridge(handlers);
  const nav = createNavStore(undefined);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const box: { editor: Editor | null } = { editor: null };
  function Host() {
    const editor = useEditor({
      extensions: [StarterKit.configure({ link: false }), atom('taskMention', MentionChipView), atom('linkPreviewMention', LinkPreviewView)],
      content,
    });
    box.editor = editor;
    return <EditorContent editor={editor} />;
  }
  render(
    <ApiProvider bridge={bridge}>
      <QueryClientProvider client={client}>
        <NavigationProvider store={nav}>
          <EditorSurroundingsProvider value={{ contextType: 'wiki', contextId: 'w', projectIds: ['p1'] }}>
            <Host />
          </EditorSurroundingsProvider>
        </NavigationProvider>
      </QueryClientProvider>
    </ApiProvider>,
  );
  return { nav, bridge, box };
}

describe('chips in the editor', () => {
  it('mark the selected chip and open it with Enter instead of splitting the line', async () => {
    const { nav, box } = drawEditor(
      {
        type: 'doc',
        content: [{ type: 'paragraph', content: [{ type: 'text', text: 'see ' }, { type: 'taskMention', attrs: { id: 'k1', title: 'x' } }] }],
      },
      { 'TaskAPI.ListAll': () => [{ id: 'k1', projectIds: ['p1'], title: 'Write report' }] },
    );
    const chip = await screen.findByText('Write report');
    const wrapper = chip.closest('[data-node-view-wrapper]') as HTMLElement;
    expect(wrapper.hasAttribute('data-selected')).toBe(false);
    act(() => {
      box.editor!.commands.setNodeSelection(5);
    });
    await waitFor(() => expect(wrapper.hasAttribute('data-selected')).toBe(true));
    act(() => {
      box.editor!.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    });
    expect(nav.getState()).toMatchObject({ selectedSection: 'tasks', selectedTaskId: 'k1' });
    expect(box.editor!.state.doc.childCount).toBe(1);
  });

  it('store a fetched preview in the document', async () => {
    const url = 'https://acme.atlassian.net/browse/OPS-1';
    const { box } = drawEditor(
      {
        type: 'doc',
        content: [{ type: 'paragraph', content: [{ type: 'linkPreviewMention', attrs: { ...ATOM_DEFAULTS.linkPreviewMention, url } }] }],
      },
      { 'AtlassianAPI.FetchPreview': () => ({ type: 'jira', title: 'OPS-1: Crash', subtitle: 'OPS', status: 'Done', url }) },
    );
    await screen.findByText('OPS-1: Crash');
    const stored = box.editor!.state.doc.firstChild?.firstChild?.attrs;
    expect(stored).toMatchObject({ url, previewType: 'jira', title: 'OPS-1: Crash', status: 'Done', loaded: true, error: '' });
  });
});
