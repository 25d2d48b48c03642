// The names of the editor's document and of the stored rich-text tree, side by side. The editor
// and the conversion module both read this table, so a name is never spelled twice.

// Stored element type (urn:lh:node:rtt:<suffix>) -> editor node name.
export const RTT_PREFIX = 'urn:lh:node:rtt:';

export const ELEMENT_TO_EDITOR: Readonly<Record<string, string>> = {
  paragraph: 'paragraph',
  heading: 'heading',
  text: 'text',
  'bullet-list': 'bulletList',
  'ordered-list': 'orderedList',
  'list-item': 'listItem',
  blockquote: 'blockquote',
  'code-block': 'codeBlock',
  'hard-break': 'hardBreak',
  'horizontal-rule': 'horizontalRule',
  'meeting-mention': 'meetingMention',
  'actor-mention': 'actorMention',
  'deadline-mention': 'deadlineMention',
  'reminder-mention': 'reminderMention',
  'link-preview': 'linkPreviewMention',
  'link-chip': 'linkChip',
  'slack-message': 'slackMessage',
  'wiki-mention': 'wikiMention',
  'task-mention': 'taskMention',
  'topic-mention': 'topicMention',
  'attachment-embed': 'attachmentEmbed',
  // Older documents: read as an embed, always written back as attachment-embed.
  'attachment-mention': 'attachmentEmbed',
};

// Editor node name -> stored element suffix (the reverse table; attachmentEmbed writes the new
// form).
export const EDITOR_TO_ELEMENT: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(ELEMENT_TO_EDITOR)
    .filter(([suffix]) => suffix !== 'attachment-mention')
    .map(([suffix, name]) => [name, suffix]),
);

export const MARKS = ['bold', 'italic', 'underline', 'strike', 'code'] as const;
export type MarkName = (typeof MARKS)[number];

export const TEXT_ALIGNS = ['left', 'center', 'right', 'justify'] as const;
export type TextAlign = (typeof TEXT_ALIGNS)[number];

// The single, indivisible inline elements and their attributes with default values.
export const ATOM_DEFAULTS = {
  meetingMention: { id: null, title: 'Meeting' },
  actorMention: { id: null, name: 'New Actor', lastName: '' },
  deadlineMention: { id: null, name: 'Deadline', date: '' },
  reminderMention: { id: null, message: 'Reminder', triggerAt: '', dismissed: false },
  wikiMention: { id: null, title: 'Page' },
  taskMention: { id: null, title: 'Task' },
  topicMention: { id: null, name: 'Topic' },
  linkPreviewMention: {
    url: '',
    previewType: '',
    title: '',
    subtitle: '',
    status: '',
    issueType: '',
    loaded: false,
    error: '',
  },
  linkChip: { url: '' },
  attachmentEmbed: { attachmentId: '', projectId: '', filename: '', mimeType: '' },
  // Kept from stored documents only: the editor offers no way to make one.
  slackMessage: {
    url: '',
    author: '',
    authorAvatar: '',
    text: '',
    channel: '',
    timestamp: '',
    isReply: false,
  },
} as const;

export type AtomName = keyof typeof ATOM_DEFAULTS;
export type MentionName =
  | 'meetingMention'
  | 'actorMention'
  | 'deadlineMention'
  | 'reminderMention'
  | 'wikiMention'
  | 'taskMention'
  | 'topicMention';

export const MENTION_NAMES: readonly MentionName[] = [
  'meetingMention',
  'actorMention',
  'deadlineMention',
  'reminderMention',
  'wikiMention',
  'taskMention',
  'topicMention',
];

// One element of the stored rich-text tree.
export interface RttMark {
  type: string;
  attrs?: Record<string, unknown>;
}
export interface RttElement {
  type: string;
  attrs?: Record<string, unknown>;
  children?: RttElement[];
  text?: string;
  marks?: RttMark[];
}

export type CalloutVariant = 'warning' | 'error' | 'success';
