// The project's actors: cards while none is open, a narrow list beside the open actor.
import { useQuery } from '@tanstack/react-query';
import { Trash2 } from 'lucide-react';
import { useCallback, useMemo, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Actor } from '../../api/generated';
import { patchIn, removeFrom, useChange, type CacheEdit } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { actorsByName } from '../../components/recordLayout/order';
import { ACTOR_PANEL, matchesSearch } from '../../components/recordLayout/panelWidth';
import { CreationBox, fieldClass, RecordLayout, useNewAction } from '../../components/recordLayout/RecordLayout';
import { useNavigation } from '../../nav/NavigationProvider';
import { useHeaderSearch } from '../../shell/headerContext';
import { Button, focusRing, IconButton } from '../../ui/Button';
import { ConfirmDialog } from '../../ui/ConfirmDialog';
import { errorText } from '../../ui/errorText';
import { ActorRecord, type ActorSave } from './ActorRecord';
import { actorColour, fullName, initials } from './actorText';

function Initials({ actor, small }: { actor: Actor; small?: boolean }) {
  return (
    <span
      aria-hidden
      className={`inline-flex shrink-0 items-center justify-center rounded-full font-semibold text-white ${actorColour(actor.id)} ${small ? 'h-6 w-6 text-[10px]' : 'h-10 w-10 text-sm'}`}
    >
      {initials(actor.name, actor.lastName)}
    </span>
  );
}

// "Delete?" with "Yes" and "No" in place of the delete button.
function InlineDelete({ label, onDelete }: { label: string; onDelete: () => void }) {
  const [asking, setAsking] = useState(false);
  if (!asking)
    return (
      <IconButton label={label} size="sm" onClick={() => setAsking(true)}>
        <Trash2 size={13} aria-hidden />
      </IconButton>
    );
  return (
    <span className="flex items-center gap-1 text-xs">
      <span className="text-neutral-300">Delete?</span>
      <button type="button" className={`rounded px-1.5 py-0.5 text-red-300 hover:bg-red-950 ${focusRing}`} onClick={onDelete}>
        Yes
      </button>
      <button
        type="button"
        autoFocus
        className={`rounded px-1.5 py-0.5 text-neutral-300 hover:bg-neutral-800 ${focusRing}`}
        onClick={() => setAsking(false)}
      >
        No
      </button>
    </span>
  );
}

