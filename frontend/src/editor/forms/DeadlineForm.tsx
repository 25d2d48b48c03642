// "Create new deadline" from the "/" menu: a name and a date, made in the given project.
import { useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Deadline } from '../../api/generated';
import { appendTo, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { Button } from '../../ui/Button';
import { errorText } from '../../ui/errorText';
import { localDate } from '../slash/records';
import { FormBody, fieldClass, labelClass } from './FormDialog';

export interface DeadlineFormProps {
  projectId: string;
  onCreated(deadline: Deadline): void;
  onClose(): void;
}

export function DeadlineForm({ projectId, onCreated, onClose }: DeadlineFormProps) {
  const api = useApi();
  const [name, setName] = useState('');
  const [date, setDate] = useState(() => localDate());
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const create = useChange({
    call: (n: string, d: string) => api.DeadlineAPI.Create(projectId, n, d, ''),
    onSuccess: (deadline: Deadline) => [
      appendTo(queryKeys.deadlines(projectId), deadline),
      appendTo(queryKeys.deadlinesAll, deadline),
    ],
  });
  const ready = name.trim() !== '' && /^\d{4}-\d{2}-\d{2}$/.test(date);

  const submit = async () => {
    if (!ready || saving) return;
    setSaving(true);
    setError(null);
    try {
      onCreated(await create(name.trim(), date));
    } catch (err) {
      setError(errorText(err));
      setSaving(false);
    }
  };

  return (
    <FormBody title="New deadline" onClose={onClose} onSubmit={() => void submit()}>
      <label className={labelClass}>
        Name
        <input
          type="text"
          value={name}
          placeholder="Deadline name"
          onChange={(e) => setName(e.target.value)}
          className={fieldClass}
        />
      </label>
      <label className={labelClass}>
        Date
        <input
          type="date"
          required
          value={date}
          onChange={(e) => setDate(e.target.value)}
          className={fieldClass}
        />
      </label>
      {error && (
        <p role="alert" className="mt-3 text-sm text-red-400">
          {error}
        </p>
      )}
      <div className="mt-5 flex justify-end gap-2">
        <Button onClick={onClose}>Cancel</Button>
        <Button type="submit" variant="primary" disabled={!ready || saving}>
          Create
        </Button>
      </div>
    </FormBody>
  );
}
