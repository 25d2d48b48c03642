// The actors screen against the real back end in browser mode with the demo data: the cards, an
// actor whose first name is cleared saves nothing, and a real rename after it does save.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;
const call = (object: string, method: string, args: unknown[] = []) => callApi(server, object, method, args);
const storedActor = async (id: string) => (await call('ActorAPI', 'GetByID', [id])) as { name: string; lastName: string; attributes: Record<string, unknown> };

beforeAll(async () => {
  server = await startDevServer([]);
  await call('SettingsAPI', 'SeedDemo');
  browser = await launchBrowser();
  page = browser.page;
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(server.url);
  await page.getByRole('tab', { name: 'Pocket Planner Mobile App' }).click();
  await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: /Actors/ }).click();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('actors', () => {
  it('shows cards and keeps the stored name when the first name is cleared', async () => {
    const cards = page.getByRole('list', { name: 'Actors' });
    await cards.getByText('Maya Chen').waitFor({ timeout: 20_000 });
    await expect.poll(() => cards.getByText('MC', { exact: true }).count()).toBe(1);
    await page.screenshot({ path: '/tmp/lad-actors-cards.png' });

    await cards.getByText('Maya Chen').click();
    const record = page.getByRole('region', { name: 'Actor' });
    const first = record.getByLabel('First name');
    await first.fill('');
    await record.getByLabel('Last name').focus();
    // Give a wrong save every chance to arrive before checking it did not.
    await page.waitForTimeout(1500);
    expect((await storedActor('demo-actor-maya-chen')).name).toBe('Maya');
    await page.screenshot({ path: '/tmp/lad-actors-open.png' });

    // The same field does save once it holds a name, with the last name and attributes kept.
    await first.fill('  Mia ');
    await record.getByLabel('Last name').focus();
    await expect.poll(async () => (await storedActor('demo-actor-maya-chen')).name, { timeout: 10_000 }).toBe('Mia');
    const stored = await storedActor('demo-actor-maya-chen');
    expect(stored.lastName).toBe('Chen');
    expect(Object.keys(stored.attributes).length).toBeGreaterThan(0);
    await expect.poll(() => page.getByRole('region', { name: 'Actors' }).getByText('Mia Chen').count()).toBe(1);
  });

  it('keeps the list width dragged beside the open actor', async () => {
    const splitter = page.getByRole('separator', { name: 'Resize the list' });
    const box = (await splitter.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 80, box.y + 100, { steps: 4 });
    await page.mouse.up();
    const saved = Number(await page.evaluate(() => localStorage.getItem('lh-actor-panel-width')));
    expect(saved).toBeGreaterThan(280);
    // A fresh load with the run's address (the page drops its token from the address bar).
    await page.goto(server.url);
    // Whether the open actor itself survives a reload is the navigation's business: open it again
    // when it did not.
    await page.getByText('Mia Chen').first().waitFor({ timeout: 20_000 });
    if ((await splitter.count()) === 0) await page.getByRole('list', { name: 'Actors' }).getByText('Mia Chen').click();
    await page.screenshot({ path: '/tmp/lad-actors-reloaded.png' });
    await expect.poll(() => splitter.getAttribute('aria-valuenow'), { timeout: 10_000 }).toBe(String(saved));
  });

  it('creates an actor from the creation box and opens it', async () => {
    await page.getByRole('button', { name: 'New' }).click();
    const box = page.getByRole('group', { name: 'New actor' });
    await box.getByLabel('First name').fill('  Ada ');
    await box.getByLabel('Last name').fill('Lovelace');
    await box.getByText('Add ↵').waitFor();
    await page.screenshot({ path: '/tmp/lad-actors-create.png' });
    await box.getByLabel('Last name').press('Enter');
    await page.getByRole('region', { name: 'Actor' }).getByRole('heading', { name: 'Ada Lovelace' }).waitFor({ timeout: 10_000 });
    const stored = (await call('ActorAPI', 'ListByProject', ['demo-proj-mobile-app'])) as { name: string; lastName: string }[];
    expect(stored.some((a) => a.name === 'Ada' && a.lastName === 'Lovelace')).toBe(true);
    expect(await box.count()).toBe(0);
  });

  it('shows projects and actors by name, case aside, whichever order the store returns', async () => {
    for (const name of ['zeta board', 'Alpha site', 'beta app']) await call('ProjectAPI', 'Create', [name]);
    for (const [first, last] of [['zoe', 'Park'], ['Adam', ''], ['ben', 'Ode']]) {
      await call('ActorAPI', 'Create', ['demo-proj-mobile-app', first, last]);
    }
    const collate = (a: string, b: string) => a.localeCompare(b, undefined, { sensitivity: 'accent', numeric: true });
    const projects = ((await call('ProjectAPI', 'List')) as { name: string }[]).map((p) => p.name).sort(collate);
    const actors = ((await call('ActorAPI', 'ListByProject', ['demo-proj-mobile-app'])) as { name: string; lastName: string }[])
      .sort((a, b) => collate(a.name, b.name) || collate(a.lastName, b.lastName))
      .map((a) => [a.name, a.lastName].filter(Boolean).join(' '));

    await page.goto(server.url);
    const tabs = page.getByRole('tablist', { name: 'Open projects' }).getByRole('tab');
    await expect.poll(() => tabs.evaluateAll((els) => els.map((e) => e.getAttribute('title'))), { timeout: 20_000 }).toEqual(projects);

    // The actors screen (with or without the open actor the reload kept): the names in that order.
    const list = page.getByRole('list', { name: 'Actors' });
    await list.getByText('zoe Park').waitFor({ timeout: 20_000 });
    const text = await list.innerText();
    const at = actors.map((n) => text.indexOf(n));
    expect(at.every((i) => i >= 0)).toBe(true);
    expect(at).toEqual([...at].sort((a, b) => a - b));
    await page.screenshot({ path: '/tmp/lad-actors-order.png' });
  });
});
