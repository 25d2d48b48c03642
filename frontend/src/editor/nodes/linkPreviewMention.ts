import { LinkPreviewView } from '../views/LinkPreviewCard';
import { atomNode, text } from './atom';

export const LinkPreviewMention = atomNode('linkPreviewMention', LinkPreviewView, (a) => text(a.url));
