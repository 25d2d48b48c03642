// Pasted web addresses become link previews (Confluence pages, Jira issues on the Atlassian cloud
// domain) or link chips (every other address). Other addresses on the Atlassian domain stay text.
import { Extension, PasteRule, type PasteRuleMatch } from '@tiptap/core';

// The back end's preview client recognises the same addresses (src/previews/atlassian.cpp);
// both match a prefix, so more path or a query may follow.
export const ATLASSIAN_CLOUD_DOMAIN = 'atlassian.net';
const SITE = '^https?://([A-Za-z0-9-]+)\\.atlassian\\.net';
const CONFLUENCE = new RegExp(`${SITE}/wiki/spaces/[^/]+/pages/\\d+`);
const JIRA = new RegExp(`${SITE}/browse/[A-Z][A-Z0-9]*-\\d+`);
// An address runs up to the next white space.
const ADDRESS = /https?:\/\/\S+/g;

export type PastedLink =
  | { type: 'linkPreviewMention'; attrs: { url: string; previewType: 'confluence' | 'jira'; loaded: false } }
  | { type: 'linkChip'; attrs: { url: string } };

function onAtlassianDomain(url: string): boolean {
  let host: string;
  try {
    host = new URL(url).hostname.toLowerCase();
  } catch {
    return false;
  }
  return host === ATLASSIAN_CLOUD_DOMAIN || host.endsWith(`.${ATLASSIAN_CLOUD_DOMAIN}`);
}

// What one pasted address becomes; null leaves it as text.
export function classifyLink(url: string): PastedLink | null {
  if (!/^https?:\/\/[^\s/?#]/i.test(url)) return null;
  if (CONFLUENCE.test(url)) {
    return { type: 'linkPreviewMention', attrs: { url, previewType: 'confluence', loaded: false } };
  }
  if (JIRA.test(url)) {
    return { type: 'linkPreviewMention', attrs: { url, previewType: 'jira', loaded: false } };
  }
  if (onAtlassianDomain(url)) return null;
  return { type: 'linkChip', attrs: { url } };
}

// Every address of a pasted text with what it becomes, in order.
export function findPastedLinks(text: string): PasteRuleMatch[] {
  const found: PasteRuleMatch[] = [];
  for (const match of text.matchAll(ADDRESS)) {
    const link = classifyLink(match[0]);
    if (link && match.index !== undefined) {
      found.push({ index: match.index, text: match[0], data: { link } });
    }
  }
  return found;
}

export const PasteLinks = Extension.create({
  name: 'pasteLinks',

  addPasteRules() {
    return [
      new PasteRule({
        find: (text) => findPastedLinks(text),
        handler: ({ match, range, chain }) => {
          const link = (match.data as { link?: PastedLink } | undefined)?.link;
          if (!link) return null;
          chain().deleteRange(range).insertContentAt(range.from, link);
        },
      }),
    ];
  },
});
