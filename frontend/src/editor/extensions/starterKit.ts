// The starter set with every member named, so an upgrade that adds a node or mark to it cannot
// slip one into documents the stored format does not know.
import StarterKit from '@tiptap/starter-kit';

export const Basics = StarterKit.configure({
  // document, text and gapcursor stay on (they can only be switched off).
  paragraph: {},
  heading: { levels: [1, 2, 3] },
  bulletList: {},
  orderedList: {},
  listItem: {},
  listKeymap: {},
  blockquote: {},
  codeBlock: {},
  hardBreak: {},
  horizontalRule: {},
  bold: {},
  italic: {},
  underline: {},
  strike: {},
  code: {},
  undoRedo: {},
  dropcursor: { color: '#818cf8', width: 2 },
  // The stored format has no link mark (pasted addresses become chips) and no trailing node
  // (it would add an empty paragraph to every saved document).
  link: false,
  trailingNode: false,
});
