// Reading and changing one context's block tree, cached under ["nodes", contextId].
import { useQuery, useQueryClient } from '@tanstack/react-query';

import { useApi } from '../api/ApiProvider';
import type { NormalDefinition, NormalNode } from '../api/client';
import { useChange } from '../cache/change';
import { queryKeys } from '../cache/keys';
import { addNodeTo, removeNodeFrom } from './treeEdits';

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

function allowedAsRoot(def: NormalDefinition, contextType: string): boolean {
  return (
    def.contextTypes.length === 0 || def.contextTypes.includes(contextType) || def.contextTypes.includes('*')
  );
}

// What a new visible block is made of in this context: the context's block with one content
// group inside, or, where the registry has no such pair, the first simple block allowed at the
// root.
export function newBlockTypes(
  definitions: NormalDefinition[],
  contextType: string,
): { block: string; group: string | null } | null {
  const block = definitions.find((d) => d.type === `urn:lh:node:${contextType}-block`);
  const group = `urn:lh:node:${contextType}-content-group`;
  if (block && allowedAsRoot(block, contextType) && block.allowedChildren.includes(group)) {
    return { block: block.type, group };
  }
  const simple = definitions.find(
    (d) => d.type === 'urn:lh:node:text' && allowedAsRoot(d, contextType),
  );
  return simple ? { block: simple.type, group: null } : null;
}

export function useBlockChanges(contextId: string, contextType: ContextType) {
  const api = useApi();
  const key = queryKeys.nodes(contextId);
  const client = useQueryClient();

  const create = useChange({
    call: (parentId: string, type: string, position: number, content: NormalNode['content'] | null) =>
      api.NodeAPI.Create({ type, parentId, contextId, contextType, content, position }),
    onSuccess: (node) => [addNodeTo(key, node)],
    invalidate: () => [key],
  });

  const remove = useChange({
    call: (id: string) => api.NodeAPI.Delete(contextId, contextType, id),
    onSuccess: (_r, id) => [removeNodeFrom(key, id)],
    invalidate: () => [key],
  });

  // Appends a block at the end of the roots; the content group starts as an empty document.
  const addBlock = async (): Promise<NormalNode> => {
    const defs = await client.ensureQueryData({
      queryKey: queryKeys.nodeDefinitions,
      queryFn: () => api.NodeAPI.GetDefinitions(),
      staleTime: Infinity,
    });
    const types = newBlockTypes(defs, contextType);
    if (!types) throw new Error(`no block type is allowed in context ${contextType}`);
    const block = await create('', types.block, -1, null);
    if (types.group) await create(block.id, types.group, 0, { nodes: [] });
    return block;
  };

  return { addBlock, deleteBlock: remove };
}
