// Plain text of a block for the simple block view: the fields of the simple blocks, and for a
// content group the text runs of its rich-text document, one line per block element.
import type { JsonObject, NormalNode } from '../api/client';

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

export function blockText(node: Pick<NormalNode, 'type' | 'content'>): string {
  const c = node.content;
  switch (node.type) {
    case 'urn:lh:node:text':
      return text(c.body);
    case 'urn:lh:node:heading':
      return text(c.text);
    case 'urn:lh:node:checklist':
      return `${c.checked === true ? '☑' : '☐'} ${text(c.label)}`.trimEnd();
    case 'urn:lh:node:radiobutton':
      return text(c.label);
    case 'urn:lh:node:question':
      return text(c.question);
    default:
      return documentText(c);
  }
}
