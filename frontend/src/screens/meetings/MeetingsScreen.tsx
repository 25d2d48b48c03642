// Meeting notes of the open project: grouped by their day against today, the open note beside
// the list with its date, title and block tree.
import { useQuery } from '@tanstack/react-query';
import { lazy, Suspense, useEffect, useRef, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Normal } from '../../api/client';
import type { MeetingNote as WireMeetingNote } from '../../api/generated';
import { patchIn, removeFrom, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { useNavigation } from '../../nav/NavigationProvider';
import { useHeaderSearch } from '../../shell/headerContext';
import { focusRing } from '../../ui/Button';
import { errorText } from '../../ui/errorText';
import { groupMeetings, latestFirst, localDay, longDay, meetingDay, whenOf, type MeetingWhen } from './grouping';
import { CreationBox, fieldClass, RecordLayout, useNewAction } from '../../components/recordLayout/RecordLayout';
import { MEETING_PANEL } from '../../components/recordLayout/panelWidth';
import { InPlaceTitle, RowDelete } from './parts';

const BlockTree = lazy(() => import('../../blocks/BlockTree').then((m) => ({ default: m.BlockTree })));

type MeetingNote = Normal<WireMeetingNote>;

const BADGE: Record<MeetingWhen, string> = {
  Upcoming: 'bg-indigo-900/60 text-indigo-200',
  Today: 'bg-emerald-900/60 text-emerald-200',
  Past: 'bg-neutral-800 text-neutral-300',
};

export default function MeetingsScreen() {
  const api = useApi();
  const nav = useNavigation();
  const pid = nav.selectedProjectId ?? '';
  const key = queryKeys.meetings(pid);
  const q = useQuery({ queryKey: key, queryFn: () => api.MeetingAPI.ListByProject(pid) });
  const search = useHeaderSearch('Search meetings…').trim().toLowerCase();
  const [creating, setCreating] = useState(false);
  const today = localDay();

  useNewAction('New meeting', () => setCreating(true));

  const create = useChange({
    call: (title: string, date: string) => api.MeetingAPI.Create(pid, title, date),
    onSuccess: (note) => [
      { key, update: (old) => (Array.isArray(old) ? [note, ...(old as MeetingNote[])] : old) },
    ],
  });
  const remove = useChange({
    call: (id: string) => api.MeetingAPI.Delete(id),
    optimistic: (id) => [removeFrom(key, id)],
  });
  // A saved title or date re-sorts the cached list, latest first.
  const update = useChange({
    call: (note: MeetingNote, title: string, date: string) => api.MeetingAPI.Update(note.id, title, date),
    optimistic: (note, title, date) => [
      {
        key,
        update: (old) =>
          Array.isArray(old)
            ? latestFirst((old as MeetingNote[]).map((n) => (n.id === note.id ? { ...n, title, date } : n)))
            : old,
      },
      patchIn<MeetingNote>(queryKeys.meetingDetail(note.id), note.id, { title, date }),
    ],
  });

  const notes = (q.data ?? []).filter((n) => !search || n.title.toLowerCase().includes(search));
  const open = (q.data ?? []).find((n) => n.id === nav.selectedPageId) ?? null;

  const list = (
    <section aria-label="Meetings" className="p-4">
      {q.error ? (
        <p className="text-sm text-red-300">{errorText(q.error)}</p>
      ) : q.isPending ? (
        <p className="text-sm text-neutral-500">Loading…</p>
      ) : notes.length === 0 ? (
        <p className="text-sm text-neutral-500">No meetings yet</p>
      ) : (
        groupMeetings(notes, today).map((g) => (
          <div key={g.label} className="mb-4">
            <h2 className="mb-1 px-2 text-xs font-semibold uppercase tracking-wide text-neutral-500">{g.label}</h2>
            <ul aria-label={g.label}>
              {g.notes.map((n) => (
                <li key={n.id} className="group flex items-center gap-2">
                  <button
                    type="button"
                    aria-current={n.id === nav.selectedPageId ? 'true' : undefined}
                    onClick={() => nav.selectPage(n.id)}
                    className={`flex min-w-0 flex-1 items-baseline gap-3 rounded px-2 py-1.5 text-left text-sm hover:bg-neutral-900 ${n.id === nav.selectedPageId ? 'bg-neutral-900' : ''} ${focusRing}`}
                  >
                    <span className="truncate text-neutral-200">{n.title || 'Untitled'}</span>
                    <span className="ml-auto shrink-0 text-xs text-neutral-500">{meetingDay(n.date)}</span>
                  </button>
                  <RowDelete
                    label="Delete meeting"
                    onDelete={() => {
                      if (n.id === nav.selectedPageId) nav.deselectPage();
                      void remove(n.id).catch(() => undefined);
                    }}
                  />
                </li>
              ))}
            </ul>
          </div>
        ))
      )}
    </section>
  );

  return (
    <>
      <RecordLayout
        rule={MEETING_PANEL}
        onClose={nav.deselectPage}
        listLabel="Meetings"
        recordLabel="Meeting note"
        list={list}
        record={
          open && (
            <OpenMeeting
              key={open.id}
              note={open}
              today={today}
              onClose={nav.deselectPage}
              save={(title, date) => update(open, title, date)}
            />
          )
        }
      />
      {creating && (
        <MeetingCreation
          today={today}
          onCancel={() => setCreating(false)}
          onCreate={async (title, date) => {
            const note = await create(title, date);
            setCreating(false);
            nav.selectPage(note.id);
          }}
        />
      )}
    </>
  );
}

function MeetingCreation({
  today,
  onCancel,
  onCreate,
}: {
  today: string;
  onCancel: () => void;
  onCreate: (title: string, date: string) => Promise<void>;
}) {
  const [title, setTitle] = useState('');
  const [date, setDate] = useState(today);
  const [error, setError] = useState<string | null>(null);
  const submit = () => {
    if (!title.trim()) return;
    setError(null);
    onCreate(title.trim(), date).catch((e: unknown) => setError(errorText(e)));
  };
  return (
    <CreationBox open ready={title.trim() !== ''} label="New meeting" error={error} onSubmit={submit} onCancel={onCancel}>
      <input
        autoFocus
        aria-label="Meeting title"
        placeholder="Meeting title…"
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        className={`${fieldClass} min-w-0 flex-1`}
      />
      <input
        type="date"
        aria-label="Meeting date"
        value={date}
        onChange={(e) => setDate(e.target.value)}
        className={`${fieldClass} [color-scheme:dark]`}
      />
    </CreationBox>
  );
}

function OpenMeeting({
  note,
  today,
  onClose,
  save,
}: {
  note: MeetingNote;
  today: string;
  onClose: () => void;
  save: (title: string, date: string) => Promise<unknown>;
}) {
  const when = whenOf(note.date, today);
  const picker = useRef<HTMLInputElement>(null);
  const [picking, setPicking] = useState(false);
  useEffect(() => {
    if (!picking) return;
    try {
      picker.current?.showPicker();
    } catch {
      // Without a user gesture the browser may refuse; the field itself still works.
    }
  }, [picking]);
  const [error, setError] = useState<string | null>(null);
  return (
    <article aria-label={note.title || 'Untitled meeting'} className="mx-auto max-w-3xl px-8 py-6">
      <div className="mb-4">
        <button type="button" onClick={onClose} className={`rounded px-1 text-sm text-neutral-400 hover:text-neutral-200 ${focusRing}`}>
          ← Back to meetings
        </button>
      </div>
      <div className="mb-2 flex items-center gap-3">
        <span data-testid="meeting-badge" className={`rounded px-2 py-0.5 text-xs font-medium ${BADGE[when]}`}>
          {when}
        </span>
        {picking ? (
          // The native picker opens at once; choosing a day saves it.
          <input
            ref={picker}
            autoFocus
            type="date"
            aria-label="Meeting date"
            defaultValue={meetingDay(note.date)}
            onChange={(e) => {
              const day = e.target.value;
              if (!day || day === meetingDay(note.date)) return;
              setPicking(false);
              setError(null);
              save(note.title, day).catch((err: unknown) => setError(errorText(err)));
            }}
            onBlur={() => setPicking(false)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') setPicking(false);
            }}
            className={`rounded border border-neutral-700 bg-neutral-950 px-2 py-0.5 text-sm text-neutral-100 [color-scheme:dark] ${focusRing}`}
          />
        ) : (
          <button
            type="button"
            title="Change date"
            onClick={() => setPicking(true)}
            className={`rounded px-1 text-sm text-neutral-300 hover:text-neutral-100 ${focusRing}`}
          >
            {longDay(note.date)}
          </button>
        )}
      </div>
      <InPlaceTitle
        value={note.title}
        label="Meeting title"
        placeholder="Untitled meeting"
        save={(title) => save(title, meetingDay(note.date))}
      />
      {error && <p className="mt-1 text-xs text-red-300">{error}</p>}
      <hr className="my-5 border-neutral-800" />
      <Suspense fallback={<p className="text-sm text-neutral-500">Loading…</p>}>
        <BlockTree
          contextId={note.id}
          contextType="meeting"
          surroundings={{ projectIds: [note.projectId] }}
          addLabel="Add block"
          label="Meeting notes"
        />
      </Suspense>
    </article>
  );
}
