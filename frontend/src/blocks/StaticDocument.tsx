// A rich-text document drawn read-only as plain React elements, without an editor: cheap enough
// for hundreds of blocks (a live editor costs some 30 ms each to build). Inline atoms show as chips with their label; every stored text is a
// React child, never markup.
import type { JSONContent } from '@tiptap/core';
import { Fragment, type ReactNode } from 'react';

import '../editor/editor.css';

const ALIGNS = new Set(['left', 'center', 'right', 'justify']);

function str(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

// The words an inline atom shows in its chip.
export function atomLabel(node: JSONContent): string {
  const a = node.attrs ?? {};
  switch (node.type) {
    case 'actorMention':
      return [str(a.name), str(a.lastName)].filter(Boolean).join(' ');
    case 'deadlineMention':
      return [str(a.name), str(a.date)].filter(Boolean).join(' · ');
    case 'reminderMention':
      return [str(a.message), str(a.triggerAt)].filter(Boolean).join(' · ');
    case 'attachmentEmbed':
      return str(a.filename);
    case 'linkPreviewMention':
      return str(a.title) || str(a.url);
    default:
      return str(a.title) || str(a.name) || str(a.url) || str(a.text);
  }
}

// Marks as the editor draws them (so the editor's stylesheet applies to both).
const MARK_TAGS: Record<string, 'strong' | 'em' | 'u' | 's' | 'code'> = {
  bold: 'strong',
  italic: 'em',
  underline: 'u',
  strike: 's',
  code: 'code',
};

function inline(nodes: JSONContent[] | undefined): ReactNode[] {
  return (nodes ?? []).map((n, i) => {
    if (n.type === 'text') {
      let out: ReactNode = n.text ?? '';
      for (const m of n.marks ?? []) {
        const Tag = MARK_TAGS[m.type];
        if (Tag) out = <Tag>{out}</Tag>;
      }
      return <Fragment key={i}>{out}</Fragment>;
    }
    if (n.type === 'hardBreak') return <br key={i} />;
    return (
      <span key={i} className="mx-0.5 rounded bg-neutral-800 px-1.5 py-0.5 text-[0.9em] text-indigo-200">
        {atomLabel(n)}
      </span>
    );
  });
}

function block(n: JSONContent, key: number): ReactNode {
  const align = str(n.attrs?.textAlign);
  const style = ALIGNS.has(align) ? { textAlign: align as 'left' } : undefined;
  const children = n.content ?? [];
  switch (n.type) {
    case 'paragraph':
      return (
        <p key={key} style={style}>
          {children.length ? inline(children) : <br />}
        </p>
      );
    case 'heading': {
      const Tag = n.attrs?.level === 1 ? 'h1' : n.attrs?.level === 3 ? 'h3' : 'h2';
      return (
        <Tag key={key} style={style}>
          {inline(children)}
        </Tag>
      );
    }
    case 'bulletList':
      return <ul key={key}>{children.map(block)}</ul>;
    case 'orderedList':
      return (
        <ol key={key} start={typeof n.attrs?.start === 'number' ? n.attrs.start : undefined}>
          {children.map(block)}
        </ol>
      );
    case 'listItem':
      return <li key={key}>{children.map(block)}</li>;
    case 'blockquote':
      return <blockquote key={key}>{children.map(block)}</blockquote>;
    case 'codeBlock':
      return (
        <pre key={key}>
          <code>{children.map((c) => c.text ?? '').join('')}</code>
        </pre>
      );
    case 'horizontalRule':
      return <hr key={key} />;
    default:
      // An inline atom standing at block level in an odd document: still shown.
      return <p key={key}>{inline([n])}</p>;
  }
}

// Drawn inside the editor's own classes, so the static and the live document look the same and
// swapping one for the other does not move anything.
export function StaticDocument({ doc }: { doc: JSONContent }) {
  return (
    <div className="lh-rich-text">
      <div className="ProseMirror lh-static-document">{(doc.content ?? []).map(block)}</div>
    </div>
  );
}
