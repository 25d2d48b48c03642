// Every reminder across projects, in sections by how soon it is due. The lists reload every 30 s
// and on "reminder:due" events; what the user is doing here (an open edit, the new-reminder box,
// how many rows each section shows) lives in this component's state, never in the data, so a
// reload cannot reset it.
import { useQuery } from '@tanstack/react-query';
import { Bell, Check, ExternalLink, Pencil, Plus, RotateCcw, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useState, type KeyboardEvent } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Reminder } from '../../api/generated';
import { queryKeys } from '../../cache/keys';
import { useChange } from '../../cache/change';
import { dateTimeFieldToWire, monthDayTime, wireToDateTimeField } from '../../components/dateForms';
import { useNavStore, useNavigation } from '../../nav/NavigationProvider';
import { useHeaderActions, useHeaderSearch, type HeaderAction } from '../../shell/headerContext';
import { useProjects } from '../../shell/queries';
import { openReminderSource } from '../../shell/reminderSource';
import { Button, IconButton, focusRing } from '../../ui/Button';
import { ConfirmDialog } from '../../ui/ConfirmDialog';
import { GROUPS, PAGE_SIZE, groupReminders, moreLabel, type ReminderGroup } from './classify';

const REFRESH_MS = 30_000;
const DEFAULT_DAYS = 7;

const CHIP_LABELS: Record<ReminderGroup, string> = {
  overdue: 'Overdue',
  due: 'Due',
  upcoming: 'Upcoming',
  dismissed: 'Dismissed',
};

export function useDueWindows() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.dueWindows, queryFn: () => api.SettingsAPI.GetDueWindows() });
}

function useNow(everyMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), everyMs);
    return () => clearInterval(timer);
  }, [everyMs]);
  return now;
}

const fieldClass = `rounded-md border border-neutral-700 bg-neutral-900 px-2.5 py-1.5 text-sm text-neutral-100 placeholder:text-neutral-500 ${focusRing}`;

interface Draft {
  message: string;
  when: string;
}

