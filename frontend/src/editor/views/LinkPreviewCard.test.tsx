import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { ATOM_DEFAULTS } from '../schema';
import { LinkChipView } from './LinkChip';
import { LinkPreviewView } from './LinkPreviewCard';
import { callsOf, drawViews } from './viewHarness';

afterEach(cleanup);

const JIRA = 'https://acme.atlassian.net/browse/OPS-7';
const fresh = (url: string) => ({ name: 'linkPreviewMention', attrs: { ...ATOM_DEFAULTS.linkPreviewMention, url } });

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('link preview', () => {
  it('shows "Loading preview…", asks once (even drawn twice in strict mode) and stores the card', async () => {
    const answer = deferred<unknown>();
    const { bridge, attrLog } = drawViews(LinkPreviewView, [fresh(JIRA)], {
      strict: true,
      handlers: { 'AtlassianAPI.FetchPreview': () => answer.promise },
    });
    expect(screen.getByText('Loading preview…')).toBeTruthy();
    answer.resolve({ type: 'jira', title: 'OPS-7: Fix login', subtitle: 'OPS', status: 'In Progress', issueType: 'Bug', url: JIRA });
    await screen.findByText('OPS-7: Fix login');
    expect(callsOf(bridge, 'AtlassianAPI.FetchPreview')).toBe(1);
    expect(attrLog[0]).toEqual([
      { previewType: 'jira', title: 'OPS-7: Fix login', subtitle: 'OPS', status: 'In Progress', issueType: 'Bug', loaded: true, error: '' },
    ]);
    expect(screen.getByText('· OPS')).toBeTruthy();
    expect(screen.getByText('In Progress')).toBeTruthy();
    expect(screen.getByText('🎯')).toBeTruthy();
  });

  it('draws a stored preview without asking, and opens its address on click', () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const { bridge } = drawViews(LinkPreviewView, [
      {
        name: 'linkPreviewMention',
        attrs: { ...fresh('https://acme.atlassian.net/wiki/spaces/ENG/pages/42').attrs, previewType: 'confluence', title: 'Runbook', loaded: true },
      },
    ]);
    expect(screen.getByText('📘')).toBeTruthy();
    expect(screen.queryByText(/·/)).toBeNull();
    fireEvent.click(screen.getByText('Runbook'));
    expect(open).toHaveBeenCalledWith('https://acme.atlassian.net/wiki/spaces/ENG/pages/42', '_blank', 'noopener');
    expect(bridge.calls).toEqual([]);
  });

  it('stores a failure with the address shown and the message as tooltip; Retry asks again', async () => {
    let fail = true;
    const { bridge, attrLog } = drawViews(LinkPreviewView, [fresh(JIRA)], {
      handlers: {
        'AtlassianAPI.FetchPreview': () =>
          fail
            ? Promise.reject(new Error('Jira credentials not configured — add your email and Jira API token in Settings'))
            : { type: 'jira', title: 'OPS-7: Fix login', subtitle: 'OPS', url: JIRA },
      },
    });
    const shown = await screen.findByText(JIRA);
    const card = shown.closest('[data-node-view-wrapper]') as HTMLElement;
    expect(card.title).toBe('Jira credentials not configured — add your email and Jira API token in Settings');
    expect(attrLog[0]).toEqual([{ loaded: true, error: card.title }]);

    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText('OPS-7: Fix login');
    expect(callsOf(bridge, 'AtlassianAPI.FetchPreview')).toBe(2);
    expect(attrLog[0]!.at(-1)).toMatchObject({ loaded: true, error: '', status: '', issueType: '' });
  });
});

describe('link chip', () => {
  it('opens web addresses and leaves any other scheme inert', () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    drawViews(LinkChipView, [
      { name: 'linkChip', attrs: { url: 'https://www.example.com/docs/a' } },
      { name: 'linkChip', attrs: { url: 'javascript:alert(1)' } },
    ]);
    fireEvent.click(screen.getByText('example.com/docs/a'));
    expect(open).toHaveBeenCalledWith('https://www.example.com/docs/a', '_blank', 'noopener');
    fireEvent.click(screen.getByText('javascript:alert(1)'));
    expect(open).toHaveBeenCalledTimes(1);
  });
});
