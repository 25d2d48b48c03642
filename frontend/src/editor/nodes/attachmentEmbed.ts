import { AttachmentEmbedView } from '../views/AttachmentEmbed';
import { atomNode, text } from './atom';

export const AttachmentEmbed = atomNode('attachmentEmbed', AttachmentEmbedView, (a) => text(a.filename));