export default function RemindersScreen() {
  const api = useApi();
  const navStore = useNavStore();
  const nav = useNavigation();
  const reminders = useQuery({
    queryKey: queryKeys.remindersAll,
    queryFn: () => api.ReminderAPI.ListAll(),
    refetchInterval: REFRESH_MS,
  });
  const projects = useProjects();
  const windows = useDueWindows();
  const reminderDays = windows.data?.reminderDays ?? DEFAULT_DAYS;
  const now = useNow(REFRESH_MS);
  const search = useHeaderSearch('Search reminders…');

  const [chips, setChips] = useState<Record<ReminderGroup, boolean>>({
    overdue: true,
    due: true,
    upcoming: true,
    dismissed: false,
  });
  const [shown, setShown] = useState<Record<ReminderGroup, number>>({
    overdue: PAGE_SIZE,
    due: PAGE_SIZE,
    upcoming: PAGE_SIZE,
    dismissed: PAGE_SIZE,
  });
  const [boxOpen, setBoxOpen] = useState(false);
  const [editing, setEditing] = useState<{ id: string; draft: Draft } | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<Reminder | null>(null);
  const [error, setError] = useState<string | null>(null);

  const groups = useMemo(() => {
    const needle = search.trim().toLowerCase();
    const list = (reminders.data ?? []).filter(
      (r) => !needle || r.message.toLowerCase().includes(needle),
    );
    return groupReminders(list, now, reminderDays);
  }, [reminders.data, search, now, reminderDays]);

  const projectNames = useMemo(
    () => new Map((projects.data ?? []).map((p) => [p.id, p.name])),
    [projects.data],
  );

  const actions = useMemo<HeaderAction[]>(
    () => [
      ...GROUPS.map((g) => ({
        id: `chip-${g}`,
        label: `${CHIP_LABELS[g]} (${groups[g].length})`,
        active: chips[g],
        onClick: () => setChips((c) => ({ ...c, [g]: !c[g] })),
      })),
      {
        id: 'new',
        label: 'New',
        title: 'New reminder',
        icon: <Plus size={14} />,
        primary: true,
        onClick: () => setBoxOpen(true),
      },
    ],
    [groups, chips],
  );
  useHeaderActions(actions);

  const reload = () => [queryKeys.reminders];
  const report = (e: unknown) => setError(e instanceof Error ? e.message : String(e));
  const create = useChange({
    call: (projectId: string, message: string, when: string) =>
      api.ReminderAPI.Create(projectId, '', '', '', message, when),
    refresh: reload,
  });
  const update = useChange({
    call: (id: string, message: string, when: string) => api.ReminderAPI.Update(id, message, when),
    refresh: reload,
  });
  const dismiss = useChange({ call: (id: string) => api.ReminderAPI.Dismiss(id), refresh: reload });
  const undismiss = useChange({ call: (id: string) => api.ReminderAPI.Undismiss(id), refresh: reload });
  const remove = useChange({ call: (id: string) => api.ReminderAPI.Delete(id), refresh: reload });

  const saveEdit = () => {
    if (!editing) return;
    const when = dateTimeFieldToWire(editing.draft.when);
    if (!when) return;
    const { id, draft } = editing;
    update(id, draft.message.trim(), when).then(() => {
      setEditing((e) => (e?.id === id ? null : e));
      setError(null);
    }, report);
  };

  const sections = GROUPS.filter((g) => chips[g] && groups[g].length > 0);
  const loading = reminders.isPending;

  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-5 px-6 py-6">
      {boxOpen && (
        <NewReminderBox
          projects={projects.data ?? []}
          defaultProject={nav.selectedProjectId ?? ''}
          onClose={() => setBoxOpen(false)}
          onCreate={(projectId, message, when) =>
            create(projectId, message, when).then(() => setError(null), (e: unknown) => {
              report(e);
              throw e;
            })
          }
        />
      )}
      {error && (
        <p role="alert" className="text-sm text-red-300">
          {error}
        </p>
      )}
      {reminders.error ? (
        <p role="alert" className="text-sm text-red-300">
          {reminders.error instanceof Error ? reminders.error.message : String(reminders.error)}
        </p>
      ) : loading ? (
        <p className="text-sm text-neutral-500">Loading…</p>
      ) : sections.length === 0 ? (
        <p className="text-sm text-neutral-400">
          No reminders in the selected filters{' '}
          <button
            type="button"
            onClick={() => setBoxOpen(true)}
            className={`rounded text-indigo-300 underline-offset-2 hover:underline ${focusRing}`}
          >
            Create one
          </button>
        </p>
      ) : (
        sections.map((g) => {
          const list = groups[g];
          const visible = list.slice(0, shown[g]);
          const more = moreLabel(visible.length, list.length);
          const title = g === 'due' ? `Due (≤${reminderDays}d)` : CHIP_LABELS[g];
          return (
            <section key={g} aria-label={title} className="flex flex-col gap-2">
              <h2 className="text-xs font-semibold uppercase tracking-wide text-neutral-400">
                {title} <span className="text-neutral-500">({list.length})</span>
              </h2>
              <ul className="divide-y divide-neutral-800 rounded-lg border border-neutral-800">
                {visible.map((r) => (
                  <ReminderRow
                    key={r.id}
                    reminder={r}
                    group={g}
                    projectName={r.projectId ? projectNames.get(r.projectId) : undefined}
                    editing={editing?.id === r.id ? editing.draft : null}
                    onEdit={() =>
                      setEditing({
                        id: r.id,
                        draft: { message: r.message, when: wireToDateTimeField(r.triggerAt) },
                      })
                    }
                    onDraft={(draft) => setEditing({ id: r.id, draft })}
                    onSave={saveEdit}
                    onCancel={() => setEditing(null)}
                    onSource={() => openReminderSource(navStore, r)}
                    onDismiss={() => void dismiss(r.id).catch(report)}
                    onRestore={() => void undismiss(r.id).catch(report)}
                    onDelete={() => setConfirmDelete(r)}
                  />
                ))}
              </ul>
              {more && (
                <button
                  type="button"
                  onClick={() => setShown((s) => ({ ...s, [g]: s[g] + PAGE_SIZE }))}
                  className={`self-start rounded-md px-2 py-1 text-sm text-indigo-300 hover:bg-neutral-900 ${focusRing}`}
                >
                  {more}
                </button>
              )}
            </section>
          );
        })
      )}
      {confirmDelete && (
        <ConfirmDialog
          title="Delete reminder?"
          message={confirmDelete.message || 'No message'}
          onCancel={() => setConfirmDelete(null)}
          onConfirm={() => {
            const id = confirmDelete.id;
            setConfirmDelete(null);
            if (editing?.id === id) setEditing(null);
            void remove(id).catch(report);
          }}
        />
      )}
    </div>
  );
}

