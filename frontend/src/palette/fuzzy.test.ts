import { describe, expect, it } from 'vitest';

import { fuzzyScore, prepareText, rankItems } from './fuzzy';
import { buildItems, filterItems, GROUP_LIMIT } from './items';

const entries = (texts: string[]) => texts.map((t) => ({ haystack: prepareText(t) }));
const order = (texts: string[], query: string) =>
  rankItems(entries(texts), query).map((e) => e.haystack);

describe('fuzzy matching', () => {
  it.each([
    ['in order, any case', 'rdmp', 'wiki Roadmap Apollo', true],
    ['letters out of order', 'pmdr', 'wiki Roadmap Apollo', false],
    ['a letter too many', 'roadmapp', 'wiki Roadmap', false],
    ['non-ASCII text', 'über', 'wiki Über uns', true],
  ])('%s', (_, query, text, matches) => {
    expect(fuzzyScore(prepareText(query), prepareText(text)) !== null).toBe(matches);
  });

  it.each([
    ['one piece beats scattered letters', 'plan', ['wiki Release plan', 'wiki Project Launch And Nothing']],
    ['a word start beats the inside of a word', 'port', ['wiki Port of call', 'wiki Support desk']],
    ['an earlier piece beats a later one', 'api', ['wiki API notes Apollo', 'wiki Notes on the api']],
    ['tighter scattered letters beat looser ones', 'rmp', ['wiki Road map', 'wiki Random Meeting Plans']],
    ['a shorter text beats a longer one on equal pieces', 'alpha', ['project Alpha', 'project Alpha Centauri base']],
  ])('%s', (_, query, expected) => {
    expect(order([...expected].reverse(), query)).toEqual(expected.map(prepareText));
  });

  it('keeps every item in its order for a blank query and drops what does not match', () => {
    expect(order(['b', 'a', 'c'], '  ')).toEqual(['b', 'a', 'c']);
    expect(order(['alpha', 'beta', 'gamma'], 'ma')).toEqual(['gamma']);
  });
});

describe('palette items', () => {
  const src = {
    projects: [
      { id: 'p1', name: 'Apollo' },
      { id: 'p2', name: 'Gemini' },
    ],
    wikiPages: [{ id: 'w1', projectId: 'p2', title: 'Launch checklist' }],
    meetings: [{ id: 'm1', projectId: 'p1', title: 'Weekly sync', date: '2026-03-02T00:00:00Z' }],
    deadlines: [{ id: 'd1', projectId: 'p1', name: 'Launch', date: '2026-04-01' }],
    tasks: [{ id: 't1', title: 'Order fuel' }],
  };

  it('matches a kind word and the words of each item, with the project name', () => {
    const items = buildItems(src);
    expect(items.map((i) => i.haystack)).toEqual([
      'project apollo',
      'project gemini',
      'wiki launch checklist gemini',
      'meeting weekly sync 2026-03-02 apollo',
      'deadline launch apollo',
      'task order fuel',
    ]);
    expect(filterItems(items, 'launch').map((i) => i.key)).toEqual(['w:w1', 'd:d1']);
    expect(filterItems(items, 'meeting apollo').map((i) => i.key)).toEqual(['m:m1']);
  });

  it('navigates to what was chosen', () => {
    const calls: string[] = [];
    const nav = new Proxy({} as Parameters<ReturnType<typeof buildItems>[number]['choose']>[0], {
      get: (_, op: string) => (arg?: string) => calls.push(arg === undefined ? op : `${op} ${arg}`),
    });
    for (const item of buildItems(src)) item.choose(nav);
    expect(calls).toEqual([
      'selectProject p1',
      'selectProject p2',
      'selectProject p2',
      'selectSection wiki',
      'selectPage w1',
      'selectProject p1',
      'selectSection meetings',
      'selectPage m1',
      'selectProject p1',
      'selectSection deadlines',
      'selectSection tasks',
      'openTask t1',
    ]);
  });

  it('shows the best items of each group in group order, cut to the limit', () => {
    const many = Array.from({ length: GROUP_LIMIT + 20 }, (_, i) => ({
      id: `w${i}`,
      projectId: 'p1',
      title: i === GROUP_LIMIT + 10 ? 'Gem' : `Page gxxexxm ${i}`,
    }));
    const shown = filterItems(buildItems({ ...src, wikiPages: many }), 'gem');
    expect(shown[0]?.key).toBe('p:p2');
    expect(shown[1]?.key).toBe(`w:w${GROUP_LIMIT + 10}`);
    expect(shown.filter((i) => i.group === 'Wiki Pages')).toHaveLength(GROUP_LIMIT);
  });
});
