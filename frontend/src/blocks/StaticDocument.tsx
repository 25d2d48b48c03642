// A rich-text document drawn read-only as plain React elements, without an editor: cheap enough
// for hundreds of blocks. Inline atoms show as chips with their label; every stored text is a
// React child, never markup.
import type { JSONContent } from '@tiptap/core';
import type { ReactNode } from 'react';

const MARK_CLASSES: Record<string, string> = {
  bold: 'font-semibold',
  italic: 'italic',
  underline: 'underline',
  strike: 'line-through',
  code: 'rounded bg-neutral-800 px-1 font-mono text-[0.9em]',
};

const ALIGN: Record<string, string> = {
  left: 'text-left',
  center: 'text-center',
  right: 'text-right',
  justify: 'text-justify',
};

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

function inline(nodes: JSONContent[] | undefined): ReactNode[] {
  return (nodes ?? []).map((n, i) => {
    if (n.type === 'text') {
      const cls = (n.marks ?? []).map((m) => MARK_CLASSES[m.type] ?? '').join(' ');
      return cls.trim() ? (
        <span key={i} className={cls}>
          {n.text ?? ''}
        </span>
      ) : (
        (n.text ?? '')
      );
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
  const align = ALIGN[str(n.attrs?.textAlign)] ?? '';
  const children = n.content ?? [];
  switch (n.type) {
    case 'paragraph':
      return (
        <p key={key} className={`min-h-[1.5em] ${align}`}>
          {inline(children)}
        </p>
      );
    case 'heading': {
      const level = n.attrs?.level === 1 ? 1 : n.attrs?.level === 3 ? 3 : 2;
      const Tag = (['h1', 'h2', 'h3'] as const)[level - 1]!;
      const size = ['text-2xl', 'text-xl', 'text-lg'][level - 1];
      return (
        <Tag key={key} className={`font-semibold ${size} ${align}`}>
          {inline(children)}
        </Tag>
      );
    }
    case 'bulletList':
      return (
        <ul key={key} className="list-disc pl-6">
          {children.map(block)}
        </ul>
      );
    case 'orderedList':
      return (
        <ol key={key} start={typeof n.attrs?.start === 'number' ? n.attrs.start : undefined} className="list-decimal pl-6">
          {children.map(block)}
        </ol>
      );
    case 'listItem':
      return <li key={key}>{children.map(block)}</li>;
    case 'blockquote':
      return (
        <blockquote key={key} className="border-l-2 border-neutral-600 pl-3 text-neutral-300">
          {children.map(block)}
        </blockquote>
      );
    case 'codeBlock':
      return (
        <pre key={key} className="overflow-x-auto rounded bg-neutral-900 p-2 font-mono text-sm">
          <code>{children.map((c) => c.text ?? '').join('')}</code>
        </pre>
      );
    case 'horizontalRule':
      return <hr key={key} className="my-2 border-neutral-700" />;
    default:
      // An inline atom standing at block level in an odd document: still shown.
      return <p key={key}>{inline([n])}</p>;
  }
}

export function StaticDocument({ doc, className = '' }: { doc: JSONContent; className?: string }) {
  return <div className={`flex flex-col gap-1 text-sm leading-relaxed text-neutral-200 ${className}`}>{(doc.content ?? []).map(block)}</div>;
}
