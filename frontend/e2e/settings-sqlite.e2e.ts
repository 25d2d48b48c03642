// The settings screen on the SQLite back end: the devserver starts on a settings file that names
// SQLite, and the screen reports that store, seeds, backs up and purges through it.
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let home: string;
let url: string;
let browser: RunningBrowser;
let page: Page;

async function call<T>(object: string, method: string, ...args: unknown[]): Promise<T> {
  return (await callApi({ url }, object, method, args)) as T;
}

const panel = () => page.locator('[role="tabpanel"]:not([hidden])');

async function openSettings(tab: string): Promise<void> {
  await page.goto(url);
  await page.getByRole('button', { name: 'Settings', exact: true }).first().click();
  await page.getByRole('tab', { name: tab, exact: true }).click();
}

beforeAll(async () => {
  // The program's default database file; the page runs the first migration.
  server = await startDevServer([], undefined, { store: 'sqlite', defaultSqliteFile: true, migrate: false });
  ({ home, url } = server);
  browser = await launchBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('settings screen on SQLite', () => {
  it('marks SQLite as the active store with its default database file', async () => {
    await openSettings('Configuration');
    const sqlite = panel().getByRole('radio', { name: 'SQLite Active', exact: true });
    await sqlite.waitFor();
    expect(await sqlite.isChecked()).toBe(true);
    await panel().getByText(join(home, 'data', 'larkhaven', 'data.db'), { exact: true }).waitFor();
    expect(await panel().getByText('Restart required to apply changes.').count()).toBe(0);
    await page.screenshot({ path: '/tmp/iset-sqlite-configuration.png' });
  });

  it('seeds, backs up the database, and purges it after a second click', async () => {
    await openSettings('Data');
    await panel().getByRole('button', { name: 'Seed Demo Project' }).click();
    await panel().getByText('Demo project seeded!').waitFor();
    expect(await call<unknown[]>('ProjectAPI', 'List')).toHaveLength(2);
    // The demo's ids are fixed: a second seed on SQLite fails, and says why in red.
    await panel().getByRole('button', { name: 'Seed Demo Project' }).click();
    const failure = panel().getByRole('alert');
    await failure.waitFor();
    const text = (await failure.textContent()) ?? '';
    expect(text).not.toBe('');
    // Exactly what the back end answers to the same call.
    await expect(call('SettingsAPI', 'SeedDemo')).rejects.toThrow(text);
    await page.screenshot({ path: '/tmp/iset-sqlite-seed-again.png' });

    await page.getByRole('tab', { name: 'Backups', exact: true }).click();
    await panel().getByRole('button', { name: 'Create Backup' }).click();
    await panel().getByText(/^Created backup-\d{8}-\d{6}\.zip$/).waitFor();
    const backups = join(home, 'data', 'larkhaven-backups');
    expect(existsSync(backups) && readdirSync(backups)).toHaveLength(1);
    await panel().getByRole('list', { name: 'Existing backups' }).getByText(/^backup-/).waitFor();

    await page.getByRole('tab', { name: 'Data', exact: true }).click();
    await panel()
      .getByText('Permanently erases every project, page, task, and note (SQLite). Cannot be undone.')
      .waitFor();
    await panel().getByRole('button', { name: 'Purge All Data' }).click();
    await panel().getByRole('button', { name: 'Confirm Purge' }).click();
    await panel().getByText('All data erased.').waitFor();
    expect(await call<unknown>('ProjectAPI', 'List')).toBeNull();
    expect(browser.pageErrors).toEqual([]);
  });
});
