// The form for a reminder tied to a block: used by the "/Reminder" command and by the block
// menu's "Set Reminder".
import { useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Reminder } from '../../api/generated';
import { useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { Button } from '../../ui/Button';
import { FormBody, fieldClass, labelClass } from './FormDialog';
import { defaultTrigger, localInputToUtc, toLocalInput } from './time';

export interface ReminderFormProps {
  projectId: string;
  // The block (node) the reminder belongs to and its tree.
  nodeId: string;
  contextId: string;
  contextType: string;
  onCreated(reminder: Reminder): void;
  onClose(): void;
}

export function ReminderForm({
  projectId,
  nodeId,
  contextId,
  contextType,
  onCreated,
  onClose,
}: ReminderFormProps) {
  const api = useApi();
  const [when, setWhen] = useState(() => toLocalInput(defaultTrigger()));
  const [message, setMessage] = useState('');
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const create = useChange({
    call: (text: string, triggerAt: string) =>
      api.ReminderAPI.Create(projectId, nodeId, contextId, contextType, text, triggerAt),
    // Every reminder list (bell, reminders screen, per project) may hold it.
    refresh: () => [queryKeys.reminders],
  });
  const triggerAt = localInputToUtc(when);

  const submit = async () => {
    if (!triggerAt || saving) return;
    setSaving(true);
    setFailed(false);
    try {
      const reminder = await create(message.trim(), triggerAt);
      onCreated(reminder);
    } catch {
      setFailed(true);
      setSaving(false);
    }
  };

  return (
    <FormBody title="Set reminder" onClose={onClose} onSubmit={() => void submit()}>
      <label className={labelClass}>
        When
        <input
          type="datetime-local"
          required
          value={when}
          onChange={(e) => setWhen(e.target.value)}
          className={fieldClass}
        />
      </label>
      <label className={labelClass}>
        Message (optional)
        <input
          type="text"
          value={message}
          placeholder="What to remember…"
          onChange={(e) => setMessage(e.target.value)}
          className={fieldClass}
        />
      </label>
      {failed && (
        <p role="alert" className="mt-3 text-sm text-red-400">
          Failed to save reminder. Please try again.
        </p>
      )}
      <div className="mt-5 flex justify-end gap-2">
        <Button onClick={onClose}>Cancel</Button>
        <Button type="submit" variant="primary" disabled={!triggerAt || saving}>
          Set reminder
        </Button>
      </div>
    </FormBody>
  );
}
