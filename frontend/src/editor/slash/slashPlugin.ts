// Finds the typed "/command" before the cursor and hands the menu's keys to whoever draws it.
// A small plugin of our own rather than the suggestion package: the menu needs to own Enter and
// Shift/Ctrl/Cmd+Enter while open and to stay put while a search field has the focus.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';

export interface SlashMatch {
  // Document positions of the "/" and of the cursor: the text a chosen command replaces.
  from: number;
  to: number;
  // The text typed after "/".
  query: string;
}

export interface SlashPluginState {
  match: SlashMatch | null;
  // The "/" whose menu Escape closed: it stays closed until that "/" is gone.
  dismissedAt: number | null;
}

export const slashKey = new PluginKey<SlashPluginState>('slashCommands');

// Stands for an inline atom (a chip) in the text before the cursor.
const ATOM = '\ufffc';

// The "/command" before the cursor of an empty selection, if any. The "/" must begin the line or
// follow white space or a chip, so "and/or" and typed addresses do not open the menu.
export function findSlash(state: EditorState): SlashMatch | null {
  const { selection } = state;
  if (!selection.empty) return null;
  const $pos = selection.$from;
  const parent = $pos.parent;
  if (!parent.isTextblock || parent.type.spec.code) return null;
  const before = parent.textBetween(0, $pos.parentOffset, undefined, ATOM);
  const at = before.lastIndexOf('/');
  if (at < 0) return null;
  const query = before.slice(at + 1);
  if (/\s/.test(query) || query.includes(ATOM)) return null;
  const prev = at > 0 ? (before[at - 1] ?? '') : '';
  if (prev !== '' && prev !== ATOM && !/\s/.test(prev)) return null;
  const from = $pos.start() + at;
  return { from, to: $pos.pos, query };
}

export interface SlashKeyHandler {
  // Called for every key while the menu is open; true when the menu took it.
  (event: KeyboardEvent): boolean;
}

export interface SlashBridge {
  // Set by the drawn menu; without one an open menu only takes Escape.
  onKey: SlashKeyHandler | null;
}

export function dismissSlash(state: EditorState) {
  return state.tr.setMeta(slashKey, { dismiss: true });
}

export function createSlashExtension(bridge: SlashBridge) {
  return Extension.create({
    name: 'slashCommands',
    // Above the editor's own keys (the add-block keys, lists, Enter).
    priority: 1000,
    addProseMirrorPlugins() {
      const editor = this.editor;
      return [
        new Plugin<SlashPluginState>({
          key: slashKey,
          state: {
            init: (_config, state) => ({ match: findSlash(state), dismissedAt: null }),
            apply(tr, prev, _old, next) {
              let dismissedAt =
                prev.dismissedAt === null ? null : tr.mapping.mapResult(prev.dismissedAt).deleted
                  ? null
                  : tr.mapping.map(prev.dismissedAt);
              const found = editor.isEditable ? findSlash(next) : null;
              if ((tr.getMeta(slashKey) as { dismiss?: boolean } | undefined)?.dismiss && found) {
                dismissedAt = found.from;
              }
              if (!found) return { match: null, dismissedAt: null };
              if (dismissedAt !== null && found.from === dismissedAt) return { match: null, dismissedAt };
              return { match: found, dismissedAt };
            },
          },
          props: {
            handleKeyDown(view, event) {
              const state = slashKey.getState(view.state);
              if (!state?.match) return false;
              if (bridge.onKey) return bridge.onKey(event);
              if (event.key === 'Escape') {
                view.dispatch(dismissSlash(view.state));
                return true;
              }
              return false;
            },
          },
        }),
      ];
    },
  });
}
