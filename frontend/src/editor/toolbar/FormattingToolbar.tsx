// PLACEHOLDER until the toolbar lands.
import type { Editor } from '@tiptap/react';

export function FormattingToolbar(_props: { editor: Editor | null }) {
  return null;
}
