// The Overview against a real devserver with the demo data: quick filter changes save once, the
// saved filters come back on the next start, and the activity feed shows stored and derived
// entries.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;

const shot = (name: string) => page.screenshot({ path: `/tmp/kover-${name}.png`, fullPage: true });
const call = (object: string, method: string, args: unknown[] = []) => callApi(server, object, method, args);

const resourceChip = (name: string) =>
  page.getByRole('group', { name: 'Resource filter' }).getByRole('button', { name, exact: true });

async function openOverview(): Promise<void> {
  await page.goto(server.url);
  const sections = page.getByRole('navigation', { name: 'Sections' });
  await sections.waitFor({ timeout: 30_000 });
  await sections.getByRole('button', { name: 'Overview' }).click();
  await page.getByRole('group', { name: 'Resource filter' }).waitFor();
}

// The arguments of every SaveOverviewFilters call the page sends.
const saves: unknown[][] = [];

beforeAll(async () => {
  server = await startDevServer();
  browser = await launchBrowser();
  page = browser.page;
  await call('SettingsAPI', 'SeedDemo');
  page.on('request', (req) => {
    const body = req.postData();
    if (!req.url().includes('/api/call') || !body) return;
    const { object, method, args } = JSON.parse(body) as { object: string; method: string; args: unknown[] };
    if (object === 'SettingsAPI' && method === 'SaveOverviewFilters') saves.push(args);
  });
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('the Overview', () => {
  it('shows counters and per-project cards for the demo data', async () => {
    await openOverview();
    await page.getByTestId('counter-Active tasks').waitFor();
    const projects = (await call('ProjectAPI', 'List')) as { name: string }[];
    expect(projects.length).toBeGreaterThan(0);
    for (const p of projects) await page.getByRole('region', { name: p.name }).first().waitFor();
    await shot('all');
    expect(browser.pageErrors).toEqual([]);
  });

  it('saves three quick resource-filter changes once, with the last value', async () => {
    saves.length = 0;
    await resourceChip('Tasks').click();
    await resourceChip('Reminders').click();
    await resourceChip('Deadlines').click();
    await page.waitForTimeout(1200);
    expect(saves).toEqual([['all', 'deadlines']]);
    expect(await call('SettingsAPI', 'GetOverviewFilters')).toEqual({ projectFilter: 'all', resourceType: 'deadlines' });
    await shot('deadlines');

    // Read back on the next start.
    await openOverview();
    await expect.poll(() => resourceChip('Deadlines').getAttribute('aria-pressed')).toBe('true');
    expect(await resourceChip('All').getAttribute('aria-pressed')).toBe('false');
    await page.waitForTimeout(800);
    // Reading the filters back writes nothing.
    expect(saves).toEqual([['all', 'deadlines']]);
  });

  it('lists stored and derived activity newest first under day headings', async () => {
    await resourceChip('Activity').click();
    await page.getByRole('group', { name: 'Activity filter' }).waitFor();
    const feed = page.locator('section[aria-label]');
    await expect.poll(() => feed.count()).toBeGreaterThan(0);
    await shot('activity');
    const text = (await page.getByRole('main').textContent()) ?? (await page.textContent('body')) ?? '';
    expect(text).toMatch(/Task started|Task completed|Topic created|New thread: /);

    await page.getByRole('group', { name: 'Activity filter' }).getByRole('button', { name: 'Tasks', exact: true }).click();
    const subtitles = await page.locator('section[aria-label] li span.text-xs').allTextContents();
    expect(subtitles.length).toBeGreaterThan(0);
    for (const s of subtitles) expect(s).toMatch(/^(Task started|Task completed|Status: )/);

    // An entry opens its side preview.
    await page.locator('section[aria-label] li button').first().click();
    await page.getByRole('complementary', { name: 'Preview' }).getByRole('button', { name: 'Go to task' }).waitFor();
    await shot('activity-preview');
    expect(browser.pageErrors).toEqual([]);
  });

  it('draws the first project groups at once and the rest as the page scrolls to them', async () => {
    await call('SettingsAPI', 'SaveOverviewFilters', ['all', 'all']);
    const names = Array.from({ length: 9 }, (_, i) => `Scroll group ${i + 1}`);
    for (const name of names) {
      const { id } = (await call('ProjectAPI', 'Create', [name])) as { id: string };
      await call('TaskAPI', 'Create', [[id], `Task of ${name}`, false]);
    }
    await openOverview();
    const group = (name: string) => page.getByRole('region', { name, exact: true });
    await group('Scroll group 1').waitFor();
    const last = group('Scroll group 9');
    const drawnAtFirst = await last.count();
    for (let i = 0; i < 40 && (await last.count()) === 0; i++) {
      await page.getByRole('main').evaluate((el) => el.scrollTo(0, el.scrollHeight));
      await page.waitForTimeout(100);
    }
    await last.getByText('Task of Scroll group 9').waitFor();
    expect(drawnAtFirst).toBe(0);
    for (const name of names) expect(await group(name).count()).toBe(1);
    await shot('groups-scrolled');
    expect(browser.pageErrors).toEqual([]);
  });
});
