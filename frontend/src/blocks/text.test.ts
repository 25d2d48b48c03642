import { describe, expect, it } from 'vitest';

import { documentText, nodeHasContent } from './text';

const rtt = (t: string) => `urn:lh:node:rtt:${t}`;

describe('documentText', () => {
  it('joins text runs within a block and puts block elements on their own lines', () => {
    const content = {
      nodes: [
        {
          type: rtt('paragraph'),
          children: [
            { type: rtt('text'), text: 'Ship ', marks: [{ type: 'bold' }] },
            { type: rtt('text'), text: 'it' },
          ],
        },
        {
          type: rtt('bullet-list'),
          children: [
            { type: rtt('list-item'), children: [{ type: rtt('paragraph'), children: [{ type: rtt('text'), text: 'one' }] }] },
            { type: rtt('list-item'), children: [{ type: rtt('paragraph'), children: [{ type: rtt('text'), text: 'two' }] }] },
          ],
        },
        {
          type: rtt('paragraph'),
          children: [
            { type: rtt('text'), text: 'See ' },
            { type: rtt('wiki-mention'), attrs: { id: 'w', title: 'Plans' } },
            { type: rtt('hard-break') },
            { type: rtt('actor-mention'), attrs: { id: 'a', name: 'Ada', lastName: 'Lovelace' } },
          ],
        },
      ],
    };
    expect(documentText(content)).toBe('Ship it\none\ntwo\nSee Plans\nAda Lovelace');
  });

  it('never fails on damaged documents and reads markup as plain characters', () => {
    expect(documentText({})).toBe('');
    expect(documentText({ nodes: 'x' })).toBe('');
    const odd = { nodes: [7, null, { type: 3 }, { type: rtt('paragraph'), children: { a: 1 } }, { type: rtt('text'), text: '<b>x</b>' }] };
    expect(documentText(odd)).toBe('<b>x</b>');
  });
});

describe('nodeHasContent', () => {
  const doc = (text: string) => ({ type: 'doc', content: [{ type: 'paragraph', content: text ? [{ type: 'text', text }] : [] }] });
  interface N {
    type: string;
    content: Record<string, unknown>;
    children: N[];
  }
  const node = (type: string, content: Record<string, unknown>, children: N[] = []): N => ({ type, content, children });
  it.each([
    ['empty text block', node('urn:lh:node:text', { body: '' }), false],
    ['text block with an empty document', node('urn:lh:node:text', { body: doc('') }), false],
    ['text block with words', node('urn:lh:node:text', { body: doc('hi') }), true],
    ['unlabelled checklist item, checked', node('urn:lh:node:checklist', { label: ' ', checked: true }), false],
    ['labelled question', node('urn:lh:node:radiobutton', { label: 'Ship?', options: ['Yes', 'No'], selected: null }), true],
    ['block whose group is empty', node('urn:lh:node:wiki-block', {}, [node('urn:lh:node:wiki-content-group', { nodes: [] })]), false],
    ['callout block whose group is empty', node('urn:lh:node:wiki-block', { variant: 'warning' }, [node('urn:lh:node:wiki-content-group', {})]), false],
    [
      'block whose group holds a mention only',
      node('urn:lh:node:wiki-block', {}, [
        node('urn:lh:node:wiki-content-group', { nodes: [{ type: rtt('paragraph'), children: [{ type: rtt('task-mention'), attrs: { id: 't', title: 'Ship' } }] }] }),
      ]),
      true,
    ],
  ])('%s', (_name, n, expected) => {
    expect(nodeHasContent(n)).toBe(expected);
  });
});
