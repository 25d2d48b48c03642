// Topics of the open project: the list with each topic's state, and the open topic beside it.
import { useQuery } from '@tanstack/react-query';
import { useMemo, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Normal } from '../../api/client';
import type { Topic as WireTopic } from '../../api/generated';
import { removeFrom, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { useNavigation } from '../../nav/NavigationProvider';
import { useHeaderSearch } from '../../shell/headerContext';
import { focusRing } from '../../ui/Button';
import { errorText } from '../../ui/errorText';
import { CreationBox, fieldClass, RecordLayout, useNewAction } from '../../components/recordLayout/RecordLayout';
import { topicsNewestFirst } from '../../components/recordLayout/order';
import { TOPIC_PANEL } from '../../components/recordLayout/panelWidth';
import { RowDelete } from '../meetings/parts';
import { OpenTopic } from './OpenTopic';

type Topic = Normal<WireTopic>;

function firstLine(text: string): string {
  return text.split('\n').find((l) => l.trim() !== '')?.trim() ?? '';
}

export default function TopicsScreen() {
  const api = useApi();
  const nav = useNavigation();
  const pid = nav.selectedProjectId ?? '';
  const key = queryKeys.topics(pid);
  const q = useQuery({ queryKey: key, queryFn: () => api.TopicAPI.ListByProject(pid) });
  const search = useHeaderSearch('Search topics…').trim().toLowerCase();
  const [creating, setCreating] = useState(false);

  useNewAction('New topic', () => setCreating(true));

  const create = useChange({
    call: (name: string) => api.TopicAPI.Create(pid, name, ''),
    onSuccess: (topic) => [{ key, update: (old) => (Array.isArray(old) ? [topic, ...(old as Topic[])] : old) }],
    refresh: () => [queryKeys.activityAll],
  });
  const remove = useChange({
    call: (id: string) => api.TopicAPI.Delete(id),
    optimistic: (id) => [removeFrom(key, id)],
  });

  const all = useMemo(() => topicsNewestFirst(q.data ?? []), [q.data]);
  const topics = all.filter((t) => !search || t.name.toLowerCase().includes(search));

  const list = (
    <section aria-label="Topics" className="p-4">
      {q.error ? (
        <p className="text-sm text-red-300">{errorText(q.error)}</p>
      ) : q.isPending ? (
        <p className="text-sm text-neutral-500">Loading…</p>
      ) : topics.length === 0 ? (
        <p className="text-sm text-neutral-500">{search ? 'No topics match' : 'No topics yet'}</p>
      ) : (
        <ul aria-label="Topics" className="space-y-0.5">
          {topics.map((t) => (
            <li key={t.id} className="group flex items-center gap-2">
              <button
                type="button"
                aria-current={t.id === nav.selectedPageId ? 'true' : undefined}
                onClick={() => nav.selectPage(t.id)}
                className={`min-w-0 flex-1 rounded px-2 py-1.5 text-left hover:bg-neutral-900 ${t.id === nav.selectedPageId ? 'bg-neutral-900' : ''} ${focusRing}`}
              >
                <span className="flex items-center gap-2">
                  <span className="truncate text-sm text-neutral-200">{t.name || 'Untitled'}</span>
                  {t.state === 'closed' && (
                    <span className="shrink-0 rounded bg-neutral-800 px-1.5 py-0.5 text-[11px] text-neutral-300">Closed</span>
                  )}
                </span>
                {firstLine(t.description) && (
                  <span className="block truncate text-xs text-neutral-500">{firstLine(t.description)}</span>
                )}
              </button>
              <RowDelete
                label="Delete topic"
                onDelete={() => {
                  if (t.id === nav.selectedPageId) nav.deselectPage();
                  void remove(t.id).catch(() => undefined);
                }}
              />
            </li>
          ))}
        </ul>
      )}
    </section>
  );

  const openId = all.some((t) => t.id === nav.selectedPageId) ? nav.selectedPageId : null;
  return (
    <>
      <RecordLayout
        rule={TOPIC_PANEL}
        onClose={nav.deselectPage}
        listLabel="Topic list"
        recordLabel="Topic"
        list={list}
        record={openId && <OpenTopic key={openId} id={openId} projectId={pid} />}
      />
      {creating && (
        <TopicCreation
          onCancel={() => setCreating(false)}
          onCreate={async (name) => {
            const topic = await create(name);
            setCreating(false);
            nav.selectPage(topic.id);
          }}
        />
      )}
    </>
  );
}

function TopicCreation({ onCancel, onCreate }: { onCancel: () => void; onCreate: (name: string) => Promise<void> }) {
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const submit = () => {
    if (!name.trim()) return;
    setError(null);
    onCreate(name.trim()).catch((e: unknown) => setError(errorText(e)));
  };
  return (
    <CreationBox open ready={name.trim() !== ''} label="New topic" error={error} onSubmit={submit} onCancel={onCancel}>
      <input
        autoFocus
        aria-label="Topic name"
        placeholder="Topic name…"
        value={name}
        onChange={(e) => setName(e.target.value)}
        className={`${fieldClass} min-w-0 flex-1`}
      />
    </CreationBox>
  );
}
