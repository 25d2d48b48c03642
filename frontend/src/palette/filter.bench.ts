// The palette's work for one keystroke with 500 projects and 5,000 wiki pages (budget: one frame,
// 16 ms). Run: npx vitest bench --run src/palette/filter.bench.ts
import { bench, describe } from 'vitest';

import { buildItems, filterItems } from './items';

const WORDS = ['roadmap', 'budget', 'launch', 'review', 'notes', 'design', 'hiring', 'retro', 'ops', 'api'];

function word(i: number): string {
  return WORDS[i % WORDS.length] ?? 'x';
}

const projects = Array.from({ length: 500 }, (_, i) => ({ id: `p${i}`, name: `Project ${word(i)} ${i}` }));
const wikiPages = Array.from({ length: 5000 }, (_, i) => ({
  id: `w${i}`,
  projectId: `p${i % 500}`,
  title: `${word(i * 7)} ${word(i * 3)} page ${i}`,
}));
const items = buildItems({ projects, wikiPages, meetings: [], deadlines: [], tasks: [] });

describe('command palette, 500 projects and 5,000 wiki pages', () => {
  bench('build the items when the palette opens', () => {
    buildItems({ projects, wikiPages, meetings: [], deadlines: [], tasks: [] });
  });
  // A typical query mid-word: many scattered matches to score and sort.
  bench('filter for "rdmp"', () => {
    filterItems(items, 'rdmp');
  });
  bench('filter for "launch review"', () => {
    filterItems(items, 'launch review');
  });
  bench('filter for one letter "e" (everything matches)', () => {
    filterItems(items, 'e');
  });
});
