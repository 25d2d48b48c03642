// PLACEHOLDER until the slash commands land: what the rich-text editor mounts.
import type { AnyExtension } from '@tiptap/core';
import type { Editor } from '@tiptap/react';
import type { ReactNode } from 'react';

import type { ContentGroupActions } from '../context';

export interface SlashCommands {
  // Added to the editor's extensions. They take Enter, Shift/Ctrl/Cmd+Enter, the arrows and
  // Escape while the menu is open (higher priority than the editor's own keys).
  extensions: AnyExtension[];
  // Drawn beside the editor: the menu, the searches and the forms the commands open.
  overlay: (editor: Editor | null) => ReactNode;
}

// `actions` is absent outside a block tree: "Panel" is then not offered.
export function useSlash(_actions: ContentGroupActions | undefined): SlashCommands {
  return { extensions: [], overlay: () => null };
}