export default function ActorsScreen() {
  const nav = useNavigation();
  const projectId = nav.selectedProjectId ?? '';
  const api = useApi();
  const actors = useQuery({
    queryKey: queryKeys.actors(projectId),
    queryFn: () => api.ActorAPI.ListByProject(projectId),
    enabled: projectId !== '',
  });
  const search = useHeaderSearch('Search actors…');
  const [creating, setCreating] = useState(false);
  const [first, setFirst] = useState('');
  const [last, setLast] = useState('');
  const [error, setError] = useState('');
  const [confirming, setConfirming] = useState<Actor | null>(null);

  const openCreate = useCallback(() => {
    setFirst('');
    setLast('');
    setCreating(true);
  }, []);
  useNewAction('New actor', openCreate);

  const create = useChange({
    call: (name: string, lastName: string) => api.ActorAPI.Create(projectId, name, lastName),
    onSuccess: (actor): CacheEdit[] => [
      { key: queryKeys.actors(projectId), update: (old) => (Array.isArray(old) ? [...old, actor] : old) },
      { key: queryKeys.actorDetail(actor.id), update: () => actor },
    ],
    refresh: () => [queryKeys.activityAll],
  });
  const update = useChange({
    call: (id: string, v: ActorSave) => api.ActorAPI.Update(id, v.name, v.lastName, v.attributes),
    optimistic: (id, v) => [
      patchIn<Actor>(queryKeys.actors(projectId), id, { name: v.name, lastName: v.lastName, attributes: v.attributes }),
      patchIn<Actor>(queryKeys.actorDetail(id), id, { name: v.name, lastName: v.lastName, attributes: v.attributes }),
    ],
    invalidate: (id) => [queryKeys.actors(projectId), queryKeys.actorDetail(id)],
  });
  const remove = useChange({
    call: (id: string) => api.ActorAPI.Delete(id),
    optimistic: (id) => [removeFrom(queryKeys.actors(projectId), id)],
    invalidate: () => [queryKeys.actors(projectId)],
    refresh: () => [queryKeys.activityAll],
  });

  const deleteActor = (id: string) => {
    setError('');
    if (nav.selectedPageId === id) nav.deselectPage();
    remove(id).catch((e: unknown) => setError(errorText(e)));
  };

  const submit = (name: string, lastName: string) => {
    setError('');
    create(name.trim(), lastName.trim()).then(
      (actor) => {
        setCreating(false);
        nav.selectPage(actor.id);
      },
      (e: unknown) => setError(errorText(e)),
    );
  };

  const list = useMemo(() => actorsByName(actors.data ?? []), [actors.data]);
  const shown = list.filter((a) => matchesSearch(search, fullName(a.name, a.lastName)));
  const open = list.find((a) => a.id === nav.selectedPageId) ?? null;

  let listBody;
  if (actors.isError) listBody = <p className="p-6 text-sm text-red-400">{errorText(actors.error)}</p>;
  else if (actors.isPending) listBody = <p className="p-6 text-sm text-neutral-500">Loading…</p>;
  else if (list.length === 0)
    listBody = (
      <div className="flex flex-col items-center gap-3 p-10 text-sm text-neutral-400">
        <p>No actors yet</p>
        <Button variant="primary" onClick={() => submit('New Actor', '')}>
          Create your first actor
        </Button>
      </div>
    );
  else if (shown.length === 0) listBody = <p className="p-6 text-sm text-neutral-400">No actors match “{search}”</p>;
  else if (open)
    listBody = (
      <ul aria-label="Actors" className="flex flex-col gap-0.5 p-2">
        {shown.map((a) => (
          <li key={a.id} className="group flex items-center gap-1">
            <button
              type="button"
              aria-current={a.id === open.id ? 'true' : undefined}
              onClick={() => nav.selectPage(a.id)}
              className={`flex min-w-0 flex-1 items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-neutral-900 ${a.id === open.id ? 'bg-neutral-900 text-neutral-100' : 'text-neutral-300'} ${focusRing}`}
            >
              <Initials actor={a} small />
              <span className="truncate">{fullName(a.name, a.lastName) || 'Untitled'}</span>
            </button>
            <IconButton label="Delete actor" size="sm" onClick={() => setConfirming(a)}>
              <Trash2 size={13} aria-hidden />
            </IconButton>
          </li>
        ))}
      </ul>
    );
  else
    listBody = (
      <ul aria-label="Actors" className="grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-3 p-6">
        {shown.map((a) => {
          const attrs = Object.entries(a.attributes ?? {}).slice(0, 3);
          return (
            <li key={a.id} className="relative rounded-lg border border-neutral-800 bg-neutral-900 hover:border-neutral-700">
              <button
                type="button"
                onClick={() => nav.selectPage(a.id)}
                className={`flex w-full items-start gap-3 rounded-lg p-4 pr-10 text-left ${focusRing}`}
              >
                <Initials actor={a} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate font-medium text-neutral-100">{fullName(a.name, a.lastName) || 'Untitled'}</span>
                  {attrs.map(([k, v]) => (
                    <span key={k} className="block truncate text-xs text-neutral-400">
                      {k}: {typeof v === 'string' ? v : JSON.stringify(v)}
                    </span>
                  ))}
                </span>
              </button>
              <div className="absolute right-2 top-2">
                <InlineDelete label="Delete actor" onDelete={() => deleteActor(a.id)} />
              </div>
            </li>
          );
        })}
      </ul>
    );

  return (
    <>
      <RecordLayout
        rule={ACTOR_PANEL}
        listLabel="Actors"
        recordLabel="Actor"
        onClose={nav.deselectPage}
        list={
          <>
            {error && (
              <p role="alert" className="px-6 pt-4 text-sm text-red-400">
                {error}
              </p>
            )}
            {listBody}
          </>
        }
        record={open && <ActorRecord key={open.id} actor={open} onSave={(v) => update(open.id, v)} />}
      />
      <CreationBox
        open={creating}
        ready={first.trim() !== ''}
        label="New actor"
        onCancel={() => setCreating(false)}
        onSubmit={() => submit(first, last)}
      >
        <input autoFocus aria-label="First name" placeholder="First name…" className={`${fieldClass} w-44`} value={first} onChange={(e) => setFirst(e.target.value)} />
        <input aria-label="Last name" placeholder="Last name (optional)" className={`${fieldClass} w-44`} value={last} onChange={(e) => setLast(e.target.value)} />
      </CreationBox>
      {confirming && (
        <ConfirmDialog
          title={`Delete “${fullName(confirming.name, confirming.lastName) || 'Untitled'}”?`}
          confirmLabel="Delete"
          cancelLabel="Cancel"
          onCancel={() => setConfirming(null)}
          onConfirm={() => {
            const id = confirming.id;
            setConfirming(null);
            deleteActor(id);
          }}
        />
      )}
    </>
  );
}
