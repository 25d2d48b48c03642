// A content group: the rich-text editor of its block. Saves go through the tree's queue; a
// failed save keeps the editor's document and offers "Retry".
import { Trash2 } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import type { ContentGroupActions } from '../editor/context';
import { toEditorDoc } from '../editor/convert';
import { RichTextEditor, type RichTextEditorHandle } from '../editor/RichTextEditor';
import type { RttElement } from '../editor/schema';
import { focusRing, IconButton } from '../ui/Button';
import type { BlockComponentProps } from './registry';
import { placeCaret, scheduleMount, whenNearView } from './liveEditors';
import { StaticDocument } from './StaticDocument';
import { useBlockTreeShared } from './treeContext';
import { focusTaken, wantsFocus } from './useBlocks';

export function ContentGroupBlock({ node }: BlockComponentProps) {
  const tree = useBlockTreeShared();
  const { changes } = tree;
  const handle = useRef<RichTextEditorHandle>(null);
  const [failed, setFailed] = useState(false);
  const [autoFocus] = useState(() => wantsFocus(node.id));
  useEffect(() => {
    if (autoFocus) focusTaken(node.id);
  }, [autoFocus, node.id]);

  // Static until near the view, clicked or focused (liveEditors.ts).
  const [live, setLive] = useState(autoFocus);
  const box = useRef<HTMLDivElement>(null);
  const click = useRef<{ x: number; y: number } | 'focus' | null>(null);
  useEffect(() => {
    if (live || !box.current) return;
    let cancel = () => {};
    const stop = whenNearView(box.current, () => {
      cancel = scheduleMount(() => setLive(true));
    });
    return () => {
      stop();
      cancel();
    };
  }, [live]);
  useEffect(() => {
    const at = click.current;
    if (!live || !at || !box.current) return;
    click.current = null;
    if (at === 'focus') handle.current?.focus();
    else placeCaret(box.current, at.x, at.y);
  }, [live]);

  const nodes = Array.isArray(node.content.nodes) ? (node.content.nodes as unknown as RttElement[]) : undefined;
  const blockId = node.parentId;
  const staticDoc = useMemo(() => (live ? null : toEditorDoc(nodes)), [live, nodes]);

  const onSave = useCallback(
    async (doc: RttElement[]) => {
      try {
        await changes.updateContent(node.id, { nodes: doc });
        setFailed(false);
      } catch (e) {
        setFailed(true);
        throw e;
      }
    },
    [changes, node.id],
  );

  const actions = useMemo<ContentGroupActions>(
    () => ({
      groupId: node.id,
      blockId,
      addBlockAfter: () => void changes.addBlock(blockId ?? node.id).catch(tree.reportError),
      setBlockVariant: (variant) => {
        if (blockId) void changes.updateContent(blockId, { variant }).catch(tree.reportError);
      },
    }),
    [changes, tree.reportError, node.id, blockId],
  );

  return (
    <div ref={box} className="group/content relative" data-testid="content-group">
      {live ? (
        <RichTextEditor
          nodes={nodes}
          onSave={onSave}
          actions={actions}
          autoFocus={autoFocus}
          handleRef={handle}
          className="pr-8"
        />
      ) : (
        <div
          tabIndex={0}
          onMouseDown={(e) => {
            click.current = { x: e.clientX, y: e.clientY };
            setLive(true);
          }}
          onFocus={() => {
            click.current ??= 'focus';
            setLive(true);
          }}
          className="cursor-text pr-8"
        >
          <StaticDocument doc={staticDoc ?? { type: 'doc' }} />
        </div>
      )}
      <IconButton
        label="Delete block"
        size="sm"
        onClick={() => tree.requestDelete(blockId ?? node.id)}
        className="absolute right-0 top-0 opacity-0 focus-visible:opacity-100 group-hover/content:opacity-100 group-focus-within/content:opacity-100"
      >
        <Trash2 size={14} aria-hidden />
      </IconButton>
      {failed && (
        <p role="status" className="mt-1 text-xs text-red-400">
          {'Not saved — '}
          <button
            type="button"
            onClick={() => handle.current?.save()}
            className={`rounded px-1 font-medium text-red-300 underline hover:text-red-200 ${focusRing}`}
          >
            Retry
          </button>
        </p>
      )}
    </div>
  );
}