function ReminderRow({
  reminder: r,
  group,
  projectName,
  editing,
  onEdit,
  onDraft,
  onSave,
  onCancel,
  onSource,
  onDismiss,
  onRestore,
  onDelete,
}: {
  reminder: Reminder;
  group: ReminderGroup;
  projectName?: string;
  editing: Draft | null;
  onEdit: () => void;
  onDraft: (d: Draft) => void;
  onSave: () => void;
  onCancel: () => void;
  onSource: () => void;
  onDismiss: () => void;
  onRestore: () => void;
  onDelete: () => void;
}) {
  const bell =
    group === 'overdue' || group === 'due' ? 'text-amber-400' : 'text-neutral-500';
  if (editing) {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        onSave();
      } else if (e.key === 'Escape') {
        e.preventDefault();
        onCancel();
      }
    };
    return (
      <li className="flex flex-wrap items-center gap-2 px-4 py-2" data-testid="reminder-edit">
        <input
          type="datetime-local"
          aria-label="Trigger time"
          value={editing.when}
          onChange={(e) => onDraft({ ...editing, when: e.target.value })}
          onKeyDown={onKey}
          className={fieldClass}
        />
        <input
          aria-label="Message"
          placeholder="What to remember…"
          value={editing.message}
          autoFocus
          onChange={(e) => onDraft({ ...editing, message: e.target.value })}
          onKeyDown={onKey}
          className={`min-w-0 flex-1 ${fieldClass}`}
        />
        <Button variant="primary" onClick={onSave} disabled={!editing.when}>
          Save
        </Button>
        <Button variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
      </li>
    );
  }
  const hasSource = Boolean(r.contextType && (r.contextId || r.projectId));
  return (
    <li className="group flex items-center gap-3 px-4 py-2 text-sm" data-testid="reminder-row">
      <Bell size={15} aria-hidden className={`shrink-0 ${bell}`} />
      <span className={`min-w-0 flex-1 truncate ${r.message ? 'text-neutral-200' : 'italic text-neutral-500'}`}>
        {r.message || 'No message'}
      </span>
      {projectName && <span className="shrink-0 truncate text-xs text-neutral-400">{projectName}</span>}
      <span className="shrink-0 text-xs tabular-nums text-neutral-400">{monthDayTime(r.triggerAt)}</span>
      <span className="flex shrink-0 items-center gap-0.5">
        {hasSource && (
          <IconButton size="sm" label="Go to source" onClick={onSource}>
            <ExternalLink size={13} />
          </IconButton>
        )}
        {!r.dismissed && (
          <IconButton size="sm" label="Edit" onClick={onEdit}>
            <Pencil size={13} />
          </IconButton>
        )}
        {r.dismissed ? (
          <IconButton size="sm" label="Restore" onClick={onRestore}>
            <RotateCcw size={13} />
          </IconButton>
        ) : (
          <IconButton size="sm" label="Mark done" onClick={onDismiss}>
            <Check size={13} />
          </IconButton>
        )}
        <IconButton size="sm" label="Delete" onClick={onDelete} className="hover:text-red-300">
          <Trash2 size={13} />
        </IconButton>
      </span>
    </li>
  );
}

function NewReminderBox({
  projects,
  defaultProject,
  onClose,
  onCreate,
}: {
  projects: { id: string; name: string }[];
  defaultProject: string;
  onClose: () => void;
  onCreate: (projectId: string, message: string, when: string) => Promise<unknown>;
}) {
  const [message, setMessage] = useState('');
  const [when, setWhen] = useState('');
  const [projectId, setProjectId] = useState(
    projects.some((p) => p.id === defaultProject) ? defaultProject : '',
  );
  const ready = message.trim() !== '' && dateTimeFieldToWire(when) !== '';
  const submit = () => {
    if (!ready) return;
    onCreate(projectId, message.trim(), dateTimeFieldToWire(when)).then(
      () => {
        setMessage('');
        setWhen('');
      },
      () => undefined,
    );
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      submit();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    }
  };
  return (
    <div
      role="group"
      aria-label="New reminder"
      className="flex flex-wrap items-center gap-2 rounded-lg border border-indigo-500/40 bg-neutral-900/60 p-3"
    >
      <input
        aria-label="Message"
        placeholder="What to remember…"
        value={message}
        autoFocus
        onChange={(e) => setMessage(e.target.value)}
        onKeyDown={onKey}
        className={`w-full ${fieldClass}`}
      />
      <input
        type="datetime-local"
        aria-label="Trigger time"
        value={when}
        onChange={(e) => setWhen(e.target.value)}
        onKeyDown={onKey}
        className={fieldClass}
      />
      <select
        aria-label="Project"
        value={projectId}
        onChange={(e) => setProjectId(e.target.value)}
        onKeyDown={onKey}
        className={fieldClass}
      >
        <option value="">Personal (no project)</option>
        {projects.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </select>
      {ready && (
        <Button variant="primary" onClick={submit}>
          Add ↵
        </Button>
      )}
      <span className="text-xs text-neutral-500">Esc to cancel</span>
    </div>
  );
}
