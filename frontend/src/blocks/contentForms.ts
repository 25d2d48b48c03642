// What the simple blocks read from and write to their content. Reading tolerates any stored
// shape (older or damaged content shows as empty fields); writing produces exactly the keys of
// each type.
import type { JsonObject } from '../api/client';

export type HeadingLevel = 1 | 2 | 3;

function str(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

export function readHeading(c: JsonObject): { level: HeadingLevel; text: string } {
  const level = c.level === 1 || c.level === 2 || c.level === 3 ? c.level : 2;
  return { level, text: str(c.text) };
}

export function headingContent(level: HeadingLevel, text: string): JsonObject {
  return { level, text: text.trim() };
}

export function readChecklist(c: JsonObject): { label: string; checked: boolean } {
  return { label: str(c.label), checked: c.checked === true };
}

export function checklistContent(label: string, checked: boolean): JsonObject {
  return { label: label.trim(), checked };
}

export function readQuestion(c: JsonObject): { label: string; options: string[]; selected: string | null } {
  const options = Array.isArray(c.options) ? c.options.filter((o): o is string => typeof o === 'string') : [];
  const selected = typeof c.selected === 'string' && options.includes(c.selected) ? c.selected : null;
  return { label: str(c.label), options: options.length ? options : ['Yes', 'No'], selected };
}

export function questionContent(label: string, options: readonly string[], selected: string | null): JsonObject {
  return { label: label.trim(), options: [...options], selected };
}

// Clicking an option selects it; clicking the selected one clears the choice.
export function toggledOption(selected: string | null, clicked: string): string | null {
  return selected === clicked ? null : clicked;
}

// A text block stores the editor's own document under "body"; the initial content is "".
export interface EditorDoc {
  type: 'doc';
  content: JsonObject[];
}

export function readTextBody(c: JsonObject): EditorDoc | null {
  const body = c.body;
  if (body && typeof body === 'object' && !Array.isArray(body) && (body as JsonObject).type === 'doc') {
    const content = (body as JsonObject).content;
    return { type: 'doc', content: Array.isArray(content) ? (content as JsonObject[]) : [] };
  }
  // Plain text from older data: one paragraph per line.
  const text = str(body);
  if (!text) return null;
  return {
    type: 'doc',
    content: text.split('\n').map((line) => (line ? { type: 'paragraph', content: [{ type: 'text', text: line }] } : { type: 'paragraph' })),
  };
}

export function textContent(doc: EditorDoc): JsonObject {
  return { body: doc as unknown as JsonObject };
}

// Elements that hold other elements; everything else (a rule, an inline atom) counts as content.
const CONTAINERS = new Set(['doc', 'paragraph', 'heading', 'bulletList', 'orderedList', 'listItem', 'blockquote', 'codeBlock', 'hardBreak']);

// Whether an editor document holds anything a user would see.
export function docIsEmpty(doc: EditorDoc | null): boolean {
  const visit = (nodes: unknown): boolean =>
    Array.isArray(nodes) &&
    nodes.some((n) => {
      if (!n || typeof n !== 'object') return false;
      const o = n as JsonObject;
      if (o.type === 'text') return str(o.text).trim() !== '';
      return CONTAINERS.has(str(o.type)) ? visit(o.content) : true;
    });
  return !doc || !visit(doc.content);
}
