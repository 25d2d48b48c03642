// A page with one rich-text editor and nothing else, for the browser tests of the editor itself
// (paste, timing). The back end is a fake in the page: record lists are empty, previews never
// answer, saves are recorded on window.__harness.
import { QueryClientProvider } from '@tanstack/react-query';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { ApiProvider } from '../../src/api/ApiProvider';
import type { Bridge } from '../../src/api/bridge';
import { createQueryClient } from '../../src/cache/queryClient';
import { EditorSurroundingsProvider, type ContentGroupActions } from '../../src/editor/context';
import { RichTextEditor } from '../../src/editor/RichTextEditor';
import { NavigationProvider } from '../../src/nav/NavigationProvider';
import { createNavStore } from '../../src/nav/store';
import type { RttElement } from '../../src/editor/schema';
import '../../src/index.css';

interface Harness {
  saves: RttElement[][];
  addedBlocks: number;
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

// One of every kind of block and a few chips, to look at.
function sampleDocument(): RttElement[] {
  const t = (text: string, marks?: string[]): RttElement =>
    marks ? { type: R('text'), text, marks: marks.map((type) => ({ type })) } : { type: R('text'), text };
  const p = (...children: RttElement[]): RttElement => ({ type: R('paragraph'), attrs: { textAlign: null }, children });
  const li = (text: string): RttElement => ({ type: R('list-item'), children: [p(t(text))] });
  return [
    { type: R('heading'), attrs: { level: 1, textAlign: null }, children: [t('Release plan')] },
    p(t('Plain, '), t('bold', ['bold']), t(', '), t('italic', ['italic']), t(', '), t('underlined', ['underline']), t(', '), t('struck', ['strike']), t(' and '), t('inline code', ['code']), t('.')),
    { type: R('heading'), attrs: { level: 2, textAlign: null }, children: [t('Owners')] },
    p(t('Ask '), { type: R('actor-mention'), attrs: { id: 'a1', name: 'Ada', lastName: 'Lovelace' } }, t(' about '), { type: R('task-mention'), attrs: { id: 't1', title: 'Write the report' } }, t(', see '), { type: R('link-chip'), attrs: { url: 'https://example.org/docs' } }, t('.')),
    { type: R('bullet-list'), children: [li('First point'), li('Second point')] },
    { type: R('ordered-list'), attrs: { start: 1 }, children: [li('Step one'), li('Step two')] },
    { type: R('heading'), attrs: { level: 3, textAlign: 'center' }, children: [t('Notes')] },
    { type: R('blockquote'), children: [p(t('A quoted remark that runs long enough to wrap onto a second line in the editor column, to see the bar.'))] },
    { type: R('code-block'), attrs: { language: 'sh' }, children: [t('cmake --build build\nctest --output-on-failure')] },
    { type: R('horizontal-rule') },
    p(t('The end.')),
  ];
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

const docParam = params.get('doc');
const nodes = docParam === 'big' ? bigDocument() : docParam === 'sample' ? sampleDocument() : undefined;
const harness: Harness = { saves: [], addedBlocks: 0, renderStart: performance.now() };
// With "?actions=1" the editor stands in a block tree: its add-block keys count here.
const actions: ContentGroupActions | undefined =
  params.get('actions') === '1'
    ? {
        groupId: 'group-1',
        blockId: 'block-1',
        addBlockAfter: () => (harness.addedBlocks += 1),
        setBlockVariant: () => {},
      }
    : undefined;
window.__harness = harness;

// Marks the first frame painted with the whole document in it.
function watchFirstPaint() {
  const done = () => {
    const view = document.querySelector('.ProseMirror');
    const wanted = nodes?.length ?? 1;
    if (!view || view.children.length < wanted) {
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
                actions={actions}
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
