import { Placeholder } from '@tiptap/extensions';

export const DEFAULT_PLACEHOLDER = 'Type \'/\' for commands…';

export function placeholder(text: string = DEFAULT_PLACEHOLDER) {
  // Only the first line of an empty document shows it, not every empty paragraph.
  return Placeholder.configure({ placeholder: text, showOnlyCurrent: true });
}
