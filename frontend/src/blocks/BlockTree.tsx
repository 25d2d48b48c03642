// The block tree of a project home, wiki page, meeting note or task, ready to drop into a screen:
//
//   <BlockTree contextId={id} contextType="task" surroundings={{ projectIds }} addLabel="Add note" />
//
// Props:
// - contextId, contextType: the tree's owner.
// - surroundings: what the editors need beyond the tree (projectIds: the projects whose records
//   the commands search, the first one also owns reminders set on a block; pageTitle for wiki
//   pages; topicId). Given to every editor through EditorSurroundingsProvider.
// - addLabel: the text of the button under the tree ("Add block", or "Add note" for tasks).
// - label: the accessible name of the tree's region.
//
// Each node is drawn by its registered component (registry.ts); root blocks can be dragged by
// their handle (or moved with Alt+↑/↓ on it); every block has a menu (right click, the ContextMenu
// key, Shift+F10, or its "Block actions" button).
import {
  closestCenter,
  DndContext,
  PointerSensor,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type DragEndEvent,
} from '@dnd-kit/core';
import { useQueryClient } from '@tanstack/react-query';
import { Ellipsis, GripVertical, Plus } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
  type RefObject,
} from 'react';

import type { JsonObject, NormalDefinition, NormalNode } from '../api/client';
import { queryKeys } from '../cache/keys';
import { UnknownNode } from '../components/UnknownNode';
import { EditorSurroundingsProvider, type EditorSurroundings } from '../editor/context';
import { useNavStore } from '../nav/NavigationProvider';
import { ReminderForm } from '../editor/forms/ReminderForm';
import { Button, focusRing } from '../ui/Button';
import { ConfirmDialog } from '../ui/ConfirmDialog';
import { errorText } from '../ui/errorText';
import { Callout, calloutVariant } from './BlockFrame';
import { BlockMenu } from './BlockMenu';
import { BLOCK_COMPONENTS, isContentGroupType, isFrameType } from './registry';
import { nodeHasContent } from './text';
import { BlockTreeContext, useBlockTreeShared, type BlockTreeShared } from './treeContext';
import { findNode } from './treeEdits';
import { useBlockChanges, useBlockTree, useNodeDefinitions, type ContextType } from './useBlocks';

export type TreeSurroundings = Omit<EditorSurroundings, 'contextId' | 'contextType'>;

export interface BlockTreeProps {
  contextId: string;
  contextType: Exclude<ContextType, 'topic'>;
  surroundings: TreeSurroundings;
  addLabel?: string;
  label?: string;
}

interface MenuState {
  nodeId: string;
  x: number;
  y: number;
}

// What the nodes of one tree share beyond the changes: definitions, editing and menu state.
interface DrawState {
  definitions: ReadonlyMap<string, NormalDefinition>;
  editingId: string | null;
  setEditingId(id: string | null): void;
  openMenu(state: MenuState): void;
  setReminderFor(id: string): void;
}

function byPosition(a: NormalNode, b: NormalNode) {
  return a.position - b.position;
}

function menuKey(e: KeyboardEvent): boolean {
  return e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey);
}

