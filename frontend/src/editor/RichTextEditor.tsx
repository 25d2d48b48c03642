// PLACEHOLDER until the editor lands: the contract the block tree and the screens build on.
import type { Ref } from 'react';

import type { ContentGroupActions } from './context';
import type { RttElement } from './schema';

export interface RichTextEditorHandle {
  // Saves the current document now (the block tree's "Retry").
  save(): void;
  focus(): void;
}

export interface RichTextEditorProps {
  // The stored document's top-level elements (content.nodes); undefined or [] is one empty
  // paragraph.
  nodes: RttElement[] | undefined;
  // Called with the converted document on blur (always), after about 1 s without typing, before
  // the window unloads and when the editor is taken down (those three only when the document
  // changed since the last successful save). The editor counts its document as unsaved until the
  // promise resolves; while unsaved, a new `nodes` value (a reloaded tree) does not replace it.
  onSave(nodes: RttElement[]): Promise<void>;
  actions?: ContentGroupActions;
  autoFocus?: boolean;
  editable?: boolean;
  placeholder?: string;
  handleRef?: Ref<RichTextEditorHandle>;
  className?: string;
}

export function RichTextEditor(_props: RichTextEditorProps) {
  return null;
}
