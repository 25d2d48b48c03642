// The component registry: which component draws a block of each type. Filled once, here; a type
// without a component (or without a definition) is drawn as "Unknown node type: …".
import type { ComponentType } from 'react';

import type { JsonObject, NormalDefinition, NormalNode } from '../api/client';
import { BlockFrame } from './BlockFrame';
import { ChecklistBlock } from './ChecklistBlock';
import { ContentGroupBlock } from './ContentGroupBlock';
import { HeadingBlock } from './HeadingBlock';
import { QuestionBlock } from './QuestionBlock';
import { TextBlock } from './TextBlock';

// What every block component gets: its node and definition, whether it is being edited, and
// the operations on itself.
export interface BlockComponentProps {
  node: NormalNode;
  definition: NormalDefinition;
  editing: boolean;
  // Starts (true) or ends (false) editing; without an argument, switches.
  onToggleEditing(editing?: boolean): void;
  // Replaces the node's content (queued with the tree's other changes; the cached tree changes
  // at once and is put back if the save fails).
  onReplaceContent(content: JsonObject): Promise<void>;
  // Creates a child of the given type at the end of the node's children.
  onAddChild(type: string): void;
  // Deletes the node with everything below it (asking first when it holds content).
  onDelete(): void;
  // Opens the reminder form for this node.
  onSetReminder(): void;
  // Moves a root block to a position among the roots.
  onMove(position: number): void;
}

export type BlockComponent = ComponentType<BlockComponentProps>;

const CONTEXTS = ['wiki', 'meeting', 'task', 'project'] as const;

export const BLOCK_COMPONENTS: ReadonlyMap<string, BlockComponent> = new Map<string, BlockComponent>([
  ['urn:lh:node:text', TextBlock],
  ['urn:lh:node:heading', HeadingBlock],
  ['urn:lh:node:checklist', ChecklistBlock],
  ['urn:lh:node:radiobutton', QuestionBlock],
  ...CONTEXTS.map((c) => [`urn:lh:node:${c}-block`, BlockFrame] as [string, BlockComponent]),
  ...CONTEXTS.map((c) => [`urn:lh:node:${c}-content-group`, ContentGroupBlock] as [string, BlockComponent]),
]);

// Block frames draw their children below without indentation (or inside their callout).
export function isFrameType(type: string): boolean {
  return BLOCK_COMPONENTS.get(type) === BlockFrame;
}

export function isContentGroupType(type: string): boolean {
  return BLOCK_COMPONENTS.get(type) === ContentGroupBlock;
}
