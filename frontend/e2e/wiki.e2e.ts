// The wiki section against the real back end in browser mode: new page, child page, renaming
// (double click, the row's button, the context menu by keyboard), deleting with its question, and
// the open page's title and block tree.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;
let projectId = '';
const SHOTS = '/tmp/iproj-shots';

const call = (object: string, method: string, args: unknown[]) =>
  callApi(server, object, method, args);

interface StoredPage {
  id: string;
  title: string;
  parentPageId?: string;
}

const storedPages = async () => ((await call('WikiAPI', 'ListByProject', [projectId])) ?? []) as StoredPage[];
const panel = () => page.getByRole('complementary', { name: 'Wiki pages' });
// The rows' titles in the order shown, with their tree level.
const rows = async () =>
  panel()
    .getByTestId('wiki-page-row')
    .evaluateAll((els) =>
      els.map((el) => `${el.getAttribute('aria-level')}:${el.querySelector('span.truncate')?.textContent}`),
    );
const row = (title: string): Locator =>
  panel()
    .getByTestId('wiki-page-row')
    .filter({ has: page.locator(':scope > div span.truncate', { hasText: new RegExp(`^${title}$`) }) });

beforeAll(async () => {
  server = await startDevServer();
  browser = await launchBrowser();
  page = browser.page;
  projectId = ((await call('ProjectAPI', 'Create', ['Atlas'])) as { id: string }).id;
  await page.goto(server.url);
  await page.getByRole('tab', { name: /Atlas/ }).click();
  await page.getByRole('navigation', { name: 'Project sections' }).getByRole('button', { name: /Wiki/ }).click();
  await panel().waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('wiki section', () => {
  it('creates top-level and child pages and shows them as a tree sorted by position', async () => {
    await page.getByText('Select a page from the panel').waitFor();
    for (const title of ['Roadmap', 'Glossary']) {
      await panel().getByRole('button', { name: 'New page' }).click();
      await panel().getByRole('textbox', { name: 'Page title…' }).fill(title);
      await page.keyboard.press('Enter');
      await page.getByRole('heading', { level: 2, name: title }).waitFor();
    }
    // An empty title creates nothing.
    await panel().getByRole('button', { name: 'New page' }).click();
    await page.keyboard.press('Enter');

    await row('Roadmap').hover();
    await row('Roadmap').getByRole('button', { name: 'Add child page' }).first().click();
    await panel().getByRole('textbox', { name: 'Child page title…' }).fill('Q1');
    await page.keyboard.press('Enter');
    await row('Q1').waitFor();
    // A second child through the context menu, opened from the keyboard.
    await row('Roadmap').locator(':scope > div button', { hasText: 'Roadmap' }).focus();
    await page.keyboard.press('Shift+F10');
    const menu = page.getByRole('menu');
    await menu.getByRole('menuitem', { name: 'Rename' }).waitFor();
    await page.keyboard.press('ArrowDown');
    await page.screenshot({ path: `${SHOTS}/wiki-menu.png` });
    await page.keyboard.press('Enter');
    await panel().getByRole('textbox', { name: 'Child page title…' }).fill('Q2');
    await page.keyboard.press('Enter');
    await row('Q2').waitFor();

    expect(await rows()).toEqual(['1:Roadmap', '2:Q1', '2:Q2', '1:Glossary']);
    const stored = await storedPages();
    const roadmap = stored.find((p) => p.title === 'Roadmap');
    expect(stored.filter((p) => p.parentPageId === roadmap?.id).map((p) => p.title).sort()).toEqual(['Q1', 'Q2']);
    await page.screenshot({ path: `${SHOTS}/wiki-tree.png` });

    // Folding hides the children; unfolding brings them back.
    await panel().getByRole('button', { name: 'Fold Roadmap' }).click();
    expect(await rows()).toEqual(['1:Roadmap', '1:Glossary']);
    await panel().getByRole('button', { name: 'Unfold Roadmap' }).click();
    expect(await rows()).toEqual(['1:Roadmap', '2:Q1', '2:Q2', '1:Glossary']);

    // The same from the keyboard: Left folds, Right unfolds, Down moves to the next row shown.
    await row('Roadmap').locator(':scope > div button', { hasText: 'Roadmap' }).focus();
    await page.keyboard.press('ArrowLeft');
    expect(await rows()).toEqual(['1:Roadmap', '1:Glossary']);
    await page.keyboard.press('ArrowDown');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Glossary');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Q1');
  });

  it('renames by double click, by the row button and the open page title; Escape cancels', async () => {
    await row('Glossary').locator(':scope > div button', { hasText: 'Glossary' }).dblclick();
    const field = panel().getByRole('textbox', { name: 'Page title' });
    await field.fill('Terms');
    await field.press('Enter');
    await row('Terms').waitFor();

    await row('Q1').hover();
    await row('Q1').getByRole('button', { name: 'Rename' }).first().click();
    await field.fill('Ignored');
    await field.press('Escape');
    await row('Q1').waitFor();

    await row('Q1').locator(':scope > div button', { hasText: 'Q1' }).click();
    await page.getByRole('heading', { level: 2 }).getByRole('button', { name: 'Q1' }).click();
    await page.getByRole('main').getByRole('textbox', { name: 'Page title' }).fill('First quarter');
    await page.keyboard.press('Enter');
    await row('First quarter').waitFor();
    await expect.poll(async () => (await storedPages()).map((p) => p.title).sort()).toEqual([
      'First quarter',
      'Q2',
      'Roadmap',
      'Terms',
    ]);
  });

  it('shows the open page blocks and adds and deletes a block', async () => {
    const content = page.getByRole('region', { name: 'Page content' });
    await content.getByRole('button', { name: 'Add block' }).click();
    await content.getByTestId('content-group').waitFor();
    const pageId = (await storedPages()).find((p) => p.title === 'First quarter')?.id;
    const tree = (await call('NodeAPI', 'GetTree', [pageId, 'wiki'])) as { id: string; type: string }[];
    expect(tree.map((n) => n.type)).toEqual(['urn:lh:node:wiki-block']);

    // Text written into the stored document shows as plain text, markup and all.
    const group = ((await call('NodeAPI', 'GetTree', [pageId, 'wiki'])) as { children: { id: string }[] }[])[0]!
      .children[0]!;
    await call('NodeAPI', 'UpdateContent', [
      pageId,
      'wiki',
      group.id,
      {
        nodes: [
          {
            type: 'urn:lh:node:rtt:paragraph',
            children: [{ type: 'urn:lh:node:rtt:text', text: 'Hire <b>two</b> people' }],
          },
        ],
      },
    ]);
    await page.goto(server.url);
    await content.getByText('Hire <b>two</b> people').waitFor();
    await page.screenshot({ path: `${SHOTS}/wiki-page.png` });

    await content.getByTestId('block').first().hover();
    await content.getByRole('button', { name: 'Delete block' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => content.getByTestId('block').count()).toBe(0);
    expect(await call('NodeAPI', 'GetTree', [pageId, 'wiki'])).toBeNull();
  });

  it('asks before deleting, naming the children, and deletes the page with its children', async () => {
    await row('Terms').hover();
    await row('Terms').getByRole('button', { name: 'Delete page' }).click();
    const dialog = page.getByRole('alertdialog');
    await dialog.getByRole('heading', { name: 'Delete “Terms”?' }).waitFor();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    expect(await rows()).toContain('1:Terms');

    await row('Roadmap').locator(':scope > div button', { hasText: 'Roadmap' }).click({ button: 'right' });
    await page.getByRole('menu').getByRole('menuitem', { name: 'Delete page' }).click();
    await dialog.getByRole('heading', { name: 'Delete “Roadmap” and all its children?' }).waitFor();
    await page.screenshot({ path: `${SHOTS}/wiki-delete.png` });
    await dialog.getByRole('button', { name: 'Delete' }).click();

    await expect.poll(rows).toEqual(['1:Terms']);
    expect((await storedPages()).map((p) => p.title)).toEqual(['Terms']);
    // The open page was among the deleted ones.
    await page.getByText('Select a page from the panel').waitFor();
    expect(browser.pageErrors).toEqual([]);
  });
});
