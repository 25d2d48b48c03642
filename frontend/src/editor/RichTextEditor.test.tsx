// The editor's save contract on the real editor (jsdom): when it saves, what it keeps while a
// save is outstanding or failed, and when it takes a document changed elsewhere.
import { act, cleanup, render } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { RichTextEditor, type RichTextEditorHandle } from './RichTextEditor';
import type { RttElement } from './schema';

const P = 'urn:lh:node:rtt:paragraph';
const T = 'urn:lh:node:rtt:text';

function para(text: string): RttElement {
  return { type: P, attrs: { textAlign: null }, children: [{ type: T, text }] };
}

function proseMirror(): HTMLElement {
  return document.querySelector('.ProseMirror') as HTMLElement;
}

// Types at the end of the document as the editor's input handling would.
function typeText(text: string) {
  const editorView = editorOf();
  act(() => {
    const end = editorView.state.doc.content.size - 1;
    editorView.dispatch(editorView.state.tr.insertText(text, end));
  });
}

interface MinimalView {
  state: { doc: { content: { size: number } }; tr: { insertText(t: string, at: number): unknown } };
  dispatch(tr: unknown): void;
}
let currentView: MinimalView | undefined;
function editorOf(): MinimalView {
  if (!currentView) throw new Error('no editor');
  return currentView;
}

function setup(nodes: RttElement[] | undefined, onSave: (n: RttElement[]) => Promise<void>) {
  const handle = createRef<RichTextEditorHandle>();
  const view = render(<RichTextEditor nodes={nodes} onSave={onSave} handleRef={handle} />);
  // The editor instance is reachable from its DOM node (TipTap sets `editor` on it).
  const dom = proseMirror() as unknown as { editor: { view: MinimalView } };
  currentView = dom.editor.view;
  return { handle, ...view };
}

// The text of the document the nth save sent, paragraphs joined by "|".
function savedText(onSave: { mock: { calls: RttElement[][][] } }, n: number): string {
  const saved = onSave.mock.calls[n]?.[0] ?? [];
  return saved.map((p) => (p.children ?? []).map((c) => c.text ?? '').join('')).join('|');
}

// jsdom lays nothing out; ProseMirror asks for rectangles when it scrolls the selection into view.
const noRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
const noRect = () => new DOMRect(0, 0, 0, 0);
for (const proto of [Range.prototype, Element.prototype]) {
  proto.getClientRects ??= noRects;
  proto.getBoundingClientRect ??= noRect;
}

// Time moves only when a test says so: real time passing under load must not fire the idle save.
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('RichTextEditor saving', () => {
  it('saves on blur even without changes, and an empty document as one paragraph', async () => {
    const onSave = vi.fn(async (_nodes: RttElement[]) => {});
    setup(undefined, onSave);
    act(() => {
      proseMirror().focus();
    });
    act(() => {
      proseMirror().blur();
    });
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(onSave.mock.calls[0]).toEqual([[{ type: P, attrs: { textAlign: null } }]]);
  });

  it('saves after an idle second only when the document changed, and at teardown', async () => {
    const onSave = vi.fn(async (_nodes: RttElement[]) => {});
    const { unmount } = setup([para('a')], onSave);
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
    expect(onSave).not.toHaveBeenCalled();

    typeText('b');
    await act(async () => {
      vi.advanceTimersByTime(500);
    });
    expect(onSave).not.toHaveBeenCalled();
    typeText('c');
    await act(async () => {
      vi.advanceTimersByTime(999);
    });
    expect(onSave).not.toHaveBeenCalled();
    await act(async () => {
      vi.advanceTimersByTime(2);
    });
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(savedText(onSave, 0)).toBe('abc');

    // Saved and unchanged: nothing at teardown.
    unmount();
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it('sends a changed document at teardown and before the window unloads', async () => {
    const onSave = vi.fn(async (_nodes: RttElement[]) => {});
    const { unmount } = setup([para('a')], onSave);
    typeText('b');
    act(() => {
      window.dispatchEvent(new Event('pagehide'));
    });
    expect(onSave).toHaveBeenCalledTimes(1);
    await act(async () => {});
    typeText('c');
    unmount();
    expect(onSave).toHaveBeenCalledTimes(2);
    expect(savedText(onSave, 1)).toBe('abc');
  });

  it('keeps its text after a failed save, refuses a reloaded tree, and retries on request', async () => {
    let fail = true;
    const onSave = vi.fn(async (_nodes: RttElement[]) => {
      if (fail) throw new Error('disk full');
    });
    const { rerender, handle } = setup([para('a')], onSave);
    typeText('b');
    await act(async () => {
      vi.advanceTimersByTime(1100);
    });
    expect(onSave).toHaveBeenCalledTimes(1);

    // The tree is read again (with another block's change in it): the editor keeps "ab".
    rerender(<RichTextEditor nodes={[para('a'), para('x')]} onSave={onSave} handleRef={handle} />);
    await act(async () => {});
    expect(proseMirror().textContent).toBe('ab');

    fail = false;
    await act(async () => {
      handle.current?.save();
    });
    expect(onSave).toHaveBeenCalledTimes(2);
    expect(savedText(onSave, 1)).toBe('ab');
    // Saved now: nothing left to send at the next idle pause.
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
    expect(onSave).toHaveBeenCalledTimes(2);
  });

  it('ignores a new document while a save is outstanding, adopts one made elsewhere otherwise', async () => {
    let answer: () => void = () => {};
    const onSave = vi.fn((_nodes: RttElement[]) => new Promise<void>((resolve) => (answer = resolve)));
    const { rerender } = setup([para('a')], onSave);
    typeText('b');
    await act(async () => {
      vi.advanceTimersByTime(1100);
    });
    rerender(<RichTextEditor nodes={[para('other')]} onSave={onSave} />);
    await act(async () => {});
    expect(proseMirror().textContent).toBe('ab');

    await act(async () => {
      answer();
    });
    rerender(<RichTextEditor nodes={[para('from elsewhere')]} onSave={onSave} />);
    await act(async () => {});
    expect(proseMirror().textContent).toBe('from elsewhere');
    // Taking a document from outside is not an edit: no save follows.
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it('ignores a new document while focused', async () => {
    const onSave = vi.fn(async (_nodes: RttElement[]) => {});
    const { rerender } = setup([para('mine')], onSave);
    act(() => {
      proseMirror().focus();
    });
    rerender(<RichTextEditor nodes={[para('theirs')]} onSave={onSave} />);
    await act(async () => {});
    expect(proseMirror().textContent).toBe('mine');
  });

  it.each<[string, RttElement[], RegExp]>([
    ['an unknown element', [{ type: 'urn:lh:node:rtt:gadget' }], /urn:lh:node:rtt:gadget/],
    [
      'an unknown mark',
      [{ type: P, children: [{ type: T, text: 'x', marks: [{ type: 'link', attrs: { href: 'h' } }] }] }],
      /link/,
    ],
  ])('throws %s to the error boundary instead of opening an empty document', (_, nodes, message) => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<RichTextEditor nodes={nodes} onSave={async () => {}} />)).toThrow(message);
    spy.mockRestore();
  });
});
