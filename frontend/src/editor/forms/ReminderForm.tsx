// PLACEHOLDER until the reminder form lands: the form for a reminder tied to a block.
import type { Reminder } from '../../api/generated';

export interface ReminderFormProps {
  projectId: string;
  // The block (node) the reminder belongs to and its tree.
  nodeId: string;
  contextId: string;
  contextType: string;
  onCreated(reminder: Reminder): void;
  onClose(): void;
}

export function ReminderForm(_props: ReminderFormProps) {
  return null;
}
