// The block tree of a wiki page against the real back end in browser mode, on both stores: blocks
// added with the button and Shift+Enter keep their text across a reload, dragging the third block
// above the first reorders them for good, fast typing across two blocks while saves are in flight
// loses nothing, and a block variant draws a callout. On the JSON store, a save that fails for
// real keeps the text and offers Retry.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

const SHOTS = '/tmp/jtree-shots';
mkdirSync(SHOTS, { recursive: true });

interface StoredNode {
  id: string;
  type: string;
  position: number;
  content?: { nodes?: Element[]; variant?: string };
  children?: StoredNode[];
}
interface Element {
  type: string;
  text?: string;
  children?: Element[];
}

function elementText(elements: Element[] | undefined): string {
  return (elements ?? []).map((e) => (e.text ?? '') + elementText(e.children)).join('');
}

describe.each(['json', 'sqlite'] as const)('block tree on the %s store', (store) => {
  let server: RunningServer;
  let browser: RunningBrowser;
  let page: Page;
  let projectId = '';
  let pageId = '';
  const undo: (() => void)[] = [];

  const call = (object: string, method: string, args: unknown[]) => callApi(server, object, method, args);
  const tree = async () => ((await call('NodeAPI', 'GetTree', [pageId, 'wiki'])) ?? []) as StoredNode[];
  // The text of each root block's content group, in stored order.
  const storedTexts = async () =>
    (await tree()).sort((a, b) => a.position - b.position).map((b) => elementText(b.children?.[0]?.content?.nodes));
  const content = () => page.getByRole('region', { name: 'Page content' });
  const editors = () => content().locator('.ProseMirror');
  const shownTexts = () => editors().allInnerTexts();

  async function openPage(): Promise<void> {
    await page.goto(server.url);
    await page.getByRole('tab', { name: /Atlas/ }).click();
    await page.getByRole('navigation', { name: 'Project sections' }).getByRole('button', { name: /Wiki/ }).click();
    await page.getByRole('complementary', { name: 'Wiki pages' }).getByText('Notes', { exact: true }).click();
    await content().getByRole('button', { name: 'Add block' }).waitFor({ timeout: 20_000 });
  }

  beforeAll(async () => {
    server = await startDevServer([], (home) => {
      if (store !== 'sqlite') return;
      mkdirSync(join(home, 'config', 'larkhaven'), { recursive: true, mode: 0o700 });
      writeFileSync(join(home, 'config', 'larkhaven', 'settings.json'), JSON.stringify({ storageType: 'sqlite' }), { mode: 0o600 });
    });
    browser = await launchBrowser();
    page = browser.page;
    projectId = ((await call('ProjectAPI', 'Create', ['Atlas'])) as { id: string }).id;
    pageId = ((await call('WikiAPI', 'Create', [projectId, '', 'Notes'])) as { id: string }).id;
    await openPage();
  });

  afterAll(async () => {
    for (const step of undo) step();
    await browser?.close();
    await server?.stop();
  });

  it('adds blocks with the button and Shift+Enter; typed text is back after a reload', async () => {
    await content().getByRole('button', { name: 'Add block' }).click();
    // The new content group has the focus.
    await expect.poll(() => page.evaluate(() => !!document.activeElement?.closest('.ProseMirror'))).toBe(true);
    await page.keyboard.type('First block');
    await page.keyboard.press('Shift+Enter');
    await expect.poll(() => editors().count()).toBe(2);
    await page.keyboard.type('Second block');
    await page.keyboard.press('Control+Enter');
    await expect.poll(() => editors().count()).toBe(3);
    await page.keyboard.type('Third block');
    await page.screenshot({ path: `${SHOTS}/${store}-three-blocks.png` });
    // Leaving the editor saves.
    await page.getByRole('heading', { name: 'Notes' }).click();
    await expect.poll(storedTexts).toEqual(['First block', 'Second block', 'Third block']);
    expect((await tree()).map((n) => [n.type, n.children?.map((c) => c.type)])).toEqual(
      Array(3).fill(['urn:lh:node:wiki-block', ['urn:lh:node:wiki-content-group']]),
    );

    await openPage();
    await expect.poll(shownTexts).toEqual(['First block', 'Second block', 'Third block']);
  });

  it('a block added behind the first lands second, keeping the later ones in order', async () => {
    await editors().nth(0).click();
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+Enter');
    await expect.poll(() => editors().count()).toBe(4);
    await page.keyboard.type('Inserted');
    await page.getByRole('heading', { name: 'Notes' }).click();
    await expect.poll(storedTexts).toEqual(['First block', 'Inserted', 'Second block', 'Third block']);
    await expect.poll(shownTexts).toEqual(['First block', 'Inserted', 'Second block', 'Third block']);
    // Remove it again through the block's button; it has text, so it asks first.
    const inserted = content().getByTestId('block').nth(1);
    await inserted.hover();
    await inserted.getByRole('button', { name: 'Delete block' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
    await expect.poll(storedTexts).toEqual(['First block', 'Second block', 'Third block']);
  });

  it('dragging the third block above the first keeps that order with distinct positions', async () => {
    const blocks = content().getByTestId('block');
    await blocks.nth(2).hover();
    const handle = blocks.nth(2).getByRole('button', { name: 'Drag to reorder' });
    const from = (await handle.boundingBox())!;
    const to = (await blocks.nth(0).boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    // Past the 8-pixel threshold, then onto the first block's place.
    await page.mouse.move(from.x + from.width / 2, from.y - 12, { steps: 4 });
    await page.mouse.move(from.x + from.width / 2, to.y + 4, { steps: 12 });
    await page.screenshot({ path: `${SHOTS}/${store}-dragging.png` });
    await page.mouse.up();
    // The Move and then the renumbering, one call after another: no two roots share a position.
    await expect
      .poll(async () => (await tree()).map((n) => n.position).sort((a, b) => a - b))
      .toEqual([0, 1, 2]);
    expect(await storedTexts()).toEqual(['Third block', 'First block', 'Second block']);
    await openPage();
    await expect.poll(shownTexts).toEqual(['Third block', 'First block', 'Second block']);

    // A click on the handle (no movement) moves nothing; Alt+↓ on it moves the block one down.
    await blocks.nth(0).hover();
    await blocks.nth(0).getByRole('button', { name: 'Drag to reorder' }).click();
    await page.keyboard.press('Alt+ArrowDown');
    await expect.poll(storedTexts).toEqual(['First block', 'Third block', 'Second block']);
    await expect.poll(shownTexts).toEqual(['First block', 'Third block', 'Second block']);
  });

  it('fast typing across two blocks while saves are in flight loses nothing', async () => {
    const words = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot'];
    const expected = ['First block', 'Third block'];
    for (const [i, word] of words.entries()) {
      const at = i % 2;
      await editors().nth(at).click();
      await page.keyboard.press('End');
      await page.keyboard.type(` ${word}`);
      expected[at] += ` ${word}`;
    }
    await page.getByRole('heading', { name: 'Notes' }).click();
    await expect.poll(storedTexts).toEqual([...expected, 'Second block']);
    await openPage();
    await expect.poll(shownTexts).toEqual([...expected, 'Second block']);
  });

  it('a block with the variant "warning" draws its content in an amber callout', async () => {
    const first = (await tree()).sort((a, b) => a.position - b.position)[0]!;
    await call('NodeAPI', 'UpdateContent', [pageId, 'wiki', first.id, { variant: 'warning' }]);
    await openPage();
    const callout = content().getByTestId('block').nth(0).locator('[data-callout="warning"]');
    await callout.locator('.ProseMirror').getByText(/^First block/).waitFor();
    // The border's hue, from the oklab colour Chromium reports for Tailwind's palette: amber
    // lies near 70°, red near 25°, green near 150°.
    const colour = await callout.evaluate((el) => getComputedStyle(el).borderTopColor);
    const [, a, b] = /oklab\(\S+ (\S+) (\S+)/.exec(colour) ?? [];
    const hue = (Math.atan2(Number(b), Number(a)) * 180) / Math.PI;
    expect(hue, colour).toBeGreaterThan(55);
    expect(hue, colour).toBeLessThan(85);
    await page.screenshot({ path: `${SHOTS}/${store}-callout.png` });
  });

  it.runIf(store === 'json')('a failed save keeps the text and offers Retry, which saves once the disk takes writes again', async () => {
    const file = join(server.dataDir, projectId, 'wiki', `${pageId}.json`);
    execFileSync('chattr', ['+i', file]);
    let locked = true;
    const unlock = () => {
      if (locked) execFileSync('chattr', ['-i', file]);
      locked = false;
    };
    undo.push(unlock);

    await editors().nth(1).click();
    await page.keyboard.press('End');
    await page.keyboard.type(' kept');
    await page.getByRole('heading', { name: 'Notes' }).click();
    const status = content().getByRole('status').filter({ hasText: 'Not saved —' });
    await status.waitFor();
    expect(await status.textContent()).toBe('Not saved — Retry');
    // The tree was read again after the failure; the editor still holds the typed text.
    await page.waitForTimeout(500);
    expect((await shownTexts())[1]).toBe('Third block bravo delta foxtrot kept');
    expect((await storedTexts())[1]).toBe('Third block bravo delta foxtrot');
    await page.screenshot({ path: `${SHOTS}/${store}-not-saved.png` });

    await status.getByRole('button', { name: 'Retry' }).click();
    await page.waitForTimeout(300);
    await status.waitFor();
    unlock();
    await status.getByRole('button', { name: 'Retry' }).click();
    await expect.poll(() => status.count()).toBe(0);
    expect((await storedTexts())[1]).toBe('Third block bravo delta foxtrot kept');
  });

  it('the page shows no errors', () => {
    expect(browser.pageErrors.filter((e) => !e.includes('Failed to load resource'))).toEqual([]);
  });
});
