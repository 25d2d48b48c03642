// The open actor: names and attribute rows. The name fields keep their own text while typed and
// save on leaving; the rows save themselves after a pause. Every save carries both names and the
// latest attributes, goes out one at a time, and none is sent while the first name is empty.
import { useMemo, useRef, useState } from 'react';

import type { Actor, JsonObject } from '../../api/generated';
import { AttributeRows } from '../../components/attributes/AttributeRows';
import { objectFrom, rowsFrom, sameObject, serialSaver } from '../../components/attributes/rows';
import { fieldClass } from '../../components/recordLayout/RecordLayout';
import { errorText } from '../../ui/errorText';
import { fullName } from './actorText';

export interface ActorSave {
  name: string;
  lastName: string;
  attributes: JsonObject;
}

export function ActorRecord({ actor, onSave }: { actor: Actor; onSave: (value: ActorSave) => Promise<unknown> }) {
  const [name, setName] = useState(actor.name);
  const [lastName, setLastName] = useState(actor.lastName);
  const [error, setError] = useState('');
  const names = useRef({ name, lastName });
  names.current = { name, lastName };
  const attributes = useRef<JsonObject>(objectFrom(rowsFrom(actor.attributes)));
  const saved = useRef<ActorSave>({ name: actor.name.trim(), lastName: actor.lastName.trim(), attributes: attributes.current });
  const saveRef = useRef(onSave);
  saveRef.current = onSave;
  const saver = useMemo(
    () =>
      serialSaver<ActorSave>(
        async (v) => {
          await saveRef.current(v);
          setError('');
        },
        (e) => {
          setError(errorText(e));
          // No first name is ever saved, so the next change tries again.
          saved.current = { ...saved.current, name: '' };
        },
      ),
    [],
  );

  // Sends the names and attributes as they stand now; false when the first name is empty.
  const save = (): boolean => {
    const value: ActorSave = {
      name: names.current.name.trim(),
      lastName: names.current.lastName.trim(),
      attributes: attributes.current,
    };
    if (value.name === '') return false;
    const s = saved.current;
    if (value.name === s.name && value.lastName === s.lastName && sameObject(value.attributes, s.attributes)) return true;
    saved.current = value;
    saver.push(value);
    return true;
  };

  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-6 p-8">
      <h1 className="pr-10 text-2xl font-semibold text-neutral-100">{fullName(name, lastName) || 'Untitled'}</h1>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <label className="flex flex-col gap-1 text-xs font-medium text-neutral-400">
          First name
          <input className={fieldClass} value={name} onChange={(e) => setName(e.target.value)} onBlur={() => save()} />
        </label>
        <label className="flex flex-col gap-1 text-xs font-medium text-neutral-400">
          Last name
          <input className={fieldClass} value={lastName} onChange={(e) => setLastName(e.target.value)} onBlur={() => save()} />
        </label>
      </div>
      <section aria-label="Attributes" className="flex flex-col gap-2">
        <h2 className="text-sm font-semibold text-neutral-300">Attributes</h2>
        <AttributeRows
          value={actor.attributes}
          onSave={async (next) => {
            attributes.current = next;
            // Kept for the save that follows a first name being given again.
            if (!save()) throw new Error('Give the actor a first name to save it');
          }}
          onError={(e) => setError(errorText(e))}
        />
      </section>
      {error && (
        <p role="alert" className="text-sm text-red-400">
          {error}
        </p>
      )}
    </div>
  );
}
