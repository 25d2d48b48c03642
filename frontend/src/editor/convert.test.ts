// The conversion between the stored rich-text tree and the editor document, checked against the
// real editor schema: every element, mark and attribute, the legacy and degenerate inputs, and a
// few hundred random documents.
import { getSchema, type JSONContent } from '@tiptap/core';
import { Node as PMNode, type Schema } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';

import { fromEditorDoc, toEditorDoc } from './convert';
import { DOCUMENT_EXTENSIONS } from './extensions';
import { ATOM_DEFAULTS, MARKS, TEXT_ALIGNS, type AtomName, type RttElement } from './schema';

const schema: Schema = getSchema(DOCUMENT_EXTENSIONS);
const R = (suffix: string) => `urn:lh:node:rtt:${suffix}`;
const text = (t: string, marks?: RttElement['marks']): RttElement =>
  marks ? { type: R('text'), text: t, marks } : { type: R('text'), text: t };
const para = (children: RttElement[], textAlign: string | null = null): RttElement => ({
  type: R('paragraph'),
  attrs: { textAlign },
  children,
});

// Stored -> through the real editor schema (as the editor holds it) -> stored.
function throughEditor(nodes: RttElement[]): RttElement[] {
  const node = PMNode.fromJSON(schema, toEditorDoc(nodes));
  node.check();
  return fromEditorDoc(node.toJSON() as JSONContent);
}

const ATOM_ELEMENTS: Record<AtomName, string> = {
  meetingMention: 'meeting-mention',
  actorMention: 'actor-mention',
  deadlineMention: 'deadline-mention',
  reminderMention: 'reminder-mention',
  wikiMention: 'wiki-mention',
  taskMention: 'task-mention',
  topicMention: 'topic-mention',
  linkPreviewMention: 'link-preview',
  linkChip: 'link-chip',
  attachmentEmbed: 'attachment-embed',
  slackMessage: 'slack-message',
};

// Attribute values unlike the defaults, so a dropped or defaulted attribute shows.
const ATOM_ATTRS: Record<AtomName, Record<string, unknown>> = {
  meetingMention: { id: 'm1', title: 'Kick-off' },
  actorMention: { id: 'a1', name: 'Ada', lastName: 'Lovelace' },
  deadlineMention: { id: 'd1', name: 'Launch', date: '2026-12-24' },
  reminderMention: { id: 'r1', message: 'Call', triggerAt: '2026-12-20T09:00:00Z', dismissed: true },
  wikiMention: { id: 'w1', title: 'Runbook' },
  taskMention: { id: 't1', title: 'Ship it' },
  topicMention: { id: 'o1', name: 'Pricing' },
  linkPreviewMention: {
    url: 'https://acme.atlassian.net/browse/AB-1',
    previewType: 'jira',
    title: 'AB-1: Fix',
    subtitle: 'AB',
    status: 'Done',
    issueType: 'Bug',
    loaded: true,
    error: '',
  },
  linkChip: { url: 'https://example.org/a?b=c' },
  attachmentEmbed: { attachmentId: 'f1', projectId: 'p1', filename: 'a.png', mimeType: 'image/png' },
  slackMessage: {
    url: 'https://x.slack.com/archives/C1/p1',
    author: 'Bo',
    authorAvatar: 'https://a/b.png',
    text: 'hi <b>',
    channel: 'general',
    timestamp: '1700000000.1',
    isReply: true,
  },
};

