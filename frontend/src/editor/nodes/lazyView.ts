// Inline atoms of long documents draw their React view only when they come near the view. Every
// React node view is a portal with its own event listeners, so 200 chips mounted at once cost
// more than the thousands of paragraphs around them. Until then the atom shows its plain label,
// and the document, selection and saving behave exactly the same.
import type { NodeViewRenderer, NodeViewRendererProps } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Decoration, DecorationSource, NodeView, ViewMutationRecord } from '@tiptap/pm/view';

// The same length from which the editor skips laying out far-away blocks.
export const LAZY_FROM_BLOCKS = 200;
// How far outside the visible area a chip starts drawing (scrolling stays ahead of it).
const MARGIN = '800px 0px';

const waiting = new Map<Element, () => void>();
let observer: IntersectionObserver | undefined;

function whenNear(element: Element, mount: () => void): () => void {
  if (typeof IntersectionObserver === 'undefined') {
    mount();
    return () => {};
  }
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        const run = entry.isIntersecting ? waiting.get(entry.target) : undefined;
        if (!run) continue;
        waiting.delete(entry.target);
        observer?.unobserve(entry.target);
        run();
      }
    },
    { rootMargin: MARGIN },
  );
  waiting.set(element, mount);
  observer.observe(element);
  return () => {
    waiting.delete(element);
    observer?.unobserve(element);
  };
}

class LazyAtomView implements NodeView {
  dom: HTMLElement;
  private inner: NodeView | null = null;
  private selected = false;
  private readonly forget: () => void;

  constructor(
    private props: NodeViewRendererProps,
    private readonly render: NodeViewRenderer,
    private readonly label: (attrs: Record<string, unknown>) => string,
  ) {
    this.dom = document.createElement('span');
    this.dom.contentEditable = 'false';
    this.dom.className = 'lh-atom-pending';
    this.dom.textContent = label(props.node.attrs);
    this.forget = whenNear(this.dom, () => this.mount());
  }

  private mount() {
    if (this.inner) return;
    const inner = this.render(this.props);
    this.inner = inner;
    this.dom.className = '';
    this.dom.classList.remove('ProseMirror-selectednode');
    this.dom.replaceChildren(inner.dom);
    if (this.selected) inner.selectNode?.();
  }

  update(node: PMNode, decorations: readonly Decoration[], innerDecorations: DecorationSource): boolean {
    if (node.type !== this.props.node.type) return false;
    if (this.inner) return this.inner.update?.(node, decorations, innerDecorations) ?? false;
    this.props = { ...this.props, node, decorations, innerDecorations };
    this.dom.textContent = this.label(node.attrs);
    return true;
  }

  selectNode() {
    this.selected = true;
    if (this.inner?.selectNode) this.inner.selectNode();
    else if (!this.inner) this.dom.classList.add('ProseMirror-selectednode');
  }

  deselectNode() {
    this.selected = false;
    if (this.inner?.deselectNode) this.inner.deselectNode();
    else if (!this.inner) this.dom.classList.remove('ProseMirror-selectednode');
  }

  stopEvent(event: Event): boolean {
    return this.inner?.stopEvent?.(event) ?? false;
  }

  ignoreMutation(mutation: ViewMutationRecord): boolean {
    // Before mounting, only this class changes the label; after, the React view decides.
    if (!this.inner) return true;
    return this.inner.ignoreMutation?.(mutation) ?? true;
  }

  destroy() {
    this.forget();
    this.inner?.destroy?.();
  }
}

// Draws with `render` at once in short documents, on approach in long ones.
export function lazyNodeView(
  render: NodeViewRenderer,
  label: (attrs: Record<string, unknown>) => string,
): NodeViewRenderer {
  return (props) =>
    props.view.state.doc.childCount < LAZY_FROM_BLOCKS ? render(props) : new LazyAtomView(props, render, label);
}
