// A page with one rich-text editor and nothing else, for the browser tests of the editor itself
// (paste, timing). The back end is a fake in the page: record lists are empty, previews never
// answer, saves are recorded on window.__harness.
import { QueryClientProvider } from '@tanstack/react-query';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { ApiProvider } from '../../src/api/ApiProvider';
import type { Bridge } from '../../src/api/bridge';
import { createQueryClient } from '../../src/cache/queryClient';
import { EditorSurroundingsProvider } from '../../src/editor/context';
import { RichTextEditor } from '../../src/editor/RichTextEditor';
import { NavigationProvider } from '../../src/nav/NavigationProvider';
import { createNavStore } from '../../src/nav/store';
import type { RttElement } from '../../src/editor/schema';
import '../../src/index.css';

interface Harness {
  saves: RttElement[][];
  // performance.now() when rendering started and when the full document was first painted.
  renderStart: number;
  firstPaint?: number;
}
declare global {
  interface Window {
    __harness: Harness;
  }
}

const R = (suffix: string) => `urn:lh:node:rtt:${suffix}`;
const params = new URLSearchParams(window.location.search);

// 2,000 paragraphs, every tenth with a chip (mentions of each kind and link chips in turn).
function bigDocument(): RttElement[] {
  const chips: RttElement[] = [
    { type: R('task-mention'), attrs: { id: 'task-1', title: 'Write the report' } },
    { type: R('wiki-mention'), attrs: { id: 'page-1', title: 'Runbook' } },
    { type: R('actor-mention'), attrs: { id: 'actor-1', name: 'Ada', lastName: 'Lovelace' } },
    { type: R('meeting-mention'), attrs: { id: 'meeting-1', title: 'Weekly' } },
    { type: R('link-chip'), attrs: { url: 'https://example.org/docs/start' } },
  ];
  return Array.from({ length: 2000 }, (_, i) => {
    const children: RttElement[] = [
      { type: R('text'), text: `Paragraph ${i + 1}: the quick brown fox jumps over the lazy dog. ` },
    ];
    if (i % 10 === 0 && params.get('chips') !== '0') {
      children.push(chips[(i / 10) % chips.length] as RttElement, { type: R('text'), text: ' after the chip.' });
    }
    return { type: R('paragraph'), attrs: { textAlign: null }, children };
  });
}

const bridge: Bridge = {
  kind: 'browser',
  call: (_object, method) => {
    if (method === 'FetchPreview') return new Promise(() => {});
    if (method.startsWith('List')) return Promise.resolve([]);
    return Promise.resolve(null);
  },
  on: () => () => {},
  reloadPage: () => {},
};

const nodes = params.get('doc') === 'big' ? bigDocument() : undefined;
const harness: Harness = { saves: [], renderStart: performance.now() };
window.__harness = harness;

// Marks the first frame painted with the whole document in it.
function watchFirstPaint() {
  const done = () => {
    const view = document.querySelector('.ProseMirror');
    const wanted = nodes?.length ?? 1;
    if (!view || view.querySelectorAll(':scope > p').length < wanted) {
      requestAnimationFrame(done);
      return;
    }
    // The frame after this callback is the one painted with the document.
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (harness.firstPaint = performance.now());
      channel.port2.postMessage(null);
    });
  };
  requestAnimationFrame(done);
}

const root = document.getElementById('root');
if (root) {
  harness.renderStart = performance.now();
  createRoot(root).render(
    <StrictMode>
      <ApiProvider bridge={bridge}>
        <QueryClientProvider client={createQueryClient()}>
          {/* Mention chips open their record through the navigation, as in the app. */}
          <NavigationProvider store={createNavStore(undefined)}>
          <EditorSurroundingsProvider value={{ contextType: 'wiki', contextId: 'page-1', projectIds: ['p1'] }}>
            <main className="mx-auto max-w-3xl p-8">
              <RichTextEditor
                nodes={nodes}
                onSave={async (saved) => {
                  harness.saves.push(saved);
                }}
                className="rounded-md border border-neutral-800 bg-neutral-900 p-4"
              />
              <button type="button" className="mt-4 text-neutral-400">
                Elsewhere
              </button>
            </main>
          </EditorSurroundingsProvider>
          </NavigationProvider>
        </QueryClientProvider>
      </ApiProvider>
    </StrictMode>,
  );
  watchFirstPaint();
}