describe('element table', () => {
  const rows: [string, RttElement, JSONContent][] = [
    ['paragraph with alignment', para([text('a')], 'center'), { type: 'paragraph', attrs: { textAlign: 'center' }, content: [{ type: 'text', text: 'a' }] }],
    ['heading', { type: R('heading'), attrs: { textAlign: 'right', level: 3 }, children: [text('h')] }, { type: 'heading', attrs: { textAlign: 'right', level: 3 }, content: [{ type: 'text', text: 'h' }] }],
    ['bullet list and list item', { type: R('bullet-list'), children: [{ type: R('list-item'), children: [para([text('i')])] }] }, { type: 'bulletList', content: [{ type: 'listItem', content: [{ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: 'i' }] }] }] }],
    ['ordered list', { type: R('ordered-list'), attrs: { start: 4 }, children: [{ type: R('list-item'), children: [para([text('i')])] }] }, { type: 'orderedList', attrs: { start: 4 }, content: [{ type: 'listItem', content: [{ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: 'i' }] }] }] }],
    ['blockquote', { type: R('blockquote'), children: [para([text('q')])] }, { type: 'blockquote', content: [{ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: 'q' }] }] }],
    ['code block', { type: R('code-block'), attrs: { language: 'ts' }, children: [text('let a = 1;')] }, { type: 'codeBlock', attrs: { language: 'ts' }, content: [{ type: 'text', text: 'let a = 1;' }] }],
    ['horizontal rule', { type: R('horizontal-rule') }, { type: 'horizontalRule' }],
    ['hard break', para([text('a'), { type: R('hard-break') }, text('b')]), { type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: 'a' }, { type: 'hardBreak' }, { type: 'text', text: 'b' }] }],
    ...MARKS.map((mark): [string, RttElement, JSONContent] => [
      `mark ${mark}`,
      para([text('m', [{ type: mark }])]),
      { type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: 'm', marks: [{ type: mark }] }] },
    ]),
    ...(Object.keys(ATOM_ELEMENTS) as AtomName[]).map((name): [string, RttElement, JSONContent] => [
      name,
      para([{ type: R(ATOM_ELEMENTS[name]), attrs: ATOM_ATTRS[name] }]),
      { type: 'paragraph', attrs: { textAlign: null }, content: [{ type: name, attrs: ATOM_ATTRS[name] }] },
    ]),
  ];

  it.each(rows)('%s: stored <-> editor, and unchanged through the editor schema', (_, stored, editor) => {
    expect(toEditorDoc([stored])).toEqual({ type: 'doc', content: [editor] });
    expect(fromEditorDoc({ type: 'doc', content: [editor] })).toEqual([stored]);
    expect(throughEditor([stored])).toEqual([stored]);
  });

  it('keeps every alignment and stacked marks in the editor order', () => {
    // Inline code excludes the others.
    const marks = MARKS.filter((m) => m !== 'code')
      .sort()
      .map((type) => ({ type }));
    const doc = TEXT_ALIGNS.map((a) => para([text(a, marks)], a));
    expect(throughEditor(doc)).toEqual(doc);
  });
});

describe('stored forms the editor writes differently', () => {
  it.each([
    ['no list', undefined],
    ['an empty list', []],
  ])('%s opens as one empty paragraph and saves as one', (_, nodes) => {
    expect(toEditorDoc(nodes)).toEqual({ type: 'doc', content: [{ type: 'paragraph' }] });
    expect(throughEditor(nodes ?? [])).toEqual([{ type: R('paragraph'), attrs: { textAlign: null } }]);
  });

  it('reads the legacy attachment mention as an embed and writes the embed', () => {
    const attrs = ATOM_ATTRS.attachmentEmbed;
    const doc = toEditorDoc([para([{ type: R('attachment-mention'), attrs }])]);
    expect(doc.content?.[0]?.content?.[0]).toEqual({ type: 'attachmentEmbed', attrs });
    expect(throughEditor([para([{ type: R('attachment-mention'), attrs }])])).toEqual([
      para([{ type: R('attachment-embed'), attrs }]),
    ]);
  });

  it('drops empty text runs and leaves out empty children and marks', () => {
    const stored: RttElement[] = [
      { type: R('paragraph'), attrs: { textAlign: null }, children: [text(''), text('x', []), text('')] },
      { type: R('blockquote'), children: [{ type: R('paragraph'), attrs: {}, children: [] }] },
    ];
    expect(throughEditor(stored)).toEqual([
      para([text('x')]),
      { type: R('blockquote'), children: [{ type: R('paragraph'), attrs: { textAlign: null } }] },
    ]);
  });

  it('fills the attributes the stored element left out, and leaves out the list-style type', () => {
    expect(
      throughEditor([
        { type: R('paragraph'), children: [{ type: R('wiki-mention'), attrs: { id: 'w' } }] },
        { type: R('ordered-list'), children: [{ type: R('list-item'), children: [{ type: R('paragraph') }] }] },
      ]),
    ).toEqual([
      para([{ type: R('wiki-mention'), attrs: { id: 'w', title: 'Page' } }]),
      {
        type: R('ordered-list'),
        attrs: { start: 1 },
        children: [{ type: R('list-item'), children: [{ type: R('paragraph'), attrs: { textAlign: null } }] }],
      },
    ]);
  });
});

