import { MentionChipView } from '../views/MentionChip';
import { atomNode, text } from './atom';

export const WikiMention = atomNode('wikiMention', MentionChipView, (a) => text(a.title));
