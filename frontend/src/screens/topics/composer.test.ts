import { describe, expect, it } from 'vitest';

import { bodyDocument, isEmptyDocument, sendsMessage } from './composer';

describe('composer keys', () => {
  it.each([
    ['Enter', { key: 'Enter', shiftKey: false, isComposing: false }, true],
    ['Shift+Enter', { key: 'Enter', shiftKey: true, isComposing: false }, false],
    ['Enter confirming an IME character', { key: 'Enter', shiftKey: false, isComposing: true }, false],
    ['Enter with the composing key code', { key: 'Enter', shiftKey: false, isComposing: false, keyCode: 229 }, false],
    ['another key', { key: 'a', shiftKey: false, isComposing: false }, false],
  ])('%s', (_name, event, sends) => {
    expect(sendsMessage(event)).toBe(sends);
  });
});

describe('empty documents', () => {
  it.each([
    ['only empty paragraphs', { type: 'doc', content: [{ type: 'paragraph' }, { type: 'paragraph', content: [] }] }, true],
    ['a rule alone', { type: 'doc', content: [{ type: 'horizontalRule' }] }, true],
    ['no editor', null, true],
    ['a word', { type: 'doc', content: [{ type: 'paragraph' }, { type: 'paragraph', content: [{ type: 'text', text: 'hi' }] }] }, false],
    ['an empty code block', { type: 'doc', content: [{ type: 'codeBlock' }] }, false],
    ['a chip alone', { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'taskMention', attrs: { id: 't' } }] }] }, false],
  ])('%s', (_name, doc, empty) => {
    expect(isEmptyDocument(doc)).toBe(empty);
  });
});

describe('stored bodies', () => {
  it('reads a document as it is and anything else as one paragraph of text', () => {
    const doc = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'hi' }] }] };
    expect(bodyDocument(JSON.stringify(doc))).toEqual(doc);
    const plain = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: '{"type":"p"} <b>x</b>' }] }] };
    expect(bodyDocument('{"type":"p"} <b>x</b>')).toEqual(plain);
    expect(bodyDocument('[1,2]').content?.[0]?.content?.[0]?.text).toBe('[1,2]');
  });
});
