// The open topic: name, state, description, resolution, links, threads and question count.
import { useQuery } from '@tanstack/react-query';
import { useMemo, useRef, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Normal } from '../../api/client';
import type { Thread, Topic as WireTopic } from '../../api/generated';
import { appendTo, patchIn, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { threadsOldestFirst } from '../../components/recordLayout/order';
import { EditorSurroundingsProvider, type EditorSurroundings } from '../../editor/context';
import { RichTextEditor } from '../../editor/RichTextEditor';
import type { RttElement } from '../../editor/schema';
import { focusRing } from '../../ui/Button';
import { errorText } from '../../ui/errorText';
import { InPlaceTitle } from '../meetings/parts';
import { ThreadPanel } from './ThreadPanel';
import { useThreadRequest } from '../../nav/threadRequest';

type Topic = Normal<WireTopic>;

const QUESTION = 'urn:lh:node:question';

export function OpenTopic({ id, projectId }: { id: string; projectId: string }) {
  const api = useApi();
  const detailKey = queryKeys.topicDetail(id);
  const listKey = queryKeys.topics(projectId);
  const q = useQuery({ queryKey: detailKey, queryFn: () => api.TopicAPI.GetByID(id) });
  const [error, setError] = useState<string | null>(null);
  const [openThread, setOpenThread] = useState<string | null>(null);
  useThreadRequest(id, setOpenThread);
  // The resolution as typed: a close sends it even when the field's save is still on its way.
  const typedResolution = useRef<string | null>(null);

  // Every change of the open topic is shown in both the list row and the open record.
  const patch = (fields: Partial<Topic>) => [patchIn<Topic>(listKey, id, fields), patchIn<Topic>(detailKey, id, fields)];

  const rename = useChange({
    call: (name: string, description: string) => api.TopicAPI.Update(id, name, description),
    optimistic: (name) => patch({ name }),
  });
  const setState = useChange({
    call: (closing: boolean, resolution: string) =>
      closing ? api.TopicAPI.Close(id, resolution) : api.TopicAPI.Reopen(id),
    optimistic: (closing) => patch({ state: closing ? 'closed' : 'open' }),
    refresh: () => [queryKeys.activityAll],
  });
  const setResolution = useChange({
    call: (resolution: string) => api.TopicAPI.SetResolution(id, resolution),
    optimistic: (resolution) => patch({ resolution }),
  });
  const saveDescription = useChange({
    call: (nodes: RttElement[]) => api.TopicAPI.SaveDescriptionNodes(id, JSON.stringify(nodes)),
    onSuccess: (_r, nodes) => patch({ descriptionNodes: nodes }),
  });
  const removeLink = useChange({
    call: (linkId: string) => api.TopicAPI.RemoveLink(id, linkId),
    optimistic: (linkId) => {
      const links = (q.data?.links ?? []).filter((l) => l.id !== linkId);
      return patch({ links });
    },
  });

  const surroundings = useMemo<EditorSurroundings>(
    () => ({ contextType: 'topic', contextId: id, projectIds: [projectId], topicId: id }),
    [id, projectId],
  );

  const topic = q.data;
  const description = useMemo(
    () => (Array.isArray(topic?.descriptionNodes) ? (topic.descriptionNodes as RttElement[]) : undefined),
    [topic?.descriptionNodes],
  );
  if (q.error) return <p className="p-6 text-sm text-red-300">{errorText(q.error)}</p>;
  if (!topic) return <p className="p-6 text-sm text-neutral-500">Loading…</p>;

  const closed = topic.state === 'closed';
  const fail = (e: unknown) => setError(errorText(e));
  const questions = (topic.nodes ?? []).filter((n) => n.type === QUESTION).length;

  return (
    <EditorSurroundingsProvider value={surroundings}>
      <article aria-label={topic.name || 'Untitled'} className="mx-auto max-w-3xl px-8 py-6">
        <div className="flex items-start gap-3">
          <div className="min-w-0 flex-1">
            <InPlaceTitle
              value={topic.name}
              label="Topic name"
              placeholder="Untitled"
              save={(name) => rename(name, topic.description)}
            />
          </div>
          <button
            type="button"
            title={closed ? 'Reopen this debate' : 'Close this debate'}
            onClick={() => {
              setError(null);
              setState(!closed, typedResolution.current ?? topic.resolution).catch(fail);
            }}
            className={`mt-1 shrink-0 rounded-full px-3 py-1 text-xs font-medium ${closed ? 'bg-neutral-800 text-neutral-300' : 'bg-emerald-900/60 text-emerald-200'} ${focusRing}`}
          >
            {closed ? 'Closed' : 'Open'}
          </button>
        </div>
        {error && (
          <p role="alert" className="mt-2 text-sm text-red-400">
            {error}
          </p>
        )}

        <Heading>Description</Heading>
        <div className="rounded-lg border border-neutral-800 px-3 py-2">
          <RichTextEditor nodes={description} onSave={async (nodes) => void (await saveDescription(nodes))} />
        </div>

        <Heading>Resolution</Heading>
        <Resolution
          key={topic.resolution}
          value={topic.resolution}
          onType={(r) => (typedResolution.current = r)}
          save={(r) => setResolution(r).catch(fail)}
        />

        {(topic.links ?? []).length > 0 && (
          <>
            <Heading>Links</Heading>
            <ul aria-label="Links" className="space-y-1">
              {(topic.links ?? []).map((l) => (
                <li key={l.id} className="group flex items-center gap-2 text-sm">
                  <span className="rounded bg-neutral-800 px-1.5 py-0.5 text-[11px] text-neutral-400">{l.resourceType}</span>
                  <span className="truncate text-neutral-200">{l.resourceTitle || 'Untitled'}</span>
                  <button
                    type="button"
                    aria-label={`Remove link ${l.resourceTitle}`}
                    title="Remove link"
                    onClick={() => removeLink(l.id).catch(fail)}
                    className={`rounded px-1.5 text-neutral-500 hover:text-red-300 ${focusRing}`}
                  >
                    ×
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}

        <Threads topicId={id} onOpen={setOpenThread} />

        {(topic.nodes ?? []).length > 0 && (
          <>
            <Heading>{`Questions (${questions})`}</Heading>
            <p className="text-sm text-neutral-500">Question rendering coming in the next milestone.</p>
          </>
        )}
      </article>
      {openThread && (
        <ThreadPanel key={openThread} topicId={id} threadId={openThread} onClose={() => setOpenThread(null)} />
      )}
    </EditorSurroundingsProvider>
  );
}

function Heading({ children }: { children: string }) {
  return <h3 className="mb-2 mt-6 text-xs font-semibold uppercase tracking-wide text-neutral-500">{children}</h3>;
}

function Resolution({
  value,
  onType,
  save,
}: {
  value: string;
  onType: (text: string) => void;
  save: (text: string) => void;
}) {
  const [text, setText] = useState(value);
  return (
    <textarea
      aria-label="Resolution"
      value={text}
      rows={3}
      placeholder="No resolution yet — add the conclusion here once this is settled…"
      onChange={(e) => {
        setText(e.target.value);
        onType(e.target.value);
      }}
      onBlur={() => {
        if (text !== value) save(text);
      }}
      className={`w-full resize-y rounded-lg border border-neutral-800 bg-neutral-950 px-3 py-2 text-sm text-neutral-100 placeholder:text-neutral-600 ${focusRing}`}
    />
  );
}

function Threads({ topicId, onOpen }: { topicId: string; onOpen: (id: string) => void }) {
  const api = useApi();
  const key = queryKeys.threads(topicId);
  const q = useQuery({ queryKey: key, queryFn: () => api.ThreadAPI.ListByTopic(topicId) });
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const create = useChange({
    call: (n: string) => api.ThreadAPI.Create(topicId, n),
    onSuccess: (thread: Thread) => [appendTo(key, thread)],
  });
  const submit = () => {
    create(name.trim())
      .then((t) => {
        setNaming(false);
        setName('');
        onOpen(t.id);
      })
      .catch((e: unknown) => setError(errorText(e)));
  };
  const threads = useMemo(() => threadsOldestFirst(q.data ?? []), [q.data]);
  return (
    <>
      <div className="mb-2 mt-6 flex items-center justify-between">
        <h3 className="text-xs font-semibold uppercase tracking-wide text-neutral-500">Threads</h3>
        <button type="button" onClick={() => setNaming(true)} className={`rounded px-2 py-0.5 text-xs text-indigo-300 hover:bg-neutral-800 ${focusRing}`}>
          New thread
        </button>
      </div>
      {naming && (
        <div className="mb-2 flex items-center gap-2">
          <input
            autoFocus
            aria-label="Thread name"
            placeholder="Thread name…"
            value={name}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                submit();
              } else if (e.key === 'Escape') {
                setNaming(false);
                setName('');
              }
            }}
            className={`min-w-0 flex-1 rounded border border-neutral-700 bg-neutral-950 px-3 py-1.5 text-sm text-neutral-100 ${focusRing}`}
          />
          <button type="button" onClick={submit} className={`rounded bg-indigo-600 px-3 py-1.5 text-sm text-white hover:bg-indigo-500 ${focusRing}`}>
            Create
          </button>
        </div>
      )}
      {error && <p className="mb-2 text-sm text-red-400">{error}</p>}
      {q.isPending ? (
        <p className="text-sm text-neutral-500">Loading…</p>
      ) : threads.length === 0 ? (
        <p className="text-sm text-neutral-500">No threads yet. Threads are discussion spaces within this topic.</p>
      ) : (
        <ul aria-label="Threads" className="divide-y divide-neutral-800 rounded-lg border border-neutral-800">
          {threads.map((t) => (
            <li key={t.id}>
              <button
                type="button"
                onClick={() => onOpen(t.id)}
                className={`group flex w-full items-center px-3 py-2 text-left text-sm text-neutral-200 hover:bg-neutral-900 ${focusRing}`}
              >
                <span className="truncate">{t.name || 'Untitled thread'}</span>
                <span className="ml-auto text-xs text-indigo-300 opacity-0 group-hover:opacity-100 group-focus-visible:opacity-100">Open →</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}
