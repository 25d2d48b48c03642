// Which pasted addresses become previews, chips or stay text.
import { describe, expect, it } from 'vitest';

import { classifyLink, findPastedLinks } from './pasteLinks';

describe('classifyLink', () => {
  it.each<[string, string, string | null]>([
    ['Confluence page', 'https://acme.atlassian.net/wiki/spaces/ENG/pages/123456', 'confluence'],
    ['Confluence page with title path', 'https://acme.atlassian.net/wiki/spaces/ENG/pages/42/Release+notes', 'confluence'],
    ['Confluence over plain http', 'http://acme.atlassian.net/wiki/spaces/~me/pages/7', 'confluence'],
    ['Jira issue', 'https://acme.atlassian.net/browse/PROJ-12', 'jira'],
    ['Jira issue with digits in the key and a query', 'https://a-b.atlassian.net/browse/A2B-9?focusedId=1', 'jira'],
    ['Jira key in lower case', 'https://acme.atlassian.net/browse/proj-12', null],
    ['Jira key starting with a digit', 'https://acme.atlassian.net/browse/2AB-1', null],
    ['Jira key without number', 'https://acme.atlassian.net/browse/PROJ-', null],
    ['Confluence page id not digits', 'https://acme.atlassian.net/wiki/spaces/ENG/pages/abc', null],
    ['other Atlassian path', 'https://acme.atlassian.net/jira/your-work', null],
    ['bare Atlassian domain', 'https://atlassian.net/browse/AB-1', null],
    ['Atlassian host in capitals', 'https://ACME.Atlassian.NET/dashboard', null],
    ['look-alike domain', 'https://acme.atlassian.net.evil.org/browse/AB-1', 'chip'],
    ['look-alike suffix', 'https://notatlassian.net/browse/AB-1', 'chip'],
    ['ordinary page', 'https://www.example.org/docs/a?b=1#c', 'chip'],
    ['plain http', 'http://example.org', 'chip'],
    ['other scheme', 'ftp://example.org/file', null],
    ['script scheme', 'javascript:alert(1)', null],
    ['scheme only', 'https://', null],
  ])('%s', (_, url, kind) => {
    const link = classifyLink(url);
    const got =
      link === null ? null : link.type === 'linkChip' ? 'chip' : link.attrs.previewType;
    expect(got).toBe(kind);
    if (link) expect(link.attrs.url).toBe(url);
    if (link?.type === 'linkPreviewMention') expect(link.attrs.loaded).toBe(false);
  });
});

describe('findPastedLinks', () => {
  it('finds each address up to the next white space, in order, skipping those that stay text', () => {
    const text =
      'see https://example.org/a, and https://acme.atlassian.net/browse/AB-1\thttps://acme.atlassian.net/x then http://b.c';
    expect(findPastedLinks(text).map((m) => [m.index, m.text])).toEqual([
      [4, 'https://example.org/a,'],
      [31, 'https://acme.atlassian.net/browse/AB-1'],
      [text.indexOf('http://b.c'), 'http://b.c'],
    ]);
  });

  it('finds nothing in text without addresses', () => {
    expect(findPastedLinks('no links here: example.org, www.x.y')).toEqual([]);
  });
});
