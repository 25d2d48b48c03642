// Searching inside content from the palette against the real back end: a word that appears only
// inside a wiki page's text (third block of the page) is found under "Content" with the word
// marked in its snippet; choosing it opens the page and marks the block that holds it.
import { mkdirSync } from 'node:fs';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

const SHOTS = '/tmp/n-search-shots';
mkdirSync(SHOTS, { recursive: true });

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;
let pageId = '';
let wordBlock = '';

const call = (object: string, method: string, args: unknown[] = []) => callApi(server, object, method, args);
const text = (t: string) => ({ type: 'urn:lh:node:rtt:text', text: t });
const paragraph = (t: string) => ({ type: 'urn:lh:node:rtt:paragraph', children: [text(t)] });

// A page of three blocks; only the third holds the word.
async function seed(): Promise<void> {
  const projectId = ((await call('ProjectAPI', 'Create', ['Harbour'])) as { id: string }).id;
  pageId = ((await call('WikiAPI', 'Create', [projectId, '', 'Crane manual'])) as { id: string }).id;
  await call('NodeAPI', 'EnsureContext', [pageId, 'wiki', projectId]);
  const bodies = [
    'Check the hydraulic lines every morning.',
    'Lubricate the slewing ring once a week.',
    'Report any noise from the gearbox to the zephyrine desk before the next shift.',
  ];
  for (const [i, body] of bodies.entries()) {
    const block = (await call('NodeAPI', 'Create', [
      { type: 'urn:lh:node:wiki-block', parentId: '', contextId: pageId, contextType: 'wiki', content: null, position: i },
    ])) as { id: string };
    const group = (await call('NodeAPI', 'Create', [
      {
        type: 'urn:lh:node:wiki-content-group',
        parentId: block.id,
        contextId: pageId,
        contextType: 'wiki',
        content: { nodes: [paragraph(body)] },
        position: 0,
      },
    ])) as { id: string };
    // The hit names the block whose own content holds the word: the content group.
    if (i === 2) wordBlock = group.id;
  }
}

beforeAll(async () => {
  server = await startDevServer([]);
  await seed();
  browser = await launchBrowser();
  page = browser.page;
  await page.goto(server.url);
  await page.getByRole('navigation', { name: 'Sections' }).waitFor({ timeout: 30_000 });
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('search inside content', () => {
  it('finds a word inside a page, opens the page and marks the block that holds it', async () => {
    await expect.poll(async () => ((await call('SearchAPI', 'Status')) as { ready: boolean }).ready).toBe(true);
    await page.keyboard.press('Control+k');
    const dialog = page.getByRole('dialog', { name: 'Command palette' });
    await dialog.waitFor();
    await page.keyboard.type('Zephyr');
    const content = dialog.getByRole('group', { name: 'Content' });
    const option = content.getByRole('option');
    await expect.poll(() => option.count(), { timeout: 10_000 }).toBe(1);
    expect(await option.textContent()).toContain('Crane manual');
    expect(await option.textContent()).toContain('Wiki page · Harbour');
    // The match is marked as typed text, case aside.
    expect(await option.locator('mark').allTextContents()).toEqual(['zephyr']);
    await page.screenshot({ path: `${SHOTS}/palette-content.png` });

    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    const crumbs = page.getByRole('navigation', { name: 'Breadcrumbs' });
    await expect.poll(() => crumbs.textContent()).toBe('HarbourWikiCrane manual');
    const marked = page.locator('[data-highlighted="true"]');
    await expect.poll(() => marked.getAttribute('data-node-id')).toBe(wordBlock);
    await page.waitForTimeout(400); // the mark fades in
    await page.screenshot({ path: `${SHOTS}/highlighted.png` });
    // The mark is handed back after a moment.
    await expect.poll(() => marked.count(), { timeout: 10_000 }).toBe(0);
  });

  it('shows nothing under "Content" for a word that is nowhere', async () => {
    await page.keyboard.press('Control+k');
    const dialog = page.getByRole('dialog', { name: 'Command palette' });
    await dialog.waitFor();
    await page.keyboard.type('qwertzuiop');
    await dialog.getByRole('status').getByText('No results').waitFor();
    expect(await dialog.getByRole('group', { name: 'Content' }).count()).toBe(0);
    await page.keyboard.press('Escape');
  });
});
