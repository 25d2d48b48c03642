// A Jira issue or Confluence page link as a preview card. An element not yet loaded asks the back
// end once and stores the answer (or the error) in its own attributes, so the document keeps it;
// "Retry" clears a stored error, e.g. after the credentials were entered.
import { NodeViewWrapper, type NodeViewProps } from '@tiptap/react';
import { useEffect, useRef, type MouseEvent } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { ApiClient, Normal } from '../../api/client';
import type { LinkPreview } from '../../api/generated';
import { errorText } from '../../ui/errorText';
import { CHIP_BASE, selectedLook, useEnterActs } from './chipFrame';
import { openWebAddress, webAddress } from './chipText';

// One request per address at a time: a node view drawn twice (React's strict mode, an editor
// redraw) joins the request already under way instead of sending another.
const underWay = new Map<string, Promise<Normal<LinkPreview>>>();

export function fetchPreviewOnce(api: ApiClient, url: string): Promise<Normal<LinkPreview>> {
  const pending = underWay.get(url);
  if (pending) return pending;
  const request = api.AtlassianAPI.FetchPreview(url);
  underWay.set(url, request);
  // Registered first, so the entry is gone before any view stores the answer.
  const forget = () => underWay.delete(url);
  request.then(forget, forget);
  return request;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

const TYPE_ICON: Record<string, { icon: string; name: string }> = {
  confluence: { icon: '📘', name: 'Confluence page' },
  jira: { icon: '🎯', name: 'Jira issue' },
};

export function LinkPreviewView(props: NodeViewProps) {
  const { node, selected } = props;
  const a = node.attrs;
  const api = useApi();
  const url = text(a.url);
  const loaded = a.loaded === true;
  const error = text(a.error);
  const update = useRef(props.updateAttributes);
  update.current = props.updateAttributes;

  useEffect(() => {
    if (loaded) return;
    let live = true;
    fetchPreviewOnce(api, url).then(
      (p) => {
        if (!live) return;
        update.current({
          previewType: p.type,
          title: p.title,
          subtitle: p.subtitle,
          status: p.status ?? '',
          issueType: p.issueType ?? '',
          loaded: true,
          error: '',
        });
      },
      (err: unknown) => {
        if (live) update.current({ loaded: true, error: errorText(err) });
      },
    );
    return () => {
      live = false;
    };
  }, [api, url, loaded]);

  const wrapper = useEnterActs(props, () => openWebAddress(url));
  const open = () => openWebAddress(url);
  const ring = selectedLook(selected);

  if (!loaded) {
    return (
      <NodeViewWrapper
        as="span"
        ref={wrapper}
        className={`${CHIP_BASE} border-neutral-700 bg-neutral-900 text-neutral-400`}
        {...ring}
        title={url}
        data-link-preview="loading"
      >
        <span aria-hidden>⏳</span>
        <span>Loading preview…</span>
      </NodeViewWrapper>
    );
  }

  if (error) {
    const retry = (e: MouseEvent) => {
      e.stopPropagation();
      props.updateAttributes({ loaded: false, error: '' });
    };
    return (
      <NodeViewWrapper
        as="span"
        ref={wrapper}
        className={`${CHIP_BASE} border-red-900 bg-neutral-900 text-neutral-300`}
        {...ring}
        title={error}
        data-link-preview="error"
        onClick={open}
      >
        <span aria-hidden className="text-red-400">
          ⚠
        </span>
        <span className={`truncate ${webAddress(url) ? 'underline decoration-neutral-600' : ''}`}>{url}</span>
        <button
          type="button"
          className="ml-1 rounded border border-neutral-700 px-1 text-xs text-neutral-200 hover:bg-neutral-800 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-indigo-400"
          onClick={retry}
        >
          Retry
        </button>
      </NodeViewWrapper>
    );
  }

  const kind = TYPE_ICON[text(a.previewType)] ?? { icon: '🔗', name: 'Link' };
  const title = text(a.title) || url;
  const subtitle = text(a.subtitle);
  const status = text(a.status);
  const issueType = text(a.issueType);
  return (
    <NodeViewWrapper
      as="span"
      ref={wrapper}
      className={`${CHIP_BASE} max-w-[32rem] border-neutral-700 bg-neutral-900 py-0.5 text-neutral-100 hover:border-neutral-600 hover:bg-neutral-800`}
        {...ring}
      title={[kind.name, issueType, url].filter((w) => w !== '').join(' · ')}
      data-link-preview={text(a.previewType) || 'loaded'}
      onClick={open}
    >
      <span aria-hidden>{kind.icon}</span>
      <span className="truncate font-medium">{title}</span>
      {subtitle && <span className="shrink-0 text-neutral-400">· {subtitle}</span>}
      {status && (
        <span className="ml-1 shrink-0 rounded bg-indigo-950 px-1.5 text-[0.75rem] font-medium uppercase tracking-wide text-indigo-200">
          {status}
        </span>
      )}
    </NodeViewWrapper>
  );
}
