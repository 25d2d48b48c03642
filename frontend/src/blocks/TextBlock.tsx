// Text block: its stored document read-only ("Click to write…" when empty); a click switches to
// the editor ("Write something…"); leaving the editor saves {"body": document} and ends editing.
import type { JSONContent } from '@tiptap/core';
import { useCallback } from 'react';

import { fromEditorDoc, toEditorDoc } from '../editor/convert';
import { RichTextEditor } from '../editor/RichTextEditor';
import type { RttElement } from '../editor/schema';
import { focusRing } from '../ui/Button';
import { docIsEmpty, readTextBody, textContent, type EditorDoc } from './contentForms';
import type { BlockComponentProps } from './registry';
import { StaticDocument } from './StaticDocument';

export function TextBlock({ node, editing, onToggleEditing, onReplaceContent }: BlockComponentProps) {
  const doc = readTextBody(node.content);
  const onSave = useCallback(
    (nodes: RttElement[]) => onReplaceContent(textContent(toEditorDoc(nodes) as EditorDoc)),
    [onReplaceContent],
  );
  if (editing) {
    return (
      <div
        onBlur={(e) => {
          // Leaving the editor (not moving between its own controls) ends editing; the editor
          // saves on blur and again when it is taken down.
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) onToggleEditing(false);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Escape') onToggleEditing(false);
        }}
      >
        <RichTextEditor
          nodes={doc ? fromEditorDoc(doc as JSONContent) : undefined}
          onSave={onSave}
          autoFocus
          placeholder="Write something…"
        />
      </div>
    );
  }
  return (
    // A div, not a button: the document holds block elements (paragraphs, lists).
    <div
      role="button"
      tabIndex={0}
      onClick={() => onToggleEditing(true)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          onToggleEditing(true);
        }
      }}
      aria-label={docIsEmpty(doc) ? 'Click to write…' : 'Edit text'}
      className={`block w-full cursor-text rounded text-left ${focusRing}`}
    >
      {docIsEmpty(doc) ? (
        <span className="text-sm italic text-neutral-600">Click to write…</span>
      ) : (
        <StaticDocument doc={doc as JSONContent} />
      )}
    </div>
  );
}
