// The "/" command menu of a content group's editor: the extension that finds the typed command
// and takes the menu's keys, and the overlay that draws the menu and what its commands open.
import type { AnyExtension } from '@tiptap/core';
import type { Editor } from '@tiptap/react';
import { useRef, type ReactNode } from 'react';

import type { ContentGroupActions } from '../context';
import { createSlashExtension, type SlashBridge } from './slashPlugin';
import { SlashOverlay } from './SlashOverlay';

export interface SlashCommands {
  // Added to the editor's extensions. They take Enter, Shift/Ctrl/Cmd+Enter, the arrows and
  // Escape while the menu is open (higher priority than the editor's own keys).
  extensions: AnyExtension[];
  // Drawn beside the editor: the menu, the searches and the forms the commands open.
  overlay: (editor: Editor | null) => ReactNode;
}

// `actions` is absent outside a block tree: "Panel" is then not offered.
export function useSlash(actions: ContentGroupActions | undefined): SlashCommands {
  // One extension per editor for its whole life; the drawn menu plugs its key handler in.
  const made = useRef<{ bridge: SlashBridge; extensions: AnyExtension[] } | null>(null);
  if (!made.current) {
    const bridge: SlashBridge = { onKey: null };
    made.current = { bridge, extensions: [createSlashExtension(bridge)] };
  }
  const { bridge, extensions } = made.current;
  return {
    extensions,
    overlay: (editor) => <SlashOverlay editor={editor} bridge={bridge} actions={actions} />,
  };
}
