// An attached file inside the text: an image is drawn inline (its data address from the back end),
// any other file is a pill that opens the file in the desktop's default application.
import { useQuery } from '@tanstack/react-query';
import { NodeViewWrapper, type NodeViewProps } from '@tiptap/react';

import { useApi } from '../../api/ApiProvider';
import { queryKeys } from '../../cache/keys';
import { errorText } from '../../ui/errorText';
import { CHIP_BASE, CHIP_NEUTRAL, selectedLook, useEnterActs } from './chipFrame';
import { openFileRequest } from './chipText';

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function AttachmentEmbedView(props: NodeViewProps) {
  const mimeType = text(props.node.attrs.mimeType);
  return mimeType.startsWith('image/') ? <ImageEmbed {...props} /> : <FilePill {...props} />;
}

function ImageEmbed(props: NodeViewProps) {
  const api = useApi();
  const attachmentId = text(props.node.attrs.attachmentId);
  const projectId = text(props.node.attrs.projectId);
  const filename = text(props.node.attrs.filename);
  const image = useQuery({
    queryKey: queryKeys.attachmentDataURL(projectId, attachmentId),
    queryFn: () => api.AttachmentAPI.GetDataURL(attachmentId, projectId),
    staleTime: Infinity,
  });
  // Only an image's data address may become the source; anything else is not drawn.
  const src = image.data && /^data:image\//.test(image.data) ? image.data : null;
  if (!src) {
    return (
      <NodeViewWrapper
        as="span"
        className={`${CHIP_BASE} ${CHIP_NEUTRAL} cursor-default`}
      {...selectedLook(props.selected)}
        title={image.isError ? `${filename}: ${errorText(image.error)}` : filename}
        data-attachment="image-loading"
      >
        <span aria-hidden>🖼️</span>
        <span className="truncate">{filename}</span>
      </NodeViewWrapper>
    );
  }
  return (
    <NodeViewWrapper
      as="span"
      className="my-1 inline-block max-w-full rounded-md align-bottom"
      {...selectedLook(props.selected)}
      data-attachment="image"
    >
      <img src={src} alt={filename} title={filename} draggable={false} className="max-h-96 max-w-full rounded-md" />
    </NodeViewWrapper>
  );
}

function FilePill(props: NodeViewProps) {
  const api = useApi();
  const attachmentId = text(props.node.attrs.attachmentId);
  const projectId = text(props.node.attrs.projectId);
  const filename = text(props.node.attrs.filename);
  const mimeType = text(props.node.attrs.mimeType);
  const browserMode = api.bridge.kind === 'browser';
  // Fetched as soon as the pill is drawn: the shell opens a file only from inside the click
  // handler, so the path must already be known when the click comes.
  const path = useQuery({
    queryKey: queryKeys.attachmentPath(projectId, attachmentId),
    queryFn: () => api.AttachmentAPI.GetPath(attachmentId, projectId),
    staleTime: Infinity,
    enabled: attachmentId !== '',
  });

  const open = () => {
    if (browserMode || !path.data) return;
    window.open(openFileRequest(path.data), '_blank', 'noopener');
  };
  const wrapper = useEnterActs(props, open);

  const about = [filename, mimeType].filter((w) => w !== '').join(' · ');
  const tooltip = browserMode
    ? [about, path.data ?? (path.isError ? errorText(path.error) : '')].filter((w) => w !== '').join('\n')
    : path.isError
      ? `${about}\n${errorText(path.error)}`
      : about;
  return (
    <NodeViewWrapper
      as="span"
      ref={wrapper}
      className={`${CHIP_BASE} ${CHIP_NEUTRAL}`}
      {...selectedLook(props.selected)}
      title={tooltip}
      data-attachment="file"
      onClick={open}
    >
      <span aria-hidden>📎</span>
      <span className="truncate">{filename}</span>
    </NodeViewWrapper>
  );
}
