// Shared shape of the editor's inline atoms: one indivisible, selectable element inside a line,
// drawn by a React view. The attributes travel through HTML (copy and paste inside the editor)
// as one JSON attribute, so numbers, booleans and null come back with their types.
import { Node, type Attributes } from '@tiptap/core';
import { ReactNodeViewRenderer, type ReactNodeViewProps } from '@tiptap/react';
import type { ComponentType } from 'react';

import { ATOM_DEFAULTS, type AtomName } from '../schema';

function readAttrs(element: HTMLElement): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(element.getAttribute('data-attrs') ?? '{}');
    return parsed !== null && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function atomNode(
  name: AtomName,
  view: ComponentType<ReactNodeViewProps>,
  plainText: (attrs: Record<string, unknown>) => string,
) {
  const defaults: Record<string, unknown> = ATOM_DEFAULTS[name];
  return Node.create({
    name,
    group: 'inline',
    inline: true,
    atom: true,
    selectable: true,
    draggable: false,

    addAttributes() {
      const attributes: Attributes = {};
      for (const [key, value] of Object.entries(defaults)) {
        attributes[key] = {
          default: value,
          parseHTML: (element: HTMLElement) => {
            const attrs = readAttrs(element);
            return key in attrs ? attrs[key] : value;
          },
          // Written once for all attributes by the node's renderHTML.
          renderHTML: () => ({}),
        };
      }
      return attributes;
    },

    parseHTML() {
      return [{ tag: `span[data-type="${name}"]` }];
    },

    renderHTML({ node }) {
      return [
        'span',
        { 'data-type': name, 'data-attrs': JSON.stringify(node.attrs) },
        plainText(node.attrs),
      ];
    },

    renderText({ node }) {
      return plainText(node.attrs);
    },

    addNodeView() {
      return ReactNodeViewRenderer(view, { as: 'span' });
    },
  });
}

export function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}
