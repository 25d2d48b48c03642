// What the blocks of one tree share: its changes, the project it belongs to, and the tree-level
// dialogs (delete confirmation, errors).
import { createContext, useContext } from 'react';

import type { BlockChanges, ContextType } from './useBlocks';

export interface BlockTreeShared {
  contextId: string;
  contextType: ContextType;
  changes: BlockChanges;
  // Deletes a node, asking first when it or anything below it holds content.
  requestDelete(nodeId: string): void;
  // Shows a failed change's message under the tree.
  reportError(error: unknown): void;
}

export const BlockTreeContext = createContext<BlockTreeShared | null>(null);

export function useBlockTreeShared(): BlockTreeShared {
  const shared = useContext(BlockTreeContext);
  if (!shared) throw new Error('a block is drawn outside its tree');
  return shared;
}
