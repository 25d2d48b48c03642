import { MentionChipView } from '../views/MentionChip';
import { atomNode, text } from './atom';

export const DeadlineMention = atomNode('deadlineMention', MentionChipView, (a) => [text(a.name), text(a.date)].filter(Boolean).join(' · '));
