import { SlackMessageView } from '../views/SlackMessage';
import { atomNode, text } from './atom';

export const SlackMessage = atomNode('slackMessage', SlackMessageView, (a) => text(a.url));
