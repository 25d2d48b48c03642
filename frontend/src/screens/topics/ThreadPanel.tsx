// An open thread as a side panel: its messages, oldest first, and the composer at its foot.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Message, Thread } from '../../api/generated';
import { StaticDocument } from '../../blocks/StaticDocument';
import { appendTo, patchIn, removeFrom, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { clampWidth, loadWidth, maxWidthOf, saveWidth, THREAD_PANEL } from '../../components/recordLayout/panelWidth';
import { Splitter } from '../../components/recordLayout/Splitter';
import { RichTextEditor, type RichTextEditorHandle } from '../../editor/RichTextEditor';
import type { RttElement } from '../../editor/schema';
import { focusRing } from '../../ui/Button';
import { ConfirmDialog } from '../../ui/ConfirmDialog';
import { errorText } from '../../ui/errorText';
import { InPlaceTitle } from '../meetings/parts';
import { bodyDocument, isEmptyDocument, sendsMessage } from './composer';

// The window's inner width, followed as it is resized.
function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return width;
}

// Unsent text per thread, kept while the page lives: closing the panel does not lose it.
const drafts = new Map<string, RttElement[]>();

export function ThreadPanel({ topicId, threadId, onClose }: { topicId: string; threadId: string; onClose: () => void }) {
  const api = useApi();
  const threadsKey = queryKeys.threads(topicId);
  const messagesKey = queryKeys.messages(threadId);
  const threads = useQuery({ queryKey: threadsKey, queryFn: () => api.ThreadAPI.ListByTopic(topicId) });
  const messages = useQuery({ queryKey: messagesKey, queryFn: () => api.ThreadAPI.ListMessages(threadId) });
  const thread = (threads.data ?? []).find((t) => t.id === threadId);
  // The saved width, kept within what this window leaves room for.
  const windowWidth = useWindowWidth();
  const [wanted, setWanted] = useState(() => loadWidth(THREAD_PANEL));
  const width = clampWidth(wanted, THREAD_PANEL, windowWidth);
  const commitWidth = (next: number) => {
    setWanted(next);
    saveWidth(THREAD_PANEL, next);
  };
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const composer = useRef<RichTextEditorHandle>(null);
  const scroller = useRef<HTMLDivElement>(null);

  const rename = useChange({
    call: (name: string) => api.ThreadAPI.Rename(threadId, name),
    optimistic: (name) => [patchIn<Thread>(threadsKey, threadId, { name })],
  });
  const removeThread = useChange({
    call: () => api.ThreadAPI.Delete(threadId),
    optimistic: () => [removeFrom(threadsKey, threadId)],
  });
  const add = useChange({
    call: (body: string) => api.ThreadAPI.AddMessage(threadId, body, ''),
    onSuccess: (m: Message) => [appendTo(messagesKey, m)],
    refresh: () => [queryKeys.activityAll],
  });
  const removeMessage = useChange({
    call: (id: string) => api.ThreadAPI.DeleteMessage(id),
    optimistic: (id) => [removeFrom(messagesKey, id)],
  });

  const list = messages.data ?? [];
  // The newest message in view when one arrives.
  useEffect(() => {
    const el = scroller.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [list.length]);

  // The composer empties as the message leaves, so what is typed meanwhile is not wiped by a
  // late clear; a failed send puts the message back unless something new was typed.
  const send = () => {
    const doc = composer.current?.getDocument() ?? null;
    if (!doc || isEmptyDocument(doc)) return;
    setError(null);
    composer.current?.clear();
    add(JSON.stringify(doc))
      .then(() => {
        if (isEmptyDocument(composer.current?.getDocument() ?? null)) drafts.delete(threadId);
      })
      .catch((e: unknown) => {
        setError(errorText(e));
        if (isEmptyDocument(composer.current?.getDocument() ?? null)) composer.current?.setDocument(doc);
      });
  };

  const deleteThread = () => {
    setConfirming(false);
    onClose();
    drafts.delete(threadId);
    void removeThread().catch(() => undefined);
  };

  return (
    <>
      {/* A click beside the panel closes it. */}
      <div aria-hidden className="fixed inset-0 z-40" onClick={onClose} />
      <aside
        aria-label="Thread"
        style={{ width }}
        className="fixed bottom-0 right-0 top-0 z-50 flex flex-col border-l border-neutral-800 bg-neutral-950 shadow-2xl"
      >
        <Splitter
          label="Resize thread"
          width={width}
          min={THREAD_PANEL.minWidth}
          max={maxWidthOf(THREAD_PANEL, windowWidth)}
          grow={-1}
          onMove={setWanted}
          onCommit={commitWidth}
          className="absolute inset-y-0 left-0 z-10 w-1.5"
        />
        <header className="flex items-start gap-2 border-b border-neutral-800 px-4 py-3">
          <div className="min-w-0 flex-1">
            <InPlaceTitle
              value={thread?.name ?? ''}
              label="Thread name"
              placeholder="Thread"
              save={(name) => rename(name)}
            />
          </div>
          <button
            type="button"
            onClick={() => (list.length > 0 ? setConfirming(true) : deleteThread())}
            className={`mt-1 shrink-0 rounded px-2 py-1 text-xs text-red-300 hover:bg-red-900/30 ${focusRing}`}
          >
            Delete thread
          </button>
          <button type="button" aria-label="Close" title="Close" onClick={onClose} className={`mt-1 rounded px-2 text-neutral-400 hover:text-neutral-200 ${focusRing}`}>
            ×
          </button>
        </header>
        <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-4 py-3">
          {messages.error ? (
            <p className="text-sm text-red-300">{errorText(messages.error)}</p>
          ) : messages.isPending ? (
            <p className="text-sm text-neutral-500">Loading…</p>
          ) : list.length === 0 ? (
            <p className="text-sm text-neutral-500">No messages yet</p>
          ) : (
            <ul aria-label="Messages" className="space-y-3">
              {list.map((m) => (
                <li key={m.id} className="group rounded-lg border border-neutral-800 bg-neutral-900/60 px-3 py-2">
                  <div className="mb-1 flex items-baseline gap-2 text-xs">
                    {m.author && <span className="font-medium text-neutral-200">{m.author}</span>}
                    <time className="text-neutral-500" dateTime={m.createdAt}>
                      {formatTime(m.createdAt)}
                    </time>
                    <button
                      type="button"
                      aria-label="Delete message"
                      title="Delete message"
                      onClick={() => removeMessage(m.id).catch((e: unknown) => setError(errorText(e)))}
                      className={`ml-auto rounded px-1.5 text-neutral-500 opacity-0 hover:text-red-300 focus-visible:opacity-100 group-hover:opacity-100 ${focusRing}`}
                    >
                      ×
                    </button>
                  </div>
                  <div className="text-sm text-neutral-200">
                    <StaticDocument doc={bodyDocument(m.body)} />
                  </div>
                </li>
              ))}
            </ul>
          )}
        </div>
        <footer className="border-t border-neutral-800 px-4 py-3">
          {error && (
            <p role="alert" className="mb-2 text-sm text-red-400">
              {error}
            </p>
          )}
          <div className="rounded-lg border border-neutral-700 bg-neutral-900 px-3 py-2" data-testid="composer">
            <RichTextEditor
              nodes={drafts.get(threadId)}
              handleRef={composer}
              autoFocus
              placeholder="Write a message… (/ for commands)"
              onSave={(nodes) => {
                drafts.set(threadId, nodes);
                return Promise.resolve();
              }}
              onKeyDown={(e) => {
                if (!sendsMessage(e)) return false;
                send();
                return true;
              }}
            />
          </div>
          <div className="mt-2 flex items-center justify-between">
            <span className="text-xs text-neutral-500">Enter to write · Shift+Enter for new line · / for commands</span>
            <button type="button" onClick={send} className={`rounded bg-indigo-600 px-3 py-1 text-sm text-white hover:bg-indigo-500 ${focusRing}`}>
              Write
            </button>
          </div>
        </footer>
      </aside>
      {confirming && (
        <ConfirmDialog
          title="Delete this thread?"
          message={`Its ${list.length} message${list.length === 1 ? '' : 's'} will be deleted with it.`}
          onConfirm={deleteThread}
          onCancel={() => setConfirming(false)}
        />
      )}
    </>
  );
}

function formatTime(value: string): string {
  const t = Date.parse(value);
  return Number.isNaN(t) ? value : new Date(t).toLocaleString();
}
