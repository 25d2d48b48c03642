// PLACEHOLDER until the chip views land: the node view the editor's node definition renders.
import { NodeViewWrapper, type NodeViewProps } from '@tiptap/react';

export function LinkPreviewView({ node }: NodeViewProps) {
  return <NodeViewWrapper as="span">{node.type.name}</NodeViewWrapper>;
}
