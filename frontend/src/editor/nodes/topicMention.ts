import { MentionChipView } from '../views/MentionChip';
import { atomNode, text } from './atom';

export const TopicMention = atomNode('topicMention', MentionChipView, (a) => text(a.name));
