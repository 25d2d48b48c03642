import { describe, expect, it } from 'vitest';

import { blockText, documentText } from './text';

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

describe('blockText', () => {
  it.each([
    ['urn:lh:node:text', { body: 'hello' }, 'hello'],
    ['urn:lh:node:heading', { level: 2, text: 'Goals' }, 'Goals'],
    ['urn:lh:node:checklist', { label: 'Buy milk', checked: true }, '☑ Buy milk'],
    ['urn:lh:node:question', { question: 'Why?' }, 'Why?'],
    ['urn:lh:node:project-content-group', { nodes: [{ type: rtt('paragraph'), children: [{ type: rtt('text'), text: 'Intro' }] }] }, 'Intro'],
  ])('%s', (type, content, expected) => {
    expect(blockText({ type, content })).toBe(expected);
  });
});
