// Kept from stored documents so that they open and save unchanged; no command creates one.
import { SlackMessageView } from '../views/SlackMessage';
import { atomNode, text } from './atom';

export const SlackMessage = atomNode('slackMessage', SlackMessageView, (a) => text(a.url));