function BlockNodeView({ node, draw, root = false }: { node: NormalNode; draw: DrawState; root?: boolean }) {
  const tree = useBlockTreeShared();
  const definition = draw.definitions.get(node.type);
  const Component = BLOCK_COMPONENTS.get(node.type);
  const { changes, reportError } = tree;

  const onReplaceContent = useCallback(
    (content: JsonObject) => changes.updateContent(node.id, content),
    [changes, node.id],
  );

  if (!definition || !Component) return <UnknownNode type={node.type} />;

  // A content group inside a block leaves its menu to the block: that is what the user sees as
  // one block.
  const ownMenu = !(isContentGroupType(node.type) && node.parentId);
  const open = (x: number, y: number) => draw.openMenu({ nodeId: node.id, x, y });
  const menuHandlers = ownMenu
    ? {
        onContextMenu: (e: MouseEvent) => {
          e.preventDefault();
          e.stopPropagation();
          open(e.clientX, e.clientY);
        },
        onKeyDown: (e: KeyboardEvent<HTMLDivElement>) => {
          if (!menuKey(e)) return;
          e.preventDefault();
          e.stopPropagation();
          const r = e.currentTarget.getBoundingClientRect();
          open(r.left + 24, r.top + 8);
        },
      }
    : {};

  const children = [...node.children].sort(byPosition).map((c) => <BlockNodeView key={c.id} node={c} draw={draw} />);
  const variant = calloutVariant(node.content);
  let below: ReactNode = null;
  if (children.length) {
    if (variant) below = <Callout variant={variant}>{children}</Callout>;
    else if (isFrameType(node.type)) below = <div className="flex flex-col gap-1">{children}</div>;
    else below = <div className="ml-2 flex flex-col gap-1 border-l border-neutral-800 pl-4">{children}</div>;
  }

  return (
    <div
      className="relative rounded-md transition-[box-shadow,background-color] duration-300 data-[highlighted=true]:bg-amber-400/10 data-[highlighted=true]:ring-2 data-[highlighted=true]:ring-amber-400/70"
      data-node-type={node.type}
      data-node-id={node.id}
      {...menuHandlers}
    >
      <div className="group/row flex items-start gap-1">
        <div className="min-w-0 flex-1">
          <Component
            node={node}
            definition={definition}
            editing={draw.editingId === node.id}
            onToggleEditing={(on) => draw.setEditingId((on ?? draw.editingId !== node.id) ? node.id : null)}
            onReplaceContent={onReplaceContent}
            onAddChild={(type) => void changes.addChild(node.id, type).catch(reportError)}
            onDelete={() => tree.requestDelete(node.id)}
            onSetReminder={() => draw.setReminderFor(node.id)}
            onMove={(position) => void changes.moveRoot(node.id, position).catch(reportError)}
          />
        </div>
        {ownMenu && !root && (
          <ActionsButton onOpen={open} className="opacity-0 group-hover/row:opacity-100 group-focus-within/row:opacity-100" />
        )}
      </div>
      {below}
    </div>
  );
}

function ActionsButton({ onOpen, className = '' }: { onOpen(x: number, y: number): void; className?: string }) {
  return (
    <button
      type="button"
      aria-label="Block actions"
      title="Block actions"
      onClick={(e) => {
        const r = e.currentTarget.getBoundingClientRect();
        onOpen(r.left, r.bottom + 4);
      }}
      className={`flex h-6 w-6 shrink-0 items-center justify-center rounded text-neutral-500 hover:bg-neutral-800 hover:text-neutral-200 focus-visible:opacity-100 ${focusRing} ${className}`}
    >
      <Ellipsis size={14} aria-hidden />
    </button>
  );
}

// A root block: draggable by its handle, a drop target for the others.
function RootBlock({
  node,
  index,
  activeIndex,
  neighbours,
  draw,
}: {
  node: NormalNode;
  index: number;
  activeIndex: number;
  neighbours: { up: string | null; down: string | null };
  draw: DrawState;
}) {
  const tree = useBlockTreeShared();
  const drag = useDraggable({ id: node.id });
  const drop = useDroppable({ id: node.id });
  const setRef = useCallback(
    (el: HTMLElement | null) => {
      drag.setNodeRef(el);
      drop.setNodeRef(el);
    },
    [drag.setNodeRef, drop.setNodeRef],
  );
  const dragging = drag.isDragging;
  const target = drop.isOver && activeIndex >= 0 && activeIndex !== index;
  const style = drag.transform ? { transform: `translate3d(0, ${drag.transform.y}px, 0)` } : undefined;

  const gutter = (
    <div className="absolute left-0 top-2 flex w-14 items-center justify-end gap-0.5 pr-1 opacity-0 group-hover/root:opacity-100 group-focus-within/root:opacity-100">
      <ActionsButton onOpen={(x, y) => draw.openMenu({ nodeId: node.id, x, y })} />
      <button
        type="button"
        aria-label="Drag to reorder"
        title="Drag to reorder (Alt+↑/↓ moves)"
        {...drag.attributes}
        {...drag.listeners}
        onKeyDown={(e) => {
          const to = e.altKey ? (e.key === 'ArrowUp' ? neighbours.up : e.key === 'ArrowDown' ? neighbours.down : null) : null;
          if (!to) return;
          e.preventDefault();
          void tree.changes.dropRoot(node.id, to).catch(tree.reportError);
        }}
        className={`flex h-6 w-5 cursor-grab touch-none items-center justify-center rounded text-neutral-500 hover:bg-neutral-800 hover:text-neutral-200 ${focusRing}`}
      >
        <GripVertical size={14} aria-hidden />
      </button>
    </div>
  );

  return (
    <div
      ref={setRef}
      data-testid="block"
      style={style}
      // Blocks away from the view and without the focus skip layout and paint; the gutter and the
      // drop line therefore stay inside the block's box.
      className={`group/root relative rounded-md pl-14 [contain-intrinsic-size:auto_3rem] [&:not(:focus-within)]:[content-visibility:auto] ${dragging ? 'z-10 bg-neutral-900 opacity-80 shadow-xl' : ''}`}
    >
      {target && (
        <div
          aria-hidden
          className={`absolute left-14 right-0 h-0.5 rounded bg-indigo-400 ${activeIndex > index ? 'top-0' : 'bottom-0'}`}
        />
      )}
      {gutter}
      <BlockNodeView node={node} draw={draw} root />
    </div>
  );
}

