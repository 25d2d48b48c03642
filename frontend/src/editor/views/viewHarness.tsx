// Test support: draws a node view outside an editor, the way the editor would, with the providers
// a view reads (API over a fake bridge, cache, navigation, surroundings). updateAttributes merges
// into the drawn node's attributes as the editor's transaction would.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import type { NodeViewProps } from '@tiptap/react';
import { render } from '@testing-library/react';
import { StrictMode, useState, type ComponentType } from 'react';

import { ApiProvider } from '../../api/ApiProvider';
import { createFakeBridge, type FakeHandler } from '../../api/fakeBridge';
import { NavigationProvider } from '../../nav/NavigationProvider';
import { createNavStore } from '../../nav/store';
import { EditorSurroundingsProvider, type EditorSurroundings } from '../context';

export interface DrawnNode {
  name: string;
  attrs: Record<string, unknown>;
}

export function drawViews(
  View: ComponentType<NodeViewProps>,
  nodes: DrawnNode[],
  options: {
    handlers?: Record<string, FakeHandler>;
    surroundings?: EditorSurroundings | null;
    strict?: boolean;
    kind?: 'browser' | 'desktop';
  } = {},
) {
  const bridge = createFakeBridge(options.handlers ?? {});
  if (options.kind === 'desktop') Object.assign(bridge, { kind: 'desktop' });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const nav = createNavStore(undefined);
  const attrLog: Record<string, unknown>[][] = nodes.map(() => []);

  function One({ index }: { index: number }) {
    const [attrs, setAttrs] = useState(nodes[index]!.attrs);
    const props = {
      node: { type: { name: nodes[index]!.name }, attrs },
      selected: false,
      editor: null,
      getPos: () => 0,
      updateAttributes: (patch: Record<string, unknown>) => {
        attrLog[index]!.push(patch);
        setAttrs((a) => ({ ...a, ...patch }));
      },
    } as unknown as NodeViewProps;
    return <View {...props} />;
  }

  const surroundings =
    options.surroundings === undefined
      ? { contextType: 'wiki' as const, contextId: 'w0', projectIds: ['p1'] }
      : options.surroundings;
  const tree = (
    <ApiProvider bridge={bridge}>
      <QueryClientProvider client={client}>
        <NavigationProvider store={nav}>
          {nodes.map((_, i) =>
            surroundings ? (
              <EditorSurroundingsProvider key={i} value={surroundings}>
                <p data-testid={`doc-${i}`}>
                  <One index={i} />
                </p>
              </EditorSurroundingsProvider>
            ) : (
              <p key={i} data-testid={`doc-${i}`}>
                <One index={i} />
              </p>
            ),
          )}
        </NavigationProvider>
      </QueryClientProvider>
    </ApiProvider>
  );
  const result = render(options.strict ? <StrictMode>{tree}</StrictMode> : tree);
  return { ...result, bridge, nav, client, attrLog };
}

export function callsOf(bridge: { calls: { object: string; method: string }[] }, name: string): number {
  return bridge.calls.filter((c) => `${c.object}.${c.method}` === name).length;
}
