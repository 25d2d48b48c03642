// The page shell on the SQLite back end: the first start migrates the new database through the
// migration screen, and a seeded demo project shows its records in every section.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { startDevServer, type RunningServer } from './devserver';
import { callApi } from './callApi';
import { seededNames } from './seeded';

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;

beforeAll(async () => {
  // The page itself runs the first migration of the new database.
  server = await startDevServer([], undefined, { store: 'sqlite', migrate: false });
  browser = await launchBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('the page shell on SQLite', () => {
  it('migrates the new database on first start, then shows the main layout', async () => {
    await page.goto(server.url);
    await page.getByText('Your data store has been migrated to the latest version.').waitFor({ timeout: 20_000 });
    await page.getByRole('navigation', { name: 'Sections' }).waitFor({ timeout: 10_000 });
    expect(existsSync(server.sqliteFile)).toBe(true);
    const settings = JSON.parse(
      readFileSync(join(server.home, 'config', 'larkhaven', 'settings.json'), 'utf8'),
    ) as Record<string, unknown>;
    expect([settings.storageType, settings.dataVersion]).toEqual(['sqlite', 8]);
    expect(browser.pageErrors).toEqual([]);
  });

  it('shows a seeded demo project in every section and counts its overdue reminder', async () => {
    await callApi(server, 'SettingsAPI', 'SeedDemo');
    await page.goto(server.url);
    await page.getByRole('tab', { name: 'Pocket Planner Mobile App' }).click();
    const dock = page.getByRole('navigation', { name: 'Sections' });
    for (const section of ['Meetings', 'Topics', 'Actors', 'Deadlines'] as const) {
      await dock.getByRole('button', { name: section }).click();
      const names = await seededNames(server, 'demo-proj-mobile-app', section);
      expect(names.length).toBeGreaterThan(1);
      for (const name of names) {
        // Shown in the section's list (a title may share its line with a date or a badge).
        await expect.poll(() => page.getByText(name).count()).toBeGreaterThan(0);
      }
    }
    // The demo has one reminder that fell due yesterday.
    const count = page.getByTitle('Reminders').getByTestId('overdue-count');
    await expect.poll(() => count.textContent(), { timeout: 20_000 }).toBe('1');
    await page.screenshot({ path: '/tmp/ishell-sqlite-deadlines.png' });
    expect(await page.getByText('Something went wrong').count()).toBe(0);
    expect(browser.pageErrors).toEqual([]);
  });
});
