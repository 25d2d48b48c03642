import { describe, expect, it, vi } from 'vitest';

import {
  createBridge,
  createBrowserBridge,
  createDesktopBridge,
  type MinimalEventSource,
  type WebkitMessageHandler,
} from './bridge';

// A stand-in for the shell's script message handler: answers each request with a JSON text.
function fakeHandler(answer: (request: Record<string, unknown>) => string | Promise<string>) {
  const posted: string[] = [];
  const handler: WebkitMessageHandler = {
    postMessage: vi.fn(async (message: string) => {
      posted.push(message);
      const request = JSON.parse(message) as Record<string, unknown>;
      if (request.ready === true) return null;
      return answer(request);
    }),
  };
  return { handler, posted };
}

function desktop(answer: (request: Record<string, unknown>) => string | Promise<string>) {
  const { handler, posted } = fakeHandler(answer);
  const target = {} as Window;
  const reload = vi.fn();
  const bridge = createDesktopBridge({ handler, target, reload });
  return { bridge, posted, target, reload };
}

describe('desktop transport', () => {
  it('sends the wire request and reads the string reply', async () => {
    const { bridge, posted } = desktop((req) =>
      JSON.stringify({ result: [{ id: 'p1', echo: req.args }] }),
    );
    await expect(bridge.call('ProjectAPI', 'List', ['a', 2])).resolves.toEqual([
      { id: 'p1', echo: ['a', 2] },
    ]);
    expect(JSON.parse(posted[1] ?? '')).toEqual({
      object: 'ProjectAPI',
      method: 'List',
      args: ['a', 2],
    });
  });

  it.each([
    ['an error answer', async () => JSON.stringify({ error: 'title cannot be empty' }), 'title cannot be empty'],
    ['a rejected post', () => Promise.reject('unknown method: X.Y'), 'unknown method: X.Y'],
    ['a reply that is not JSON', async () => 'not json', 'malformed answer from the back end'],
    ['a reply without result or error', async () => '{}', 'malformed answer from the back end'],
  ])('rejects with an Error on %s', async (_name, answer, message) => {
    const { bridge } = desktop(answer);
    const result = bridge.call('TaskAPI', 'Create', []);
    await expect(result).rejects.toBeInstanceOf(Error);
    await expect(result).rejects.toThrow(message);
  });

  it('resolves methods without a result with null', async () => {
    const { bridge } = desktop(async () => JSON.stringify({ result: null }));
    await expect(bridge.call('ReminderAPI', 'Dismiss', ['r1'])).resolves.toBeNull();
  });

  it('announces readiness once and delivers events to current subscribers only', async () => {
    const { bridge, posted, target } = desktop(async () => '{"result":null}');
    expect(posted).toEqual([JSON.stringify({ ready: true })]);
    expect(typeof target.__larkhavenEvent).toBe('function');

    const seen: unknown[] = [];
    const other = vi.fn();
    const off = bridge.on('reminder:due', (p) => seen.push(p));
    bridge.on('migration:done', other);
    target.__larkhavenEvent?.('reminder:due', { id: 'r1' });
    off();
    target.__larkhavenEvent?.('reminder:due', { id: 'r2' });

    expect(seen).toEqual([{ id: 'r1' }]);
    expect(other).not.toHaveBeenCalled();
    expect(posted.filter((m) => m.includes('ready'))).toHaveLength(1);
  });

  it('keeps delivering when one subscriber throws', () => {
    const { bridge, target } = desktop(async () => '{"result":null}');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const second = vi.fn();
    bridge.on('reminder:due', () => {
      throw new Error('boom');
    });
    bridge.on('reminder:due', second);
    target.__larkhavenEvent?.('reminder:due', 1);
    expect(second).toHaveBeenCalledWith(1);
  });
});

class FakeEventSource implements MinimalEventSource {
  readonly listeners = new Map<string, (event: MessageEvent) => void>();
  constructor(readonly url: string) {}
  addEventListener(type: string, listener: (event: MessageEvent) => void) {
    this.listeners.set(type, listener);
  }
  close() {}
  fire(type: string, data: string) {
    this.listeners.get(type)?.({ data } as MessageEvent);
  }
}

