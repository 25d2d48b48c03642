// The headline deadline of a project: a chooser among the project's deadlines with "Clear
// headline deadline" and "+ New deadline", which creates a deadline and makes it the headline.
import { useQuery } from '@tanstack/react-query';
import { useId, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import { appendTo, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { Button, focusRing } from '../../ui/Button';
import { errorText } from '../../ui/errorText';

const CLEAR = '\u0000clear';
const NEW = '\u0000new';

function today(): string {
  const d = new Date();
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export function DeadlineChooser({
  projectId,
  deadlineId,
  onChoose,
}: {
  projectId: string;
  deadlineId: string | undefined;
  onChoose: (deadlineId: string) => Promise<unknown>;
}) {
  const api = useApi();
  const labelId = useId();
  const deadlines = useQuery({
    queryKey: queryKeys.deadlines(projectId),
    queryFn: () => api.DeadlineAPI.ListByProject(projectId),
  });
  const createDeadline = useChange({
    call: (name: string, date: string) => api.DeadlineAPI.Create(projectId, name, date, ''),
    onSuccess: (d) => [appendTo(queryKeys.deadlines(projectId), d), appendTo(queryKeys.deadlinesAll, d)],
    invalidate: () => [queryKeys.deadlines(projectId), queryKeys.deadlinesAll],
  });
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState('');
  const [date, setDate] = useState(today);
  const [error, setError] = useState<string | null>(null);

  const list = deadlines.data ?? [];
  // An id that names none of the project's deadlines shows as none.
  const current = list.some((d) => d.id === deadlineId) ? (deadlineId ?? '') : '';

  const run = (p: Promise<unknown>) => {
    setError(null);
    p.catch((e: unknown) => setError(errorText(e)));
  };

  const handleSelect = (value: string) => {
    if (value === NEW) {
      setAdding(true);
      return;
    }
    run(onChoose(value === CLEAR ? '' : value));
  };

  const handleCreate = () => {
    if (!name.trim()) return;
    run(
      createDeadline(name.trim(), date).then((d) => {
        setAdding(false);
        setName('');
        return onChoose(d.id);
      }),
    );
  };

  return (
    <div className="flex flex-col gap-1.5">
      <span id={labelId} className="text-xs font-medium uppercase tracking-wide text-neutral-500">
        Project deadline
      </span>
      <select
        aria-labelledby={labelId}
        value={current}
        onChange={(e) => handleSelect(e.target.value)}
        className={`w-64 rounded-md border border-neutral-700 bg-neutral-900 px-2 py-1.5 text-sm text-neutral-100 ${focusRing}`}
      >
        <option value="">—</option>
        {list.map((d) => (
          <option key={d.id} value={d.id}>
            {d.name} · {d.date.slice(0, 10)}
          </option>
        ))}
        {current && <option value={CLEAR}>Clear headline deadline</option>}
        <option value={NEW}>+ New deadline</option>
      </select>
      {adding && (
        <form
          className="mt-1 flex flex-wrap items-center gap-2"
          onSubmit={(e) => {
            e.preventDefault();
            handleCreate();
          }}
        >
          <input
            aria-label="Deadline name"
            placeholder="Deadline name"
            autoFocus
            value={name}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') {
                e.preventDefault();
                setAdding(false);
              }
            }}
            className={`w-48 rounded-md border border-neutral-700 bg-neutral-950 px-2 py-1 text-sm ${focusRing}`}
          />
          <input
            aria-label="Deadline date"
            type="date"
            required
            value={date}
            onChange={(e) => setDate(e.target.value)}
            className={`rounded-md border border-neutral-700 bg-neutral-950 px-2 py-1 text-sm ${focusRing}`}
          />
          <Button type="submit" variant="primary" disabled={!name.trim() || !date}>
            Create
          </Button>
          <Button onClick={() => setAdding(false)}>Cancel</Button>
        </form>
      )}
      {error && (
        <p role="alert" className="text-sm text-red-400">
          {error}
        </p>
      )}
    </div>
  );
}
