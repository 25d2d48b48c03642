import { MentionChipView } from '../views/MentionChip';
import { atomNode, text } from './atom';

export const ActorMention = atomNode('actorMention', MentionChipView, (a) => [text(a.name), text(a.lastName)].filter(Boolean).join(' '));
