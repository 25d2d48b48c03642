// The message composer's rules: which key sends, when a document counts as empty, and how a
// stored body is read back for drawing.
import type { JSONContent } from '@tiptap/core';

export interface ComposerKey {
  key: string;
  shiftKey: boolean;
  isComposing: boolean;
  keyCode?: number;
}

// Enter sends; Shift+Enter is left to the editor (a new line). While an input method composes a
// character, Enter confirms the character and never sends (keyCode 229 is the composing key on
// engines that do not set isComposing on the confirming press).
export function sendsMessage(e: ComposerKey): boolean {
  if (e.key !== 'Enter' || e.shiftKey) return false;
  return !e.isComposing && e.keyCode !== 229;
}

// Empty: no top-level element with content and no code block (an empty code block is still
// something the user chose to send).
export function isEmptyDocument(doc: JSONContent | null): boolean {
  const top = doc?.content ?? [];
  return !top.some((n) => n.type === 'codeBlock' || (n.content?.length ?? 0) > 0);
}

// A stored body as a document: older messages hold plain text (or anything that is not an
// editor document) and are shown as one paragraph of it.
export function bodyDocument(body: string): JSONContent {
  try {
    const parsed: unknown = JSON.parse(body);
    if (parsed && typeof parsed === 'object' && (parsed as JSONContent).type === 'doc') {
      const doc = parsed as JSONContent;
      return Array.isArray(doc.content) ? doc : { type: 'doc', content: [] };
    }
  } catch {
    // not JSON: plain text
  }
  return { type: 'doc', content: [{ type: 'paragraph', content: body ? [{ type: 'text', text: body }] : [] }] };
}
