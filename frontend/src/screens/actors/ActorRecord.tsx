// The open actor: names and attribute rows. The fields keep their own text while typed; a save
// goes out after a pause in typing, on leaving a field and on removing a row, one at a time and
// never with an empty first name.
import { Plus, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import type { Actor, JsonObject } from '../../api/generated';
import { fieldClass } from '../../components/recordLayout/RecordLayout';
import { Button, IconButton } from '../../ui/Button';
import { errorText } from '../../ui/errorText';
import { attributeObject, attributeRows, fullName, type AttributeRow } from './actorText';

const TYPING_PAUSE_MS = 800;

export interface ActorSave {
  name: string;
  lastName: string;
  attributes: JsonObject;
}

// Runs saves one after another; a save asked for while one is running replaces any other waiting
// one, so the last state always goes out and never two calls race.
export function useSerialSaver(run: (value: ActorSave) => Promise<unknown>, onError: (e: unknown) => void) {
  const running = useRef(false);
  const waiting = useRef<ActorSave | null>(null);
  const latestRun = useRef(run);
  latestRun.current = run;
  return async function save(value: ActorSave) {
    waiting.current = value;
    if (running.current) return;
    running.current = true;
    try {
      while (waiting.current) {
        const next = waiting.current;
        waiting.current = null;
        try {
          await latestRun.current(next);
        } catch (e) {
          onError(e);
        }
      }
    } finally {
      running.current = false;
    }
  };
}

function sameSave(a: ActorSave, b: ActorSave): boolean {
  return a.name === b.name && a.lastName === b.lastName && JSON.stringify(a.attributes) === JSON.stringify(b.attributes);
}

export function ActorRecord({
  actor,
  onSave,
}: {
  actor: Actor;
  onSave: (value: ActorSave) => Promise<unknown>;
}) {
  const [name, setName] = useState(actor.name);
  const [lastName, setLastName] = useState(actor.lastName);
  const [rows, setRows] = useState<AttributeRow[]>(() => attributeRows(actor.attributes));
  const [error, setError] = useState('');
  const saved = useRef<ActorSave>({
    name: actor.name.trim(),
    lastName: actor.lastName.trim(),
    attributes: attributeObject(attributeRows(actor.attributes)),
  });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const serial = useSerialSaver(
    async (v) => {
      await onSave(v);
      setError('');
    },
    (e) => {
      setError(errorText(e));
      // No first name is ever saved, so the next leave tries again.
      saved.current = { name: '', lastName: '', attributes: {} };
    },
  );

  const current = useRef({ name, lastName, rows });
  current.current = { name, lastName, rows };

  const saveNow = (override?: Partial<{ name: string; lastName: string; rows: AttributeRow[] }>) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const s = { ...current.current, ...override };
    if (s.name.trim() === '') return;
    const value: ActorSave = { name: s.name.trim(), lastName: s.lastName.trim(), attributes: attributeObject(s.rows) };
    if (sameSave(value, saved.current)) return;
    saved.current = value;
    void serial(value);
  };

  const typed = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => saveNow(), TYPING_PAUSE_MS);
  };

  // Whatever was typed last goes out when the record closes.
  useEffect(
    () => () => {
      if (timer.current) saveNow();
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const setRow = (i: number, patch: Partial<AttributeRow>) => {
    setRows((rs) => rs.map((r, j) => (j === i ? { ...r, ...patch } : r)));
    typed();
  };

  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-6 p-8">
      <h1 className="pr-10 text-2xl font-semibold text-neutral-100">{fullName(name, lastName) || 'Untitled'}</h1>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <label className="flex flex-col gap-1 text-xs font-medium text-neutral-400">
          First name
          <input
            className={fieldClass}
            value={name}
            onChange={(e) => {
              setName(e.target.value);
              typed();
            }}
            onBlur={() => saveNow()}
          />
        </label>
        <label className="flex flex-col gap-1 text-xs font-medium text-neutral-400">
          Last name
          <input
            className={fieldClass}
            value={lastName}
            onChange={(e) => {
              setLastName(e.target.value);
              typed();
            }}
            onBlur={() => saveNow()}
          />
        </label>
      </div>
      <section aria-label="Attributes" className="flex flex-col gap-2">
        <h2 className="text-sm font-semibold text-neutral-300">Attributes</h2>
        {rows.map((r, i) => (
          <div key={i} className="flex items-center gap-2">
            <input
              aria-label="key"
              placeholder="key"
              className={`${fieldClass} w-40`}
              value={r.key}
              onChange={(e) => setRow(i, { key: e.target.value })}
              onBlur={() => saveNow()}
            />
            <input
              aria-label="value"
              placeholder="value"
              className={`${fieldClass} min-w-0 flex-1`}
              value={r.value}
              onChange={(e) => setRow(i, { value: e.target.value })}
              onBlur={() => saveNow()}
            />
            <IconButton
              label="Remove attribute"
              onClick={() => {
                const next = rows.filter((_, j) => j !== i);
                setRows(next);
                saveNow({ rows: next });
              }}
            >
              <Trash2 size={14} aria-hidden />
            </IconButton>
          </div>
        ))}
        <div>
          <Button variant="ghost" onClick={() => setRows((rs) => [...rs, { key: '', value: '' }])}>
            <Plus size={14} aria-hidden />
            Add attribute
          </Button>
        </div>
      </section>
      {error && (
        <p role="alert" className="text-sm text-red-400">
          {error}
        </p>
      )}
    </div>
  );
}
