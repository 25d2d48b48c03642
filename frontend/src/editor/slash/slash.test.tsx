// The menu in a real editor: what opens it, which keys it takes from the editor, and what the
// commands put into the document and ask of the back end.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { Node as TiptapNode, Extension, type JSONContent } from '@tiptap/core';
import { EditorContent, useEditor, type Editor } from '@tiptap/react';
import StarterKit from '@tiptap/starter-kit';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { ApiProvider } from '../../api/ApiProvider';
import { createFakeBridge, type FakeBridge, type FakeHandler } from '../../api/fakeBridge';
import { EditorSurroundingsProvider, type ContentGroupActions, type EditorSurroundings } from '../context';
import { ATOM_DEFAULTS } from '../schema';
import { COMMANDS } from './commands';
import { slashKey } from './slashPlugin';
import { useSlash } from './useSlash';

afterEach(cleanup);

// jsdom has no layout: text ranges report no boxes (the editor scrolls the cursor into view).
beforeAll(() => {
  const none = () => ({ x: 0, y: 0, left: 0, top: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON: () => ({}) });
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= none;
});

// Stand-ins for the editor's inline atoms: only their names and attributes matter here.
const atoms = (['meetingMention', 'topicMention', 'reminderMention', 'attachmentEmbed'] as const).map((name) =>
  TiptapNode.create({
    name,
    group: 'inline',
    inline: true,
    atom: true,
    addAttributes: () =>
      Object.fromEntries(Object.entries(ATOM_DEFAULTS[name]).map(([k, v]) => [k, { default: v }])),
    renderHTML: () => ['span', { 'data-atom': name }],
  }),
);

function Harness({
  actions,
  onEditor,
}: {
  actions?: ContentGroupActions;
  onEditor(e: Editor): void;
}) {
  const slash = useSlash(actions);
  // The editor's own add-block keys, below the menu's.
  const addBlockKeys = Extension.create({
    name: 'addBlockKeys',
    addKeyboardShortcuts: () => ({
      'Shift-Enter': () => (actions?.addBlockAfter(), true),
      'Mod-Enter': () => (actions?.addBlockAfter(), true),
    }),
  });
  const editor = useEditor({
    extensions: [StarterKit.configure({ link: false }), ...atoms, addBlockKeys, ...slash.extensions],
    content: '<p></p>',
  });
  if (editor) onEditor(editor);
  return (
    <>
      <EditorContent editor={editor} />
      {slash.overlay(editor)}
    </>
  );
}

interface Setup {
  bridge: FakeBridge;
  editor: Editor;
  actions: ContentGroupActions & { addBlockAfter: ReturnType<typeof vi.fn>; setBlockVariant: ReturnType<typeof vi.fn> };
}

async function setup(
  handlers: Record<string, FakeHandler> = {},
  surroundings: EditorSurroundings = { contextType: 'meeting', contextId: 'm0', projectIds: ['p1'] },
): Promise<Setup> {
  const bridge = createFakeBridge({
    'ProjectAPI.List': () => [
      { id: 'p1', name: 'Apollo' },
      { id: 'p2', name: 'Gemini' },
    ],
    'MeetingAPI.ListByProject': () => [
      { id: 'm1', projectId: 'p1', title: 'Kickoff', date: '2026-01-05T00:00:00Z' },
      { id: 'm2', projectId: 'p1', title: 'Retro', date: '2026-02-05T00:00:00Z' },
    ],
    ...handlers,
  });
  const actions = { groupId: 'g1', blockId: 'b1', addBlockAfter: vi.fn(), setBlockVariant: vi.fn() };
  let editor: Editor | null = null;
  render(
    <ApiProvider bridge={bridge}>
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <EditorSurroundingsProvider value={surroundings}>
          <Harness actions={actions} onEditor={(e) => (editor = e)} />
        </EditorSurroundingsProvider>
      </QueryClientProvider>
    </ApiProvider>,
  );
  await waitFor(() => expect(editor).not.toBeNull());
  act(() => {
    editor!.view.dom.focus();
  });
  return { bridge, editor: editor!, actions };
}

function type(editor: Editor, text: string) {
  act(() => {
    editor.commands.insertContent(text);
  });
}

function press(editor: Editor, key: string, mods: KeyboardEventInit = {}) {
  act(() => {
    fireEvent.keyDown(editor.view.dom, { key, ...mods });
  });
}

// The command names the menu shows (each row is its name followed by its description).
const menuNames = () =>
  screen.getAllByRole('option').map((o) => COMMANDS.find((c) => o.textContent === c.name + c.description)?.name);