describe('errors', () => {
  it.each<[string, RttElement[], string]>([
    ['at the top', [{ type: R('gadget') }], R('gadget')],
    [
      'nested in a list',
      [{ type: R('bullet-list'), children: [{ type: R('list-item'), children: [para([{ type: R('gadget') }])] }] }],
      R('gadget'),
    ],
    ['without the element prefix', [{ type: 'paragraph' }], 'paragraph'],
  ])('an unknown element type %s is an error naming it', (_, nodes, type) => {
    expect(() => toEditorDoc(nodes)).toThrow(`Unknown rich-text element type: ${type}`);
  });

  it('an editor element without a stored type is an error naming it', () => {
    expect(() =>
      fromEditorDoc({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'mention', attrs: {} }] }] }),
    ).toThrow(/mention/);
  });
});

// A small seeded generator (mulberry32) of stored documents that follow the nesting rules, with
// every attribute set the way the editor writes it.
function generator(seed: number) {
  let a = seed >>> 0;
  const rnd = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n: number) => Math.floor(rnd() * n);
  const pick = <T,>(list: readonly T[]): T => list[int(list.length)] as T;
  const words = ['a', 'Zürich', 'x y', '<b>', '"q"', '😀', '\u2028', 'tab\t', '—'];
  // Marks in the schema's order (ProseMirror sorts a node's marks by it).
  const markOrder = Object.keys(schema.marks);

  const atom = (): RttElement => {
    const name = pick(Object.keys(ATOM_DEFAULTS) as AtomName[]);
    const attrs = Object.fromEntries(
      Object.entries(ATOM_DEFAULTS[name]).map(([k, v]) => [
        k,
        typeof v === 'boolean' ? rnd() < 0.5 : v === null && rnd() < 0.3 ? null : `${k}-${int(100)}`,
      ]),
    );
    return { type: R(ATOM_ELEMENTS[name]), attrs };
  };

  const inline = (): RttElement[] => {
    const out: RttElement[] = [];
    let lastMarks = '';
    for (let i = int(5); i > 0; i--) {
      const roll = int(6);
      if (roll < 3) {
        // Inline code excludes every other mark.
        const chosen = markOrder.filter(() => rnd() < 0.25);
        const marks = (chosen.includes('code') ? ['code'] : chosen).map((type) => ({ type }));
        // Neighbouring runs with equal marks would merge in the editor: keep them apart.
        const key = JSON.stringify(marks);
        if (key === lastMarks) continue;
        lastMarks = key;
        out.push(text(pick(words) + pick(words), marks.length ? marks : undefined));
        continue;
      }
      lastMarks = '\0';
      out.push(roll === 3 ? { type: R('hard-break') } : atom());
    }
    return out;
  };

  const textblock = (heading: boolean): RttElement => {
    const children = inline();
    const attrs: Record<string, unknown> = { textAlign: pick([null, ...TEXT_ALIGNS]) };
    if (heading) attrs.level = 1 + int(3);
    const el: RttElement = { type: R(heading ? 'heading' : 'paragraph'), attrs };
    if (children.length) el.children = children;
    return el;
  };

  const block = (depth: number): RttElement => {
    const roll = depth > 2 ? int(3) : int(8);
    if (roll === 0 || roll === 1) return textblock(false);
    if (roll === 2) return textblock(true);
    if (roll === 3) return { type: R('horizontal-rule') };
    if (roll === 4) {
      const code = pick(['', 'let x = 1;\n  y()', '<tag>']);
      const el: RttElement = { type: R('code-block'), attrs: { language: pick([null, 'ts', 'sh']) } };
      if (code) el.children = [text(code)];
      return el;
    }
    if (roll === 5) return { type: R('blockquote'), children: blocks(depth + 1) };
    const items = Array.from({ length: 1 + int(3) }, () => ({
      type: R('list-item'),
      children: [textblock(false), ...blocks(depth + 1).slice(0, int(2))],
    }));
    return roll === 6
      ? { type: R('bullet-list'), children: items }
      : { type: R('ordered-list'), attrs: { start: 1 + int(5) }, children: items };
  };
  const blocks = (depth: number) => Array.from({ length: 1 + int(3) }, () => block(depth));

  return () => blocks(0);
}

describe('random documents', () => {
  it('fit the editor schema and come back identical (300 documents)', () => {
    const next = generator(20261215);
    for (let i = 0; i < 300; i++) {
      const doc = next();
      let back: RttElement[];
      try {
        back = throughEditor(doc);
      } catch (error) {
        throw new Error(`document ${i} refused: ${String(error)}\n${JSON.stringify(doc)}`);
      }
      expect(back, `document ${i}`).toEqual(doc);
    }
  });
});
