// A Slack message kept from older documents: a small read-only card of author, channel and text.
import { NodeViewWrapper, type NodeViewProps } from '@tiptap/react';

import { selectedLook } from './chipFrame';
import { openWebAddress, webAddress } from './chipText';

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function SlackMessageView({ node, selected }: NodeViewProps) {
  const a = node.attrs;
  const url = text(a.url);
  const channel = text(a.channel);
  return (
    <NodeViewWrapper
      as="span"
      className={`my-1 inline-flex max-w-md flex-col gap-0.5 rounded-md border border-neutral-700 bg-neutral-900 px-2.5 py-1.5 align-middle text-sm`}
      {...selectedLook(selected)}
      data-slack-message=""
    >
      <span className="flex items-center gap-1.5 text-xs text-neutral-400">
        <span aria-hidden>💬</span>
        <span className="font-semibold text-neutral-200">{text(a.author) || 'Slack message'}</span>
        {channel && <span>#{channel.replace(/^#/, '')}</span>}
        {a.isReply === true && <span>· reply</span>}
        {webAddress(url) && (
          <button
            type="button"
            className="ml-auto rounded px-1 text-indigo-300 hover:text-indigo-200 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-indigo-400"
            onClick={() => openWebAddress(url)}
          >
            Open
          </button>
        )}
      </span>
      <span className="whitespace-pre-wrap break-words text-neutral-100">{text(a.text)}</span>
    </NodeViewWrapper>
  );
}
