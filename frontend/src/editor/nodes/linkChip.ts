import { LinkChipView } from '../views/LinkChip';
import { atomNode, text } from './atom';

export const LinkChip = atomNode('linkChip', LinkChipView, (a) => text(a.url));
