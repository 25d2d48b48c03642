// The small bar above selected text: marks, code block, headings, lists and quote, each showing
// whether it applies to the selection and toggling it.
import type { Editor } from '@tiptap/react';
// The starter set's commands (toggleBold, toggleHeading, ...) in the editor's command types.
import type {} from '@tiptap/starter-kit';
import {
  Bold,
  Code,
  Heading1,
  Heading2,
  Heading3,
  Italic,
  List,
  ListOrdered,
  Quote,
  SquareCode,
  Strikethrough,
  Underline,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useReducer } from 'react';
import { TextSelection } from '@tiptap/pm/state';

import { focusRing } from '../../ui/Button';
import { FloatingPanel, type Anchor } from '../slash/FloatingPanel';

export interface FormatButton {
  label: string;
  icon: LucideIcon;
  isActive(editor: Editor): boolean;
  toggle(editor: Editor): void;
  // A gap before this button separates the groups.
  groupStart?: boolean;
}

export const FORMAT_BUTTONS: readonly FormatButton[] = [
  {
    label: 'Bold (Ctrl+B)',
    icon: Bold,
    isActive: (e) => e.isActive('bold'),
    toggle: (e) => e.chain().focus().toggleBold().run(),
  },
  {
    label: 'Italic (Ctrl+I)',
    icon: Italic,
    isActive: (e) => e.isActive('italic'),
    toggle: (e) => e.chain().focus().toggleItalic().run(),
  },
  {
    label: 'Underline (Ctrl+U)',
    icon: Underline,
    isActive: (e) => e.isActive('underline'),
    toggle: (e) => e.chain().focus().toggleUnderline().run(),
  },
  {
    label: 'Strikethrough',
    icon: Strikethrough,
    isActive: (e) => e.isActive('strike'),
    toggle: (e) => e.chain().focus().toggleStrike().run(),
  },
  {
    label: 'Inline code (`)',
    icon: Code,
    isActive: (e) => e.isActive('code'),
    toggle: (e) => e.chain().focus().toggleCode().run(),
  },
  {
    label: 'Code block',
    icon: SquareCode,
    isActive: (e) => e.isActive('codeBlock'),
    toggle: (e) => e.chain().focus().toggleCodeBlock().run(),
    groupStart: true,
  },
  ...([1, 2, 3] as const).map((level) => ({
    label: `Heading ${level}`,
    icon: [Heading1, Heading2, Heading3][level - 1] as LucideIcon,
    isActive: (e: Editor) => e.isActive('heading', { level }),
    toggle: (e: Editor) => e.chain().focus().toggleHeading({ level }).run(),
    groupStart: level === 1,
  })),
  {
    label: 'Bullet list',
    icon: List,
    isActive: (e) => e.isActive('bulletList'),
    toggle: (e) => e.chain().focus().toggleBulletList().run(),
    groupStart: true,
  },
  {
    label: 'Numbered list',
    icon: ListOrdered,
    isActive: (e) => e.isActive('orderedList'),
    toggle: (e) => e.chain().focus().toggleOrderedList().run(),
  },
  {
    label: 'Blockquote',
    icon: Quote,
    isActive: (e) => e.isActive('blockquote'),
    toggle: (e) => e.chain().focus().toggleBlockquote().run(),
  },
];

// Shown for a text selection in a focused, editable editor, outside code blocks.
export function toolbarShown(editor: Editor): boolean {
  const { selection } = editor.state;
  return (
    editor.isEditable &&
    editor.isFocused &&
    selection instanceof TextSelection &&
    !selection.empty &&
    !editor.isActive('codeBlock')
  );
}

function selectionAnchor(editor: Editor): Anchor | null {
  try {
    const { from, to } = editor.state.selection;
    const start = editor.view.coordsAtPos(from);
    const end = editor.view.coordsAtPos(to);
    // Across lines the bar centres over the first line.
    const oneLine = Math.abs(start.top - end.top) < 4;
    return {
      left: start.left,
      right: oneLine ? end.right : start.left,
      top: start.top,
      bottom: start.bottom,
    };
  } catch {
    return null;
  }
}

export function FormattingToolbar({ editor }: { editor: Editor | null }) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (!editor) return;
    editor.on('transaction', redraw);
    editor.on('focus', redraw);
    editor.on('blur', redraw);
    window.addEventListener('scroll', redraw, true);
    return () => {
      editor.off('transaction', redraw);
      editor.off('focus', redraw);
      editor.off('blur', redraw);
      window.removeEventListener('scroll', redraw, true);
    };
  }, [editor]);

  if (!editor || editor.isDestroyed || !toolbarShown(editor)) return null;
  const anchor = selectionAnchor(editor);
  if (!anchor) return null;
  return (
    <FloatingPanel anchor={anchor} prefer="above-centre">
      <div
        role="toolbar"
        aria-label="Formatting"
        // Clicks keep the selection in the editor.
        onMouseDown={(e) => e.preventDefault()}
        className="flex items-center gap-0.5 rounded-lg border border-neutral-700 bg-neutral-900 p-1 shadow-xl shadow-black/40"
      >
        {FORMAT_BUTTONS.map((b) => {
          const active = b.isActive(editor);
          const Icon = b.icon;
          return (
            <span key={b.label} className="contents">
              {b.groupStart && <span aria-hidden className="mx-0.5 h-5 w-px bg-neutral-700" />}
              <button
                type="button"
                title={b.label}
                aria-label={b.label}
                aria-pressed={active}
                onClick={() => b.toggle(editor)}
                className={`inline-flex h-7 w-7 items-center justify-center rounded-md transition-colors ${focusRing} ${
                  active
                    ? 'bg-indigo-600/40 text-indigo-100'
                    : 'text-neutral-300 hover:bg-neutral-800 hover:text-neutral-100'
                }`}
              >
                <Icon size={15} aria-hidden />
              </button>
            </span>
          );
        })}
      </div>
    </FloatingPanel>
  );
}
