// The settings screen on the SQLite back end: the devserver starts on a settings file that names
// SQLite, and the screen reports that store, seeds, backs up and purges through it.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';

const ADDRESS_LINE = /^Larkhaven is serving at (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m;

let home: string;
let url: string;
let stopServer: () => Promise<void>;
let browser: RunningBrowser;
let page: Page;

// Like e2e/devserver.ts, but with a settings file in place before the program starts.
async function startOnSQLite(): Promise<void> {
  const program = process.env.LH_DEVSERVER;
  if (!program) throw new Error('LH_DEVSERVER must name the built larkhaven-devserver');
  home = mkdtempSync(join(tmpdir(), 'lh-e2e-sqlite-'));
  mkdirSync(join(home, 'config', 'larkhaven'), { recursive: true, mode: 0o700 });
  writeFileSync(join(home, 'config', 'larkhaven', 'settings.json'), JSON.stringify({ storageType: 'sqlite' }), {
    mode: 0o600,
  });
  const child = spawn(program, ['--port', '0', '--poll-seconds', '1'], {
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data') },
  });
  let output = '';
  child.stdout.on('data', (c: Buffer) => (output += c.toString()));
  child.stderr.on('data', (c: Buffer) => (output += c.toString()));
  const exited = new Promise<number | null>((resolve) => child.on('exit', resolve));
  url = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed:\n${output}`)), 30_000);
    child.stdout.on('data', () => {
      const match = ADDRESS_LINE.exec(output);
      if (match?.[1]) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    void exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`devserver exited with ${code}:\n${output}`));
    });
  });
  stopServer = async () => {
    if (child.exitCode === null) child.kill('SIGTERM');
    const code = await exited;
    if (code !== 0) throw new Error(`devserver ended with ${code}:\n${output}`);
  };
}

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
  await startOnSQLite();
  browser = await launchBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await stopServer?.();
  if (home) rmSync(home, { recursive: true, force: true });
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
