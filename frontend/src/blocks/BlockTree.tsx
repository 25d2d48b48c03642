// A plain view of a context's block tree: each block by its type's label and icon with its text,
// children indented, a confirmed delete per block and "Add block" below. Text is always rendered
// as text.
import {
  AlignLeft,
  Check,
  CircleHelp,
  Heading,
  Layout,
  Plus,
  Square,
  ToggleLeft,
  Trash2,
  Type,
  type LucideIcon,
} from 'lucide-react';
import { useState } from 'react';

import type { NormalDefinition, NormalNode } from '../api/client';
import { Button, IconButton } from '../ui/Button';
import { ConfirmDialog } from '../ui/ConfirmDialog';
import { blockText } from './text';
import { useBlockChanges, useBlockTree, useNodeDefinitions, type ContextType } from './useBlocks';
import { errorText } from '../ui/errorText';

const ICONS: Record<string, LucideIcon> = {
  layout: Layout,
  'align-left': AlignLeft,
  type: Type,
  heading: Heading,
  check: Check,
  'toggle-left': ToggleLeft,
  'help-circle': CircleHelp,
};


function BlockRow({
  node,
  definitions,
  onDelete,
}: {
  node: NormalNode;
  definitions: Map<string, NormalDefinition>;
  onDelete: (node: NormalNode) => void;
}) {
  const def = definitions.get(node.type);
  const Icon = (def && ICONS[def.icon]) || Square;
  const text = def ? blockText(node) : '';
  return (
    <li data-testid="block" data-block-type={node.type}>
      <div className="group flex items-start gap-2 rounded-md px-2 py-1.5 hover:bg-neutral-900 focus-within:bg-neutral-900">
        <Icon size={14} aria-hidden className="mt-1 shrink-0 text-neutral-500" />
        <div className="min-w-0 flex-1">
          {def ? (
            <>
              <div className="text-xs font-medium uppercase tracking-wide text-neutral-500">{def.label}</div>
              {text ? (
                <p className="whitespace-pre-wrap break-words text-sm text-neutral-200">{text}</p>
              ) : (
                node.children.length === 0 && <p className="text-sm italic text-neutral-600">Empty</p>
              )}
            </>
          ) : (
            <p className="text-sm text-amber-400">Unknown node type: {node.type}</p>
          )}
        </div>
        <IconButton
          label={`Delete ${def?.label ?? 'block'}`}
          title="Delete block"
          onClick={() => onDelete(node)}
          size="sm"
          className="opacity-0 group-hover:opacity-100 group-focus-within:opacity-100 focus-visible:opacity-100"
        >
          <Trash2 size={14} />
        </IconButton>
      </div>
      {node.children.length > 0 && (
        <ul className="ml-4 border-l border-neutral-800 pl-2">
          {node.children.map((c) => (
            <BlockRow key={c.id} node={c} definitions={definitions} onDelete={onDelete} />
          ))}
        </ul>
      )}
    </li>
  );
}

export function BlockTree({
  contextId,
  contextType,
  label = 'Blocks',
}: {
  contextId: string;
  contextType: ContextType;
  label?: string;
}) {
  const tree = useBlockTree(contextId, contextType);
  const defs = useNodeDefinitions();
  const { addBlock, deleteBlock } = useBlockChanges(contextId, contextType);
  const [confirming, setConfirming] = useState<NormalNode | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const definitions = new Map((defs.data ?? []).map((d) => [d.type, d]));

  const handleAdd = async () => {
    setBusy(true);
    setError(null);
    try {
      await addBlock();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const handleDelete = async (node: NormalNode) => {
    setConfirming(null);
    setError(null);
    try {
      await deleteBlock(node.id);
    } catch (e) {
      setError(errorText(e));
    }
  };

  if (tree.isPending || defs.isPending) return <p className="text-sm text-neutral-500">Loading…</p>;
  if (tree.isError) return <p role="alert" className="text-sm text-red-400">{errorText(tree.error)}</p>;

  return (
    <section aria-label={label} className="flex flex-col gap-3">
      {tree.data.length > 0 && (
        <ul className="flex flex-col gap-1">
          {tree.data.map((n) => (
            <BlockRow key={n.id} node={n} definitions={definitions} onDelete={setConfirming} />
          ))}
        </ul>
      )}
      <div>
        <Button variant="ghost" onClick={handleAdd} disabled={busy}>
          <Plus size={14} aria-hidden />
          Add block
        </Button>
      </div>
      {error && (
        <p role="alert" className="text-sm text-red-400">
          {error}
        </p>
      )}
      {confirming && (
        <ConfirmDialog
          title="Delete this block?"
          message="The block and everything inside it are removed."
          onConfirm={() => void handleDelete(confirming)}
          onCancel={() => setConfirming(null)}
        />
      )}
    </section>
  );
}
