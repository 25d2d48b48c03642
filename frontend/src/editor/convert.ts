// The stored rich-text tree <-> the editor's document. Pure: no React, no editor instance, so the
// block views, the tests and anything that reads documents can share it.
import type { JSONContent } from '@tiptap/core';

import { EDITOR_TO_ELEMENT, ELEMENT_TO_EDITOR, RTT_PREFIX, type RttElement, type RttMark } from './schema';

function editorName(type: string): string {
  const suffix = type.startsWith(RTT_PREFIX) ? type.slice(RTT_PREFIX.length) : undefined;
  const name = suffix === undefined ? undefined : ELEMENT_TO_EDITOR[suffix];
  // An unknown element is never dropped: saving would then lose it for good.
  if (name === undefined) throw new Error(`Unknown rich-text element type: ${type}`);
  return name;
}

function elementType(name: string): string {
  const suffix = EDITOR_TO_ELEMENT[name];
  if (suffix === undefined) throw new Error(`Editor element without a stored type: ${name}`);
  return RTT_PREFIX + suffix;
}

function hasKeys(value: Record<string, unknown> | undefined): value is Record<string, unknown> {
  return value !== undefined && value !== null && Object.keys(value).length > 0;
}

function copyMarks(marks: readonly RttMark[] | undefined): RttMark[] | undefined {
  if (!marks || marks.length === 0) return undefined;
  return marks.map((m) => (hasKeys(m.attrs) ? { type: m.type, attrs: { ...m.attrs } } : { type: m.type }));
}

function toEditorNode(element: RttElement): JSONContent | null {
  const name = editorName(element.type);
  if (name === 'text') {
    // ProseMirror refuses empty text nodes; an empty run carries nothing worth keeping.
    if (!element.text) return null;
    const out: JSONContent = { type: 'text', text: element.text };
    const marks = copyMarks(element.marks);
    if (marks) out.marks = marks;
    return out;
  }
  const out: JSONContent = { type: name };
  if (hasKeys(element.attrs)) out.attrs = { ...element.attrs };
  const content = toEditorList(element.children);
  if (content.length > 0) out.content = content;
  return out;
}

function toEditorList(elements: readonly RttElement[] | undefined): JSONContent[] {
  const out: JSONContent[] = [];
  for (const element of elements ?? []) {
    const node = toEditorNode(element);
    if (node) out.push(node);
  }
  return out;
}

// The editor document for a stored "nodes" list; nothing stored is one empty paragraph.
export function toEditorDoc(nodes: RttElement[] | undefined): JSONContent {
  const content = toEditorList(nodes);
  return { type: 'doc', content: content.length > 0 ? content : [{ type: 'paragraph' }] };
}

// Attributes the editor adds that the stored format does not carry, left out while they hold
// their default: an ordered list's list-style type.
const EDITOR_ONLY_ATTRS: Readonly<Record<string, string>> = { orderedList: 'type' };

function storedAttrs(name: string, attrs: Record<string, unknown> | undefined) {
  const extra = EDITOR_ONLY_ATTRS[name];
  if (!attrs || extra === undefined || attrs[extra] !== null) return attrs;
  const { [extra]: _dropped, ...rest } = attrs;
  return rest;
}

function fromEditorNode(node: JSONContent): RttElement | null {
  const name = node.type ?? '';
  if (name === 'text') {
    if (!node.text) return null;
    const out: RttElement = { type: elementType('text'), text: node.text };
    const marks = copyMarks(node.marks as RttMark[] | undefined);
    if (marks) out.marks = marks;
    return out;
  }
  const out: RttElement = { type: elementType(name) };
  const attrs = storedAttrs(name, node.attrs);
  if (hasKeys(attrs)) out.attrs = { ...attrs };
  const children = fromEditorList(node.content);
  if (children.length > 0) out.children = children;
  return out;
}

function fromEditorList(nodes: readonly JSONContent[] | undefined): RttElement[] {
  const out: RttElement[] = [];
  for (const node of nodes ?? []) {
    const element = fromEditorNode(node);
    if (element) out.push(element);
  }
  return out;
}

// The stored "nodes" list of an editor document (the top-level elements of its "doc").
export function fromEditorDoc(doc: JSONContent): RttElement[] {
  if (doc.type !== 'doc') throw new Error(`Not an editor document: ${doc.type ?? '(no type)'}`);
  return fromEditorList(doc.content);
}
