// Chips of long documents: their label until they come near, then their view; selection and the
// saved document are the same either way.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createRef, type ReactNode } from 'react';

import { ApiProvider } from '../../api/ApiProvider';
import { createFakeBridge } from '../../api/fakeBridge';
import { NavigationProvider } from '../../nav/NavigationProvider';
import { createNavStore } from '../../nav/store';

import { RichTextEditor, type RichTextEditorHandle } from '../RichTextEditor';
import type { RttElement } from '../schema';
import { LAZY_FROM_BLOCKS } from './lazyView';

const R = (s: string) => `urn:lh:node:rtt:${s}`;
const chip: RttElement = { type: R('wiki-mention'), attrs: { id: 'w1', title: 'Runbook' } };

// Stands in for the browser's observer: the test says when an element comes near.
let near: (el: Element) => void = () => {};
class FakeObserver {
  private readonly watched = new Set<Element>();
  constructor(private readonly callback: IntersectionObserverCallback) {
    near = (el) => {
      if (this.watched.has(el)) {
        this.callback([{ target: el, isIntersecting: true } as IntersectionObserverEntry], this as never);
      }
    };
  }
  observe(el: Element) {
    this.watched.add(el);
  }
  unobserve(el: Element) {
    this.watched.delete(el);
  }
  disconnect() {}
}

beforeEach(() => vi.stubGlobal('IntersectionObserver', FakeObserver));
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function doc(blocks: number): RttElement[] {
  return Array.from({ length: blocks }, (_, i) => ({
    type: R('paragraph'),
    attrs: { textAlign: null },
    children: i === 0 ? [{ type: R('text'), text: 'see ' }, chip] : [{ type: R('text'), text: `p${i}` }],
  }));
}

// The chips' views read records through the API, the cache and navigation.
function withData(children: ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return (
    <ApiProvider bridge={createFakeBridge({ 'WikiAPI.ListByProject': () => [] })}>
      <QueryClientProvider client={client}>
        <NavigationProvider store={createNavStore(undefined)}>{children}</NavigationProvider>
      </QueryClientProvider>
    </ApiProvider>
  );
}

describe('chips of long documents', () => {
  it('show their label until near, keep a selection across mounting, and save unchanged', async () => {
    const onSave = vi.fn(async (_n: RttElement[]) => {});
    const handle = createRef<RichTextEditorHandle>();
    render(withData(<RichTextEditor nodes={doc(LAZY_FROM_BLOCKS)} onSave={onSave} handleRef={handle} />));
    const pending = document.querySelector('.lh-atom-pending') as HTMLElement;
    expect(pending.textContent).toBe('Runbook');

    // Select the chip (position 5: after "see ") before its view exists.
    const editor = (document.querySelector('.ProseMirror') as unknown as { editor: import('@tiptap/core').Editor }).editor;
    act(() => {
      editor.commands.setNodeSelection(5);
    });
    expect(pending.classList.contains('ProseMirror-selectednode')).toBe(true);

    act(() => near(pending));
    expect(document.querySelector('.lh-atom-pending')).toBeNull();
    // The chip's own view is inside now, and it carries the selection.
    expect(pending.querySelector('.ProseMirror-selectednode')).not.toBeNull();

    await act(async () => handle.current?.save());
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(onSave.mock.calls.at(-1)?.[0]).toEqual(doc(LAZY_FROM_BLOCKS));
  });

  it('draws at once in a short document', () => {
    render(withData(<RichTextEditor nodes={doc(3)} onSave={async () => {}} />));
    expect(document.querySelector('.lh-atom-pending')).toBeNull();
  });
});