const isOpen = (editor: Editor) => slashKey.getState(editor.state)?.match != null;
const atomsOf = (editor: Editor) =>
  (editor.getJSON().content ?? []).flatMap((b: JSONContent) => b.content ?? []).filter((n) => n.type !== 'text');

describe('opening and closing', () => {
  it.each<[string, string, boolean]>([
    ['a "/" on an empty line', '/', true],
    ['a command being typed', '/mee', true],
    ['after a word and a space', 'see /pa', true],
    ['inside a word ("and/or")', 'and/', false],
    ['a space after the command', '/meeting ', false],
  ])('%s', async (_name, text, open) => {
    const { editor } = await setup();
    type(editor, text);
    expect(isOpen(editor)).toBe(open);
  });

  it('closes when the cursor moves before the "/" and on Escape, which holds while typing on', async () => {
    const { editor } = await setup();
    type(editor, 'x /me');
    act(() => {
      editor.commands.setTextSelection(2);
    });
    expect(isOpen(editor)).toBe(false);
    act(() => {
      editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    });
    expect(isOpen(editor)).toBe(true);
    press(editor, 'Escape');
    expect(isOpen(editor)).toBe(false);
    type(editor, 'e');
    expect(isOpen(editor)).toBe(false);
    // A new "/" is a new menu.
    type(editor, ' /');
    expect(isOpen(editor)).toBe(true);
  });
});

describe('keys while the menu is open', () => {
  it('takes Enter and Shift/Ctrl+Enter from the editor; closed, they add a block again', async () => {
    const { editor, actions } = await setup();
    type(editor, '/zzz');
    expect(screen.getByText('No commands match')).toBeTruthy();
    press(editor, 'Enter', { shiftKey: true });
    press(editor, 'Enter', { ctrlKey: true });
    press(editor, 'Enter');
    expect(actions.addBlockAfter).not.toHaveBeenCalled();
    expect(editor.getText()).toBe('/zzz');
    press(editor, 'Escape');
    press(editor, 'Enter', { shiftKey: true });
    expect(actions.addBlockAfter).toHaveBeenCalledTimes(1);
  });

  it('arrows move the highlight and Enter runs it: "Code" makes the line a code block', async () => {
    const { editor } = await setup();
    type(editor, '/');
    const selected = () => screen.getByRole('option', { selected: true }).textContent;
    expect(selected()).toContain('Meeting');
    press(editor, 'ArrowUp');
    expect(selected()).toContain('Code');
    expect(editor.view.dom.getAttribute('aria-activedescendant')).toBe(
      screen.getByRole('option', { selected: true }).id,
    );
    press(editor, 'Enter');
    expect(editor.state.doc.firstChild?.type.name).toBe('codeBlock');
    expect(editor.state.doc.firstChild?.textContent).toBe('');
  });
});

