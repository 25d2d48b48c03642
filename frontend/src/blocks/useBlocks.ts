// Reading and changing one context's block tree, cached under ["nodes", contextId]. Every change
// of a tree goes through its queue (queue.ts), so the back end sees them one at a time and in the
// order the user made them.
import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';

import { useApi } from '../api/ApiProvider';
import type { JsonObject, NormalNode } from '../api/client';
import { useChange, type CacheEdit } from '../cache/change';
import { queryKeys } from '../cache/keys';
import { droppedOrder, dropPosition, renumbering } from './order';
import { enqueue } from './queue';
import {
  addNodeBehindTo,
  addNodeTo,
  findNode,
  removeNodeFrom,
  setContentIn,
  setRootPositionsIn,
} from './treeEdits';

export type ContextType = 'project' | 'wiki' | 'meeting' | 'task' | 'topic';

export function useNodeDefinitions() {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.nodeDefinitions,
    queryFn: () => api.NodeAPI.GetDefinitions(),
    staleTime: Infinity,
  });
}

export function useBlockTree(contextId: string, contextType: ContextType) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.nodes(contextId),
    queryFn: () => api.NodeAPI.GetTree(contextId, contextType),
  });
}

// Content groups that should take the keyboard focus when they are first drawn: the group of a
// block just added. Module-level because the block may be added before its tree is drawn (the
// project home's "Edit description").
const focusRequests = new Set<string>();

export function wantsFocus(groupId: string): boolean {
  return focusRequests.has(groupId);
}

// Called once the group has been drawn with the focus (not while drawing: a draw may be repeated).
export function focusTaken(groupId: string): void {
  focusRequests.delete(groupId);
}

export interface AddedBlock {
  block: NormalNode;
  group: NormalNode;
}

export interface BlockChanges {
  // A child at the end of its parent's children (the context menu's "Add").
  addChild(parentId: string, type: string): Promise<NormalNode>;
  // A block with its content group, behind `afterBlockId` or at the end of the roots.
  addBlock(afterBlockId?: string | null): Promise<AddedBlock>;
  updateContent(nodeId: string, content: JsonObject): Promise<void>;
  deleteNode(nodeId: string): Promise<void>;
  // Moves a root block to a position among the roots, then rereads the tree.
  moveRoot(nodeId: string, position: number): Promise<void>;
  // Drops root `draggedId` onto the place of root `targetId`.
  dropRoot(draggedId: string, targetId: string): Promise<void>;
}

export function useBlockChanges(contextId: string, contextType: ContextType): BlockChanges {
  const api = useApi();
  const client = useQueryClient();
  const key = queryKeys.nodes(contextId);

  const create = useChange({
    call: (parentId: string, type: string, position: number) =>
      api.NodeAPI.Create({ type, parentId, contextId, contextType, content: null, position }),
    onSuccess: (node) => [addNodeTo(key, node)],
    invalidate: () => [key],
  });

  const createAfter = useChange({
    call: (afterId: string, type: string) => api.NodeAPI.CreateAfter(contextId, contextType, afterId, type),
    onSuccess: (node) => [addNodeBehindTo(key, node)],
    invalidate: () => [key],
  });

  // The cached tree takes new content when the change is made, not when its turn in the queue
  // comes (useChange's optimistic edits would wait for the turn): a second click on a check box
  // must see the first. A failure puts the previous content back unless a later change replaced
  // it meanwhile, and rereads the tree.
  const update = useChange({
    call: (id: string, content: JsonObject) => api.NodeAPI.UpdateContent(contextId, contextType, id, content),
    invalidate: () => [key],
  });

  const move = useChange({
    call: (id: string, position: number) => api.NodeAPI.Move(contextId, contextType, id, '', position),
    onSuccess: (_r, id, position) => [setRootPositionsIn(key, new Map([[id, position]]))],
    invalidate: () => [key],
  });

  const remove = useChange({
    call: (id: string) => api.NodeAPI.Delete(contextId, contextType, id),
    onSuccess: (_r, id) => [removeNodeFrom(key, id)],
    invalidate: () => [key],
  });

  return useMemo(() => {
    const queued = <R,>(job: () => Promise<R>) => enqueue(contextId, job);
    const updateContent = (id: string, content: JsonObject): Promise<void> => {
      const before = findNode(client.getQueryData<NormalNode[]>(key) ?? [], id)?.content;
      void client.cancelQueries({ queryKey: key, exact: true });
      applyEdit(client, setContentIn(key, id, content));
      return enqueue(contextId, () => update(id, content)).catch((e: unknown) => {
        const now = findNode(client.getQueryData<NormalNode[]>(key) ?? [], id)?.content;
        if (before && now === content) applyEdit(client, setContentIn(key, id, before));
        throw e;
      });
    };

    return {
      addChild: (parentId, type) => queued(() => create(parentId, type, -1)),
      addBlock: (afterBlockId) =>
        queued(async () => {
          const blockType = `urn:lh:node:${contextType}-block`;
          const block = afterBlockId ? await createAfter(afterBlockId, blockType) : await create('', blockType, -1);
          const group = await create(block.id, `urn:lh:node:${contextType}-content-group`, 0);
          focusRequests.add(group.id);
          return { block, group };
        }),
      updateContent,
      deleteNode: (id) => queued(() => remove(id)),
      moveRoot: (id, position) =>
        queued(async () => {
          try {
            await move(id, position);
          } finally {
            await client.invalidateQueries({ queryKey: key });
          }
        }),
      dropRoot: (draggedId, targetId) =>
        queued(async () => {
          const roots = (client.getQueryData<NormalNode[]>(key) ?? []).map(({ id, position }) => ({ id, position }));
          const position = dropPosition(roots, draggedId, targetId);
          if (position === null) return;
          try {
            await move(draggedId, position);
            // The Move alone can leave two roots on one position (the order between them is then
            // undefined): number the new order 0…n−1, one call after another.
            const order = droppedOrder(roots, draggedId, targetId);
            for (const step of renumbering(order, new Map([[draggedId, position]]))) {
              await move(step.id, step.position);
            }
          } finally {
            await client.invalidateQueries({ queryKey: key });
          }
        }),
    } satisfies BlockChanges;
    // The change functions are stable for a given client; the key follows contextId.
  }, [contextId, contextType, client, create, createAfter, update, move, remove]);
}

function applyEdit(client: QueryClient, edit: CacheEdit): void {
  const old = client.getQueryData(edit.key);
  const next = edit.update(old);
  if (next !== undefined && next !== old) client.setQueryData(edit.key, next);
}
