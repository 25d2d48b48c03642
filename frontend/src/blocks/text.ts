// Plain text of a stored rich-text document (one line per block element), and whether a block
// holds anything written.
import type { JsonObject } from '../api/client';
import { docIsEmpty, readTextBody } from './contentForms';

const TEXT = 'urn:lh:node:rtt:text';
const HARD_BREAK = 'urn:lh:node:rtt:hard-break';
const INLINE_PREFIX = 'urn:lh:node:rtt:';

// Block elements end a line; everything else flows inline.
const BLOCK_ELEMENTS = new Set(
  ['paragraph', 'heading', 'bullet-list', 'ordered-list', 'list-item', 'blockquote', 'code-block', 'horizontal-rule'].map(
    (t) => INLINE_PREFIX + t,
  ),
);

// Attribute keys that name what an inline element points at, in order of preference.
const LABEL_KEYS = ['title', 'name', 'filename', 'message', 'text', 'url'] as const;

function isObject(v: unknown): v is JsonObject {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function text(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

function inlineLabel(el: JsonObject): string {
  const attrs = isObject(el.attrs) ? el.attrs : {};
  if (typeof attrs.name === 'string' && typeof attrs.lastName === 'string' && attrs.lastName) {
    return `${attrs.name} ${attrs.lastName}`;
  }
  for (const key of LABEL_KEYS) {
    const value = text(attrs[key]);
    if (value) return value;
  }
  return '';
}

// Walks a list of document elements into lines; values of the wrong kind are skipped.
function walk(elements: unknown, lines: string[], current: { line: string }): void {
  if (!Array.isArray(elements)) return;
  for (const el of elements) {
    if (!isObject(el)) continue;
    const type = text(el.type);
    if (type === TEXT) {
      current.line += text(el.text);
    } else if (type === HARD_BREAK) {
      lines.push(current.line);
      current.line = '';
    } else if (BLOCK_ELEMENTS.has(type)) {
      if (current.line) lines.push(current.line);
      current.line = '';
      walk(el.children, lines, current);
      if (current.line) lines.push(current.line);
      current.line = '';
    } else {
      current.line += inlineLabel(el);
      walk(el.children, lines, current);
    }
  }
}

export function documentText(content: JsonObject): string {
  const lines: string[] = [];
  const current = { line: '' };
  walk(content.nodes, lines, current);
  if (current.line) lines.push(current.line);
  return lines.join('\n');
}

// Whether a block, or anything below it, holds something the user wrote: deleting such a block
// asks first.
export interface ContentNode {
  type: string;
  content: JsonObject;
  children: readonly ContentNode[];
}

export function nodeHasContent(node: ContentNode): boolean {
  const c = node.content;
  let own: string;
  switch (node.type) {
    case 'urn:lh:node:text':
      return !docIsEmpty(readTextBody(c)) || node.children.some(nodeHasContent);
    case 'urn:lh:node:heading':
      own = text(c.text);
      break;
    case 'urn:lh:node:checklist':
    case 'urn:lh:node:radiobutton':
      own = text(c.label);
      break;
    case 'urn:lh:node:question':
      own = text(c.question) + text(c.conclusion);
      break;
    default:
      own = documentText(c);
  }
  return own.trim() !== '' || node.children.some(nodeHasContent);
}
