// The page's one way to reach the back end. At start it picks a transport:
// - desktop: the WebKit script message handler "bridge" of the GTK shell;
// - browser: HTTP on the loopback server of browser mode (POST /api/call and a server-sent-events
//   stream), guarded by the per-run token that the server printed in the page's address.
// Both carry the same wire form: {"object", "method", "args"} answered by {"result"} or {"error"}.

export type EventHandler = (payload: unknown) => void;

export interface Bridge {
  readonly kind: 'desktop' | 'browser';
  // Resolves with the method's result (null for methods that return nothing); rejects with an
  // Error whose message is the back end's error text.
  call(object: string, method: string, args?: readonly unknown[]): Promise<unknown>;
  // Subscribes to a back-end event; returns the unsubscribe function.
  on(event: string, handler: EventHandler): () => void;
  // Reloads the page without losing the browser-mode token.
  reloadPage(): void;
}

export interface WebkitMessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { bridge?: WebkitMessageHandler } };
    __larkhavenEvent?: (name: string, payload: unknown) => void;
  }
}

// Reads one wire answer (an object, or its JSON text as the desktop shell sends it).
export function decodeAnswer(raw: unknown): unknown {
  let answer: unknown = raw;
  if (typeof raw === 'string') {
    try {
      answer = JSON.parse(raw);
    } catch {
      throw new Error('malformed answer from the back end');
    }
  }
  if (answer !== null && typeof answer === 'object') {
    const record = answer as Record<string, unknown>;
    if (typeof record.error === 'string') throw new Error(record.error);
    if ('result' in record) return record.result ?? null;
  }
  throw new Error('malformed answer from the back end');
}

function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason));
}

class Listeners {
  private readonly byName = new Map<string, Set<EventHandler>>();

  add(name: string, handler: EventHandler): () => void {
    const set = this.byName.get(name) ?? new Set<EventHandler>();
    this.byName.set(name, set);
    set.add(handler);
    return () => {
      set.delete(handler);
    };
  }

  emit(name: string, payload: unknown): void {
    // Copy first: a handler may unsubscribe while we iterate.
    for (const handler of [...(this.byName.get(name) ?? [])]) {
      try {
        handler(payload);
      } catch (err) {
        // One faulty subscriber must not keep the event from the others.
        console.error(`handler of ${name} failed`, err);
      }
    }
  }
}

interface DesktopEnv {
  handler: WebkitMessageHandler;
  target: Window;
  reload: () => void;
}

export function createDesktopBridge(env: DesktopEnv): Bridge {
  const listeners = new Listeners();
  env.target.__larkhavenEvent = (name, payload) => listeners.emit(name, payload);
  // The shell holds events back until the page can receive them.
  env.handler.postMessage(JSON.stringify({ ready: true })).catch((err: unknown) => {
    console.error('bridge ready message failed', err);
  });

  return {
    kind: 'desktop',
    async call(object, method, args = []) {
      let reply: unknown;
      try {
        reply = await env.handler.postMessage(JSON.stringify({ object, method, args }));
      } catch (err) {
        throw asError(err);
      }
      return decodeAnswer(reply);
    },
    on: (event, handler) => listeners.add(event, handler),
    reloadPage: () => env.reload(),
  };
}

export interface MinimalEventSource {
  addEventListener(type: string, listener: (event: MessageEvent) => void): void;
  close(): void;
}

interface BrowserEnv {
  location: Pick<Location, 'search' | 'pathname' | 'hash'>;
  history: Pick<History, 'replaceState' | 'state'>;
  fetch: typeof fetch;
  openEvents: (url: string) => MinimalEventSource;
  navigate: (url: string) => void;
}

// Takes the token from the address once, then removes it from the address bar so it does not
// linger in the history or in copied links.
function takeToken(env: BrowserEnv): string {
  const params = new URLSearchParams(env.location.search);
  const token = params.get('token') ?? '';
  if (params.has('token')) {
    params.delete('token');
    const rest = params.toString();
    const url = env.location.pathname + (rest ? `?${rest}` : '') + env.location.hash;
    env.history.replaceState(env.history.state, '', url);
  }
  return token;
}

export function createBrowserBridge(env: BrowserEnv): Bridge {
  const token = takeToken(env);
  const listeners = new Listeners();
  let source: MinimalEventSource | null = null;
  const streamed = new Set<string>();

  function listenTo(name: string): void {
    if (streamed.has(name)) return;
    streamed.add(name);
    source ??= env.openEvents(`/api/events?token=${encodeURIComponent(token)}`);
    source.addEventListener(name, (event: MessageEvent) => {
      let payload: unknown = null;
      try {
        payload = JSON.parse(String(event.data));
      } catch {
        console.error(`event ${name} carried malformed data`);
        return;
      }
      listeners.emit(name, payload);
    });
  }

  return {
    kind: 'browser',
    async call(object, method, args = []) {
      const response = await env.fetch('/api/call', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify({ object, method, args }),
      });
      let body: unknown;
      try {
        body = await response.json();
      } catch {
        throw new Error(`request failed with HTTP status ${response.status}`);
      }
      if (!response.ok) {
        const message = (body as { error?: unknown } | null)?.error;
        throw new Error(typeof message === 'string' ? message : `HTTP status ${response.status}`);
      }
      return decodeAnswer(body);
    },
    on(event, handler) {
      const off = listeners.add(event, handler);
      listenTo(event);
      return off;
    },
    reloadPage() {
      env.navigate(`${env.location.pathname}?token=${encodeURIComponent(token)}`);
    },
  };
}

// Picks the transport for this page: the desktop handler when the shell injected it, else HTTP.
export function createBridge(win: Window = window): Bridge {
  const handler = win.webkit?.messageHandlers?.bridge;
  if (handler) {
    return createDesktopBridge({ handler, target: win, reload: () => win.location.reload() });
  }
  return createBrowserBridge({
    location: win.location,
    history: win.history,
    fetch: win.fetch.bind(win),
    openEvents: (url) => new EventSource(url),
    navigate: (url) => win.location.replace(url),
  });
}
