// A pasted web address as a chip: its host (without "www.") and path. Only http and https
// addresses open; anything else is drawn as plain, inert text.
import { NodeViewWrapper, type NodeViewProps } from '@tiptap/react';

import { CHIP_BASE, CHIP_NEUTRAL, selectedLook, useEnterActs } from './chipFrame';
import { linkChipText, openWebAddress, webAddress } from './chipText';

export function LinkChipView(props: NodeViewProps) {
  const url = typeof props.node.attrs.url === 'string' ? props.node.attrs.url : '';
  const openable = webAddress(url) !== null;
  const wrapper = useEnterActs(props, () => openWebAddress(url));
  if (!openable) {
    return (
      <NodeViewWrapper as="span" ref={wrapper} className="rounded px-0.5 text-neutral-300" {...selectedLook(props.selected)}>
        {url}
      </NodeViewWrapper>
    );
  }
  return (
    <NodeViewWrapper
      as="span"
      ref={wrapper}
      role="link"
      className={`${CHIP_BASE} ${CHIP_NEUTRAL} text-indigo-200`}
      {...selectedLook(props.selected)}
      title={url}
      data-link-chip=""
      onClick={() => openWebAddress(url)}
    >
      <span aria-hidden>🔗</span>
      <span className="truncate">{linkChipText(url)}</span>
    </NodeViewWrapper>
  );
}
