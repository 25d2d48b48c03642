// The deadlines screen against the real back end in browser mode with the demo data: date order
// and days-left labels, the references of a deadline listing the seeded mentions, and marking
// done and undone moving a deadline between the sections.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;
const call = (object: string, method: string, args: unknown[] = []) => callApi(server, object, method, args);

beforeAll(async () => {
  server = await startDevServer([]);
  await call('SettingsAPI', 'SeedDemo');
  browser = await launchBrowser();
  page = browser.page;
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(server.url);
  await page.getByRole('tab', { name: 'Pocket Planner Mobile App' }).click();
  await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: /Deadlines/ }).click();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

const openList = () => page.getByRole('list', { name: 'Open deadlines' });
const names = (list: ReturnType<typeof openList>) => list.locator(':scope > li > div > p:first-child').allInnerTexts();

describe('deadlines', () => {
  it('lists open deadlines by date with their days left', async () => {
    await openList().waitFor({ timeout: 20_000 });
    expect(await names(openList())).toEqual(['Feature freeze', 'Beta release', 'App store review', 'Public launch']);
    await expect.poll(() => openList().getByRole('listitem', { name: 'Feature freeze' }).innerText()).toContain('1d overdue');
    expect(await openList().getByRole('listitem', { name: 'Beta release' }).innerText()).toContain('7d left');
    await page.screenshot({ path: '/tmp/lad-deadlines.png' });
  });

  it('lists the records that mention a deadline', async () => {
    const refs = (await call('DeadlineAPI', 'FindReferences', ['demo-dl-feature-freeze'])) as { resourceTitle: string }[];
    // The demo data mentions it in more than one record; the panel must show every one.
    expect(refs.length).toBeGreaterThan(1);
    await openList().getByRole('listitem', { name: 'Feature freeze' }).getByRole('button', { name: 'Find references' }).click();
    const panel = page.getByRole('dialog', { name: 'References' });
    for (const r of refs) await panel.getByText(r.resourceTitle, { exact: true }).waitFor({ timeout: 10_000 });
    await page.screenshot({ path: '/tmp/lad-deadlines-refs.png' });
    await page.keyboard.press('Escape');
    await expect.poll(() => panel.count()).toBe(0);
  });

  it('moves a deadline to "Done" and back', async () => {
    await openList().getByRole('listitem', { name: 'Beta release' }).getByRole('button', { name: 'Mark done' }).click();
    const fold = page.getByRole('button', { name: 'Done (1)' });
    await fold.waitFor();
    expect(await names(openList())).toEqual(['Feature freeze', 'App store review', 'Public launch']);
    await expect.poll(async () => ((await call('DeadlineAPI', 'ListByProject', ['demo-proj-mobile-app'])) as { id: string; done: boolean }[])
      .find((d) => d.id === 'demo-dl-beta-release')?.done).toBe(true);
    await fold.click();
    const done = page.getByRole('list', { name: 'Done deadlines' });
    await done.getByRole('listitem', { name: 'Beta release' }).waitFor();
    await page.screenshot({ path: '/tmp/lad-deadlines-done.png' });
    await done.getByRole('button', { name: 'Mark undone' }).click();
    await expect.poll(() => names(openList())).toEqual(['Feature freeze', 'Beta release', 'App store review', 'Public launch']);
    await expect.poll(() => page.getByRole('button', { name: /^Done \(/ }).count()).toBe(0);
  });
});
