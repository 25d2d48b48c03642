import { MentionChipView } from '../views/MentionChip';
import { atomNode, text } from './atom';

export const MeetingMention = atomNode('meetingMention', MentionChipView, (a) => text(a.title));
