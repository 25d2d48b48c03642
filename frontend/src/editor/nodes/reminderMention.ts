import { MentionChipView } from '../views/MentionChip';
import { atomNode, text } from './atom';

export const ReminderMention = atomNode('reminderMention', MentionChipView, (a) => [text(a.message), text(a.triggerAt)].filter(Boolean).join(' · '));
