// The editor's extension set, in order. The order matters twice: ProseMirror ranks marks by
// their order in the schema (which decides how overlapping marks nest when saved), and keyboard
// shortcuts of equal priority are tried in list order. The starter set comes first (the document
// model), then what extends its nodes (alignment), the inline atoms, and last the behaviour
// (placeholder, add-block keys, paste rules); the add-block keys carry their own priority above
// the hard break's.
import type { AnyExtension } from '@tiptap/core';

import type { ContentGroupActions } from '../context';
import { ActorMention } from '../nodes/actorMention';
import { AttachmentEmbed } from '../nodes/attachmentEmbed';
import { DeadlineMention } from '../nodes/deadlineMention';
import { LinkChip } from '../nodes/linkChip';
import { LinkPreviewMention } from '../nodes/linkPreviewMention';
import { MeetingMention } from '../nodes/meetingMention';
import { ReminderMention } from '../nodes/reminderMention';
import { SlackMessage } from '../nodes/slackMessage';
import { TaskMention } from '../nodes/taskMention';
import { TopicMention } from '../nodes/topicMention';
import { WikiMention } from '../nodes/wikiMention';
import { AddBlockKeys } from './addBlockKeys';
import { PasteLinks } from './pasteLinks';
import { placeholder } from './placeholder';
import { Basics } from './starterKit';
import { Alignment } from './textAlign';

export const ATOM_NODES: AnyExtension[] = [
  MeetingMention,
  ActorMention,
  DeadlineMention,
  ReminderMention,
  WikiMention,
  TaskMention,
  TopicMention,
  LinkPreviewMention,
  LinkChip,
  AttachmentEmbed,
  SlackMessage,
];

// Everything that shapes the document: the schema the stored format maps onto.
export const DOCUMENT_EXTENSIONS: AnyExtension[] = [Basics, Alignment, ...ATOM_NODES];

export interface EditorExtensionOptions {
  placeholder?: string;
  getActions?: () => ContentGroupActions | undefined;
}

export function editorExtensions(options: EditorExtensionOptions = {}): AnyExtension[] {
  return [
    ...DOCUMENT_EXTENSIONS,
    placeholder(options.placeholder),
    AddBlockKeys.configure({ getActions: options.getActions ?? (() => undefined) }),
    PasteLinks,
  ];
}
