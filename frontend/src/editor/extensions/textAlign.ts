// Alignment of paragraphs and headings; the extension's own keys are Mod-Shift-L/E/R/J.
import TextAlign from '@tiptap/extension-text-align';

import { TEXT_ALIGNS } from '../schema';

export const Alignment = TextAlign.configure({
  types: ['heading', 'paragraph'],
  alignments: [...TEXT_ALIGNS],
  // Unaligned text stores "textAlign": null.
  defaultAlignment: null,
});
