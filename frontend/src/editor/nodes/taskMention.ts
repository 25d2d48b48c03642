import { MentionChipView } from '../views/MentionChip';
import { atomNode, text } from './atom';

export const TaskMention = atomNode('taskMention', MentionChipView, (a) => text(a.title));
