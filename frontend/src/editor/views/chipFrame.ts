// What every chip shares: its frame, the ring of the editor's node selection, and Enter on a
// selected chip doing what a click does.
import { NodeSelection } from '@tiptap/pm/state';
import type { NodeViewProps } from '@tiptap/react';
import { useEffect, useRef, type CSSProperties } from 'react';

export const CHIP_BASE =
  'mx-0.5 inline-flex max-w-full cursor-pointer select-none items-center gap-1 whitespace-nowrap rounded-md border px-1.5 align-baseline text-[0.9em] leading-normal transition-colors';
export const CHIP_NEUTRAL = 'border-neutral-700 bg-neutral-800 text-neutral-100 hover:bg-neutral-700';

// The editor's style sheet rings the selected node from outside; the chip itself takes an indigo
// tint and border, so the two read as one mark (and the state still shows where no ring is drawn).
export function selectedLook(selected: boolean): { style?: CSSProperties; 'data-selected'?: '' } {
  return selected
    ? { style: { backgroundColor: 'rgba(79, 70, 229, 0.35)', borderColor: '#818cf8' }, 'data-selected': '' }
    : {};
}

// While this node alone is selected, Enter acts on the chip instead of splitting the line. The
// listener sits on the document in the capture phase so it runs before the editor's own keys.
export function useEnterActs(
  props: Pick<NodeViewProps, 'editor' | 'getPos' | 'selected'>,
  act: (at: { x: number; y: number }) => void,
) {
  const wrapper = useRef<HTMLElement>(null);
  const latest = useRef(act);
  latest.current = act;
  const { editor, getPos, selected } = props;

  useEffect(() => {
    if (!selected || !editor) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Enter' || e.shiftKey || e.ctrlKey || e.metaKey || e.altKey || e.isComposing) return;
      const dom = editor.view.dom;
      if (!(e.target instanceof Node) || !dom.contains(e.target)) return;
      const sel = editor.state.selection;
      if (!(sel instanceof NodeSelection) || sel.from !== getPos()) return;
      e.preventDefault();
      e.stopPropagation();
      const rect = wrapper.current?.getBoundingClientRect();
      latest.current({ x: rect?.left ?? 0, y: rect?.bottom ?? 0 });
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, [selected, editor, getPos]);

  return wrapper;
}