const HIGHLIGHT_MS = 2500;

// The block the navigation points at (a search result, a reminder's source): once it is drawn in
// this tree it is scrolled into view and marked for a moment, then the mark is handed back.
function useHighlight(sectionRef: RefObject<HTMLElement | null>, nodes: NormalNode[] | undefined): void {
  // Only the highlight is read: a tree is not redrawn for every other move of the navigation.
  const store = useNavStore();
  const id = useSyncExternalStore(store.subscribe, () => store.getState().highlightedNodeId);
  const present = Boolean(id && nodes && findNode(nodes, id));
  const { highlightNode } = store;
  useEffect(() => {
    if (!id || !present) return;
    let el: HTMLElement | undefined;
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // The block may be drawn a few frames after its data is here (its view loads on demand), so
    // it is looked for again on each frame for a while.
    const mark = (tries: number) => {
      // Compared, not put into a selector: an id is stored text.
      el = [...(sectionRef.current?.querySelectorAll<HTMLElement>('[data-node-id]') ?? [])].find(
        (e) => e.dataset.nodeId === id,
      );
      if (!el) {
        if (tries > 0) frame = requestAnimationFrame(() => mark(tries - 1));
        return;
      }
      el.scrollIntoView?.({ block: 'center' });
      el.dataset.highlighted = 'true';
      const marked = el;
      timer = setTimeout(() => {
        delete marked.dataset.highlighted;
        highlightNode(null);
      }, HIGHLIGHT_MS);
    };
    mark(120);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      if (el) delete el.dataset.highlighted;
    };
  }, [id, present, sectionRef, highlightNode]);
}