function browser(search: string, respond: (init: RequestInit) => Response) {
  const requests: { url: string; init: RequestInit }[] = [];
  const sources: FakeEventSource[] = [];
  const replaceState = vi.fn();
  const navigate = vi.fn();
  const bridge = createBrowserBridge({
    location: { search, pathname: '/', hash: '#top' },
    history: { replaceState, state: null },
    fetch: (async (url: string, init: RequestInit) => {
      requests.push({ url, init });
      return respond(init);
    }) as typeof fetch,
    openEvents: (url) => {
      const source = new FakeEventSource(url);
      sources.push(source);
      return source;
    },
    navigate,
  });
  return { bridge, requests, sources, replaceState, navigate };
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

describe('browser transport', () => {
  it('takes the token from the address once and strips it from the address bar', async () => {
    const { bridge, requests, replaceState } = browser('?a=1&token=abc123&b=2', () =>
      json({ result: 'ok' }),
    );
    expect(replaceState).toHaveBeenCalledWith(null, '', '/?a=1&b=2#top');

    await expect(bridge.call('MigrationAPI', 'NeedsMigration')).resolves.toBe('ok');
    const { url, init } = requests[0]!;
    expect(url).toBe('/api/call');
    expect(init.method).toBe('POST');
    expect((init.headers as Record<string, string>).Authorization).toBe('Bearer abc123');
    expect(JSON.parse(String(init.body))).toEqual({
      object: 'MigrationAPI',
      method: 'NeedsMigration',
      args: [],
    });
  });

  it('leaves an address without a token alone', () => {
    const { replaceState } = browser('?a=1', () => json({ result: null }));
    expect(replaceState).not.toHaveBeenCalled();
  });

  it.each([
    ['an error answer', () => json({ error: 'not found' }), 'not found'],
    ['a refused token', () => json({ error: 'unauthorized' }, 401), 'unauthorized'],
    ['a non-JSON failure', () => new Response('oops', { status: 502 }), 'HTTP status 502'],
  ])('rejects with an Error on %s', async (_name, respond, message) => {
    const { bridge } = browser('?token=t', respond);
    await expect(bridge.call('ProjectAPI', 'Delete', ['x'])).rejects.toThrow(message);
  });

  it('opens one event stream with the token and delivers parsed payloads', () => {
    const { bridge, sources } = browser('?token=t%2B1', () => json({ result: null }));
    expect(sources).toHaveLength(0); // no stream until someone listens

    const due: unknown[] = [];
    const progress: unknown[] = [];
    bridge.on('reminder:due', (p) => due.push(p));
    bridge.on('reminder:due', (p) => due.push(p));
    bridge.on('migration:progress', (p) => progress.push(p));
    expect(sources).toHaveLength(1);
    expect(sources[0]!.url).toBe('/api/events?token=t%2B1');

    sources[0]!.fire('reminder:due', '{"id":"r1","dismissed":false}');
    sources[0]!.fire('migration:progress', '{"stepIndex":1}');
    expect(due).toEqual([
      { id: 'r1', dismissed: false },
      { id: 'r1', dismissed: false },
    ]);
    expect(progress).toEqual([{ stepIndex: 1 }]);
  });

  it('reloads with the token kept', () => {
    const { bridge, navigate } = browser('?token=abc', () => json({ result: null }));
    bridge.reloadPage();
    expect(navigate).toHaveBeenCalledWith('/?token=abc');
  });
});

describe('transport choice', () => {
  it('uses the desktop handler when the shell injected one, HTTP otherwise', () => {
    const { handler } = fakeHandler(async () => '{"result":null}');
    const withShell = { webkit: { messageHandlers: { bridge: handler } } } as unknown as Window;
    expect(createBridge(withShell).kind).toBe('desktop');
    expect(createBridge(window).kind).toBe('browser');
  });
});
