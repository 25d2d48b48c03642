// Shift+Enter and Ctrl/Cmd+Enter add a block behind this content group's block. Outside a block
// tree the keys fall through to the hard break. The slash menu registers at a higher priority and
// takes these keys while it is open.
import { Extension } from '@tiptap/core';

import type { ContentGroupActions } from '../context';

export interface AddBlockKeysOptions {
  // Read on every key press: the editor lives longer than one render's actions.
  getActions: () => ContentGroupActions | undefined;
}

export const AddBlockKeys = Extension.create<AddBlockKeysOptions>({
  name: 'addBlockKeys',
  // Above the hard break (100), which binds the same keys.
  priority: 200,

  addOptions() {
    return { getActions: () => undefined };
  },

  addKeyboardShortcuts() {
    const addBlock = () => {
      const actions = this.options.getActions();
      if (!actions) return false;
      actions.addBlockAfter();
      return true;
    };
    return { 'Shift-Enter': addBlock, 'Mod-Enter': addBlock };
  },
});