describe('commands', () => {
  it('Panel is offered only in an empty document and sets the block variant', async () => {
    const { editor, actions } = await setup();
    type(editor, 'text /pan');
    expect(screen.queryByRole('option', { name: /Panel/ })).toBeNull();
    act(() => {
      editor.commands.setContent('<p></p>');
    });
    type(editor, '/pan');
    press(editor, 'Enter');
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['Warning', 'Error', 'Success']);
    press(editor, 'ArrowDown');
    press(editor, 'Enter');
    expect(actions.setBlockVariant).toHaveBeenCalledWith('error');
    expect(editor.getText()).toBe('');
  });

  it('a meeting search replaces the command with the chosen mention', async () => {
    const { editor } = await setup();
    type(editor, 'see /meet');
    press(editor, 'Enter');
    const field = await screen.findByPlaceholderText('Search meetings…');
    fireEvent.change(field, { target: { value: 'ret' } });
    await screen.findByRole('option', { name: /Retro/ });
    // Enter belongs to the search field: it chooses, and the editor gets no new line.
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(atomsOf(editor)).toEqual([{ type: 'meetingMention', attrs: { id: 'm2', title: 'Retro' } }]);
    expect(editor.getText()).toBe('see  ');
  });

  it('"Create new meeting" makes "New Meeting" dated today and inserts it', async () => {
    const created = { id: 'm9', projectId: 'p1', title: 'New Meeting', date: '2026-12-15T00:00:00Z' };
    const { editor, bridge } = await setup({ 'MeetingAPI.Create': () => created });
    type(editor, '/meeting');
    press(editor, 'Enter');
    fireEvent.click(await screen.findByRole('option', { name: 'Create new meeting' }));
    await waitFor(() => expect(atomsOf(editor)).toHaveLength(1));
    const call = bridge.calls.find((c) => c.method === 'Create');
    expect(call?.args.slice(0, 2)).toEqual(['p1', 'New Meeting']);
    expect(call?.args[2]).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(atomsOf(editor)[0]).toEqual({ type: 'meetingMention', attrs: { id: 'm9', title: 'New Meeting' } });
  });

  it.each<[string, unknown[], number]>([
    ['links a wiki page to the mentioned topic', [], 1],
    ['adds no second link', [{ id: 'l1', topicId: 'tp1', resourceId: 'w1', resourceType: 'wiki', resourceTitle: 'x' }], 0],
  ])('topic mention in a wiki page %s', async (_name, links, addCalls) => {
    const topic = { id: 'tp1', projectId: 'p1', name: 'Fuel', description: '', state: 'open', resolution: '' };
    const { editor, bridge } = await setup(
      {
        'TopicAPI.ListByProject': () => [topic],
        'TopicAPI.GetByID': () => ({ ...topic, links }),
        'TopicAPI.AddLink': (...a) => ({ id: 'l2', topicId: a[0], resourceId: a[1], resourceType: a[2], resourceTitle: a[3] }),
      },
      { contextType: 'wiki', contextId: 'w1', projectIds: ['p1'], pageTitle: 'Launch plan' },
    );
    type(editor, '/topic');
    press(editor, 'Enter');
    fireEvent.click(await screen.findByRole('option', { name: 'Fuel' }));
    expect(atomsOf(editor)).toEqual([{ type: 'topicMention', attrs: { id: 'tp1', name: 'Fuel' } }]);
    await waitFor(() => expect(bridge.calls.some((c) => c.method === 'GetByID')).toBe(true));
    await act(async () => {});
    const adds = bridge.calls.filter((c) => c.method === 'AddLink');
    expect(adds).toHaveLength(addCalls);
    if (addCalls) expect(adds[0]?.args).toEqual(['tp1', 'w1', 'wiki', 'Launch plan']);
  });

  it('in a task of two projects, searches wait for "Project" and then use the chosen one', async () => {
    const { editor, bridge } = await setup(
      { 'MeetingAPI.ListByProject': (pid) => [{ id: `m-${String(pid)}`, projectId: pid, title: `Notes of ${String(pid)}`, date: '' }] },
      { contextType: 'task', contextId: 't1', projectIds: ['p1', 'p2'] },
    );
    type(editor, '/');
    expect(menuNames()).toEqual(['Task', 'Panel', 'Code', 'Project']);
    type(editor, 'proj');
    press(editor, 'Enter');
    fireEvent.click(await screen.findByRole('option', { name: 'Gemini' }));
    await waitFor(() => expect(screen.getByRole('option', { name: /Meeting/ })).toBeTruthy());
    expect(editor.getText()).toBe('/');
    type(editor, 'meet');
    press(editor, 'Enter');
    fireEvent.click(await screen.findByRole('option', { name: 'Notes of p2' }));
    expect(bridge.calls.filter((c) => c.method === 'ListByProject').map((c) => c.args[0])).toEqual(['p2']);
  });

  it.each<[string, unknown, number]>([
    ['a chosen file becomes an embed', { id: 'a1', projectId: 'p1', filename: 'plan.pdf', mimeType: 'application/pdf' }, 1],
    ['a cancelled choice inserts nothing', null, 0],
  ])('File: %s', async (_name, answer, embeds) => {
    const { editor, bridge } = await setup({ 'AttachmentAPI.PickAndUpload': () => answer });
    type(editor, '/file');
    press(editor, 'Enter');
    await waitFor(() => expect(bridge.calls.some((c) => c.method === 'PickAndUpload')).toBe(true));
    await act(async () => {});
    expect(bridge.calls.find((c) => c.method === 'PickAndUpload')?.args).toEqual(['p1']);
    expect(atomsOf(editor)).toHaveLength(embeds);
    // The command text is replaced by the embed, or left as typed.
    expect(editor.state.doc.firstChild?.textContent).toBe(embeds ? ' ' : '/file');
    if (embeds) {
      expect(atomsOf(editor)[0]?.attrs).toEqual({
        attachmentId: 'a1',
        projectId: 'p1',
        filename: 'plan.pdf',
        mimeType: 'application/pdf',
      });
    }
  });
});