function TreeBody({ contextId, contextType, surroundings, addLabel, label }: Required<BlockTreeProps>) {
  const client = useQueryClient();
  const tree = useBlockTree(contextId, contextType);
  const defs = useNodeDefinitions();
  const changes = useBlockChanges(contextId, contextType);
  const [confirming, setConfirming] = useState<NormalNode | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [reminderFor, setReminderFor] = useState<string | null>(null);
  const [activeId, setActiveId] = useState<string | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 8 } }));
  const sectionRef = useRef<HTMLElement>(null);

  const definitions = useMemo(() => new Map((defs.data ?? []).map((d) => [d.type, d])), [defs.data]);

  const reportError = useCallback((e: unknown) => setError(errorText(e)), []);
  const shared = useMemo<BlockTreeShared>(
    () => ({
      contextId,
      contextType,
      changes,
      reportError,
      requestDelete: (id) => {
        const node = findNode(client.getQueryData<NormalNode[]>(queryKeys.nodes(contextId)) ?? [], id);
        if (!node) return;
        if (nodeHasContent(node)) setConfirming(node);
        else void changes.deleteNode(id).catch(reportError);
      },
    }),
    [contextId, contextType, changes, reportError, client],
  );

  useHighlight(sectionRef, tree.data);

  const draw: DrawState = { definitions, editingId, setEditingId, openMenu: setMenu, setReminderFor };
  const closeMenu = useCallback(() => setMenu(null), []);

  if (tree.isPending || defs.isPending) return <p className="text-sm text-neutral-500">Loading…</p>;
  if (tree.isError) return <p role="alert" className="text-sm text-red-400">{errorText(tree.error)}</p>;

  const roots = [...tree.data].sort(byPosition);
  const activeIndex = roots.findIndex((r) => r.id === activeId);
  const menuNode = menu ? findNode(tree.data, menu.nodeId) : undefined;
  const menuDef = menuNode && definitions.get(menuNode.type);

  const onDragEnd = (e: DragEndEvent) => {
    setActiveId(null);
    if (e.over && e.over.id !== e.active.id) {
      void changes.dropRoot(String(e.active.id), String(e.over.id)).catch(reportError);
    }
  };

  const add = () => {
    setBusy(true);
    setError(null);
    changes
      .addBlock(null)
      .catch(reportError)
      .finally(() => setBusy(false));
  };

  return (
    <BlockTreeContext.Provider value={shared}>
      <section ref={sectionRef} aria-label={label} className="flex flex-col gap-2">
        {roots.length > 0 && (
          <DndContext
            sensors={sensors}
            collisionDetection={closestCenter}
            onDragStart={(e) => setActiveId(String(e.active.id))}
            onDragCancel={() => setActiveId(null)}
            onDragEnd={onDragEnd}
          >
            <div className="flex flex-col gap-1">
              {roots.map((n, i) => (
                <RootBlock
                  key={n.id}
                  node={n}
                  index={i}
                  activeIndex={activeIndex}
                  neighbours={{ up: roots[i - 1]?.id ?? null, down: roots[i + 1]?.id ?? null }}
                  draw={draw}
                />
              ))}
            </div>
          </DndContext>
        )}
        <div className="pl-14">
          <Button variant="ghost" onClick={add} disabled={busy}>
            <Plus size={14} aria-hidden />
            {addLabel}
          </Button>
        </div>
        {error && (
          <p role="alert" className="text-sm text-red-400">
            {error}
          </p>
        )}
      </section>
      {menu && menuNode && menuDef && (
        <BlockMenu
          x={menu.x}
          y={menu.y}
          childTypes={menuDef.allowedChildren.flatMap((t) => {
            const d = definitions.get(t);
            return d ? [{ type: t, label: d.label }] : [];
          })}
          onAdd={(type) => {
            closeMenu();
            void changes.addChild(menuNode.id, type).catch(reportError);
          }}
          onSetReminder={() => {
            closeMenu();
            setReminderFor(menuNode.id);
          }}
          onDelete={() => {
            closeMenu();
            shared.requestDelete(menuNode.id);
          }}
          onClose={closeMenu}
        />
      )}
      {reminderFor && (
        <div
          className="fixed inset-0 z-50 flex items-center justify-center bg-black/60"
          onMouseDown={(e) => {
            if (e.target === e.currentTarget) setReminderFor(null);
          }}
        >
          <div
            role="dialog"
            aria-modal="true"
            aria-label="Set Reminder"
            className="w-96 max-w-[90vw] rounded-lg border border-neutral-700 bg-neutral-900 p-5 shadow-2xl"
          >
            <ReminderForm
              projectId={surroundings.projectIds[0] ?? ''}
              nodeId={reminderFor}
              contextId={contextId}
              contextType={contextType}
              onCreated={() => setReminderFor(null)}
              onClose={() => setReminderFor(null)}
            />
          </div>
        </div>
      )}
      {confirming && (
        <ConfirmDialog
          title="Delete this block?"
          message="The block and everything inside it are removed."
          onConfirm={() => {
            const id = confirming.id;
            setConfirming(null);
            void changes.deleteNode(id).catch(reportError);
          }}
          onCancel={() => setConfirming(null)}
        />
      )}
    </BlockTreeContext.Provider>
  );
}

export function BlockTree({ contextId, contextType, surroundings, addLabel = 'Add block', label = 'Blocks' }: BlockTreeProps) {
  const value = useMemo(
    () => ({ ...surroundings, contextId, contextType }),
    // The surroundings object may be new on every draw of the screen; its fields are what count.
    [contextId, contextType, surroundings.projectIds.join('\n'), surroundings.pageTitle, surroundings.topicId],
  );
  return (
    <EditorSurroundingsProvider value={value}>
      <TreeBody contextId={contextId} contextType={contextType} surroundings={surroundings} addLabel={addLabel} label={label} />
    </EditorSurroundingsProvider>
  );
}
