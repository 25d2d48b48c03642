// The settings screen in browser mode against a real devserver: every tab saves through the real
// back end, and the files it writes are checked on disk.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;

const shot = (name: string) => page.screenshot({ path: `/tmp/iset-${name}.png`, fullPage: true });

function token(): string {
  return new URL(server.url).searchParams.get('token') ?? '';
}

// Test set-up and checks go straight to the API, as the page would, outside the page.
async function post(path: string, body: unknown): Promise<unknown> {
  const res = await fetch(new URL(path, server.url), {
    method: 'POST',
    headers: { Authorization: `Bearer ${token()}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const answer = (await res.json()) as { result?: unknown; error?: string };
  if (!res.ok || answer.error) throw new Error(`${path}: ${answer.error ?? res.status}`);
  return answer;
}

async function call<T>(object: string, method: string, ...args: unknown[]): Promise<T> {
  const answer = (await post('/api/call', { object, method, args })) as { result: T };
  return answer.result;
}

// The next native dialogs answer these paths ("" = cancelled).
async function queueDialogs(...answers: string[]): Promise<void> {
  await post('/api/test/dialogs', { answers });
}

function settingsFile(): Record<string, unknown> {
  return JSON.parse(readFileSync(join(server.home, 'config', 'larkhaven', 'settings.json'), 'utf8'));
}

async function openSettings(tab: string): Promise<void> {
  await page.goto(server.url);
  await page.getByRole('button', { name: 'Settings', exact: true }).first().click();
  await page.getByRole('tab', { name: tab, exact: true }).click();
  await page.getByRole('tabpanel').filter({ visible: true }).waitFor();
}

function panel() {
  return page.locator('[role="tabpanel"]:not([hidden])');
}

beforeAll(async () => {
  server = await startDevServer(['--test-dialogs']);
  browser = await launchBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('settings screen', () => {
  it('moves between tabs with the arrow keys', async () => {
    await openSettings('Configuration');
    const tab = (name: string) => page.getByRole('tab', { name, exact: true });
    await tab('Configuration').focus();
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => tab('Integrations').getAttribute('aria-selected')).toBe('true');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Integrations');
    await shot('focus-tab');
    await page.keyboard.press('End');
    await expect.poll(() => tab('Backups').getAttribute('aria-selected')).toBe('true');
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => tab('Configuration').getAttribute('aria-selected')).toBe('true');
    await page.keyboard.press('ArrowUp');
    await expect.poll(() => tab('Backups').getAttribute('aria-selected')).toBe('true');
    await expect(panel().getByRole('heading', { name: 'Backups', exact: true }).count()).resolves.toBe(1);
  });

  it('saves a storage change picked through the dialogs and says a restart is needed', async () => {
    await openSettings('Configuration');
    const p = panel();
    await p.getByText('Settings stored at: ').waitFor();
    const save = p.getByRole('button', { name: 'Save', exact: true }).first();
    expect(await save.isDisabled()).toBe(true);
    expect(await p.getByText('Restart required to apply changes.').count()).toBe(0);
    // The running store is JSON: that choice carries the mark.
    expect(await p.getByRole('radio', { name: 'JSON files Active', exact: true }).isChecked()).toBe(true);
    expect(await p.getByRole('radio', { name: 'SQLite', exact: true }).isChecked()).toBe(false);

    const newDir = join(server.home, 'elsewhere');
    const dbFile = join(server.home, 'db', 'notes.db');
    await queueDialogs(newDir, dbFile);
    await p.getByRole('button', { name: 'Change' }).nth(0).click();
    await p.getByText(newDir, { exact: true }).waitFor();
    await p.getByText('Restart required to apply changes.').waitFor();
    await p.getByRole('radio', { name: 'SQLite', exact: true }).check();
    await p.getByRole('button', { name: 'Change' }).nth(1).click();
    await p.getByText(dbFile, { exact: true }).waitFor();
    await shot('configuration-changed');

    await save.click();
    await p.getByText('Saved. Restart the app to apply storage changes.').waitFor();
    await p.getByText('Your data are not moved to the new location.').waitFor();
    const file = settingsFile();
    expect(file).toMatchObject({ storageType: 'sqlite', jsonDataDir: newDir, sqliteFile: dbFile });
    // Saved, not yet applied: the running store is still JSON and the note stays after a reload.
    await openSettings('Configuration');
    await panel().getByText('Restart required to apply changes.').waitFor();
    expect(await panel().getByRole('radio', { name: 'SQLite', exact: true }).isChecked()).toBe(true);

    // A cancelled picker changes nothing.
    await queueDialogs('');
    await panel().getByRole('button', { name: 'Change' }).nth(1).click();
    await panel().getByText(dbFile, { exact: true }).waitFor();
    expect(await panel().getByRole('button', { name: 'Save', exact: true }).first().isDisabled()).toBe(true);
    await shot('configuration');
  });

  it('refuses due windows outside 1 to 365 and saves valid ones', async () => {
    await openSettings('Configuration');
    const p = panel();
    const reminders = p.getByLabel('Reminders');
    const deadlines = p.getByLabel('Deadlines');
    await expect.poll(() => reminders.inputValue()).toBe('7');
    const save = p.getByRole('button', { name: 'Save', exact: true }).nth(1);

    for (const bad of ['0', '366', '2.5']) {
      await reminders.fill(bad);
      await p.getByText('Enter a whole number of days from 1 to 365.').waitFor();
      expect(await reminders.getAttribute('aria-invalid')).toBe('true');
      expect(await save.isDisabled()).toBe(true);
    }
    await reminders.fill('14');
    await deadlines.fill('30');
    expect(await p.getByText('Enter a whole number of days from 1 to 365.').count()).toBe(0);
    await save.click();
    await p.getByText('Saved.', { exact: true }).waitFor();
    expect(settingsFile().dueWindows).toEqual({ reminderDays: 14, deadlineDays: 30 });

    await openSettings('Configuration');
    await expect.poll(() => panel().getByLabel('Reminders').inputValue()).toBe('14');
    expect(await panel().getByLabel('Deadlines').inputValue()).toBe('30');
  });

  it('saves the Atlassian credentials and keeps stored tokens when they are not retyped', async () => {
    await openSettings('Integrations');
    let p = panel();
    const email = p.getByLabel('E-mail');
    expect(await email.getAttribute('placeholder')).toBe('you@company.com');
    await email.fill('ana@example.org');
    await p.getByLabel('Jira API token').fill('jira-secret-1');
    await p.getByLabel('Confluence API token').fill('conf-secret-2');
    await p.getByRole('button', { name: 'Save' }).first().click();
    await p.getByText('Saved.', { exact: true }).waitFor();
    expect(settingsFile()).toMatchObject({
      atlassianEmail: 'ana@example.org',
      atlassianJiraToken: 'jira-secret-1',
      atlassianConfluenceToken: 'conf-secret-2',
    });

    await openSettings('Integrations');
    p = panel();
    const jira = p.getByLabel('Jira API token');
    await expect.poll(() => jira.inputValue()).toBe('jira-secret-1');
    expect(await jira.getAttribute('type')).toBe('password');
    expect(await p.getByLabel('Confluence API token').getAttribute('type')).toBe('password');
    // No token is written anywhere on the page as text.
    expect(await page.locator('body').innerText()).not.toContain('secret');
    await shot('integrations');

    await p.getByLabel('E-mail').fill('ana@example.com');
    await p.getByRole('button', { name: 'Save' }).first().click();
    await p.getByText('Saved.', { exact: true }).waitFor();
    expect(settingsFile()).toMatchObject({
      atlassianEmail: 'ana@example.com',
      atlassianJiraToken: 'jira-secret-1',
      atlassianConfluenceToken: 'conf-secret-2',
    });

    // Slack's token has its own form.
    await p.getByLabel('Slack token').fill('xoxb-slack');
    await p.getByRole('button', { name: 'Save' }).nth(1).click();
    await p.getByText('Saved.', { exact: true }).nth(1).waitFor();
    expect(settingsFile()).toMatchObject({ slackToken: 'xoxb-slack', atlassianJiraToken: 'jira-secret-1' });
  });

  it('seeds the demo, then lists, counts and deletes a project’s attachments', async () => {
    await openSettings('Data');
    await panel().getByRole('button', { name: 'Seed Demo Project' }).click();
    await panel().getByText('Demo project seeded!').waitFor();
    const projects = await call<{ id: string; name: string }[]>('ProjectAPI', 'List');
    expect(projects.length).toBe(2);
    // The cache was dropped: the top bar shows the new projects without a reload.
    for (const p of projects) await page.getByText(p.name).first().waitFor();
    await shot('data');

    // The demo brings no attachments; add two, one of them used by a wiki page.
    const project = projects[0]!;
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGNITvsIRAwQCgAuLgbpcSdacwAAAABJRU5ErkJggg==';
    const image = await call<{ id: string }>('AttachmentAPI', 'Upload', project.id, 'dot.png', 'image/png', png);
    await call('AttachmentAPI', 'AddReference', image.id, 'wiki', 'some-page');
    const text = Buffer.from('x'.repeat(2048)).toString('base64');
    await call('AttachmentAPI', 'Upload', project.id, 'notes.txt', 'text/plain', text);

    await openSettings('Files');
    const p = panel();
    await p.getByText('— Select a project —').waitFor({ state: 'attached' });
    await p.getByLabel('Project').selectOption(project.id);
    const summary = p.getByTestId('attachment-summary');
    await summary.waitFor();
    const imageSize = (await call<{ size: number }[]>('AttachmentAPI', 'ListByProject', project.id)).find(
      (a) => (a as { filename?: string }).filename === 'dot.png',
    )!.size;
    expect(await summary.textContent()).toBe(`2 attachments · ${((imageSize + 2048) / 1024).toFixed(1)} KB`);
    await p.getByText('Used in 1 place').waitFor();
    await p.getByText('Not used anywhere').waitFor();
    await expect.poll(() => p.locator('img').getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    await shot('files');

    // Unused: a second click deletes.
    await p.getByRole('button', { name: 'Delete notes.txt' }).click();
    await p.getByRole('button', { name: 'Confirm delete' }).click();
    await p.getByText('notes.txt').waitFor({ state: 'detached' });

    // Still used: a dialog says so first; cancelling keeps it.
    await p.getByRole('button', { name: 'Delete dot.png' }).click();
    const dialog = page.getByRole('alertdialog');
    await dialog.getByText('It is still used in 1 place.', { exact: false }).waitFor();
    await shot('files-dialog');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    expect(await call<unknown[]>('AttachmentAPI', 'ListByProject', project.id)).toHaveLength(1);
    await p.getByRole('button', { name: 'Delete dot.png' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
    await p.getByText('No attachments in this project.').waitFor();
    expect(await call<unknown>('AttachmentAPI', 'ListByProject', project.id)).toBeNull();
  });

  it('creates, renames, deletes and restores backups, and changes their folder', async () => {
    await openSettings('Backups');
    const p = panel();
    const defaultDir = join(server.home, 'data', 'larkhaven-backups');
    await p.getByText(defaultDir, { exact: true }).waitFor();
    await p.getByText('No backups yet.').waitFor();
    // A failed call shows the back end's own text, in red, where the result goes.
    await p.getByRole('button', { name: 'Open' }).click();
    const failure = p.getByRole('alert');
    await failure.waitFor();
    expect(await failure.textContent()).toBe(`not an existing folder: "${defaultDir}"`);
    expect(await failure.getAttribute('class')).toContain('text-red-');

    await p.getByRole('button', { name: 'Create Backup' }).click();
    const created = p.getByText(/^Created backup-\d{8}-\d{6}\.zip$/);
    await created.waitFor();
    const name = (await created.textContent())!.slice('Created '.length);
    expect(existsSync(join(defaultDir, name))).toBe(true);
    const list = p.getByRole('list', { name: 'Existing backups' });
    await list.getByText(name, { exact: true }).waitFor();
    await shot('backups');

    // Rename: the field holds the name without ".zip", which is kept.
    await list.getByRole('button', { name: 'Rename' }).click();
    const field = p.getByLabel(`New name for ${name}`);
    expect(await field.inputValue()).toBe(name.slice(0, -4));
    await field.fill('before-upgrade');
    await field.press('Enter');
    await list.getByText('before-upgrade.zip', { exact: true }).waitFor();
    expect(readdirSync(defaultDir)).toEqual(['before-upgrade.zip']);
    // A name with a folder part is refused; the row comes back under its old name.
    await list.getByRole('button', { name: 'Rename' }).click();
    await p.getByLabel('New name for before-upgrade.zip').fill('a/b');
    await p.getByLabel('New name for before-upgrade.zip').press('Enter');
    await p.getByRole('alert').getByText('invalid backup filename: "a/b.zip"').waitFor();
    await list.getByText('before-upgrade.zip', { exact: true }).waitFor();
    await shot('backups-error');
    expect(readdirSync(defaultDir)).toEqual(['before-upgrade.zip']);

    // Restore: data made after the backup goes, and the page reloads itself with its token.
    await call('ProjectAPI', 'Create', 'Made after the backup');
    expect(await call<unknown[]>('ProjectAPI', 'List')).toHaveLength(3);
    await list.getByRole('button', { name: 'Restore' }).click();
    await p.getByText('This wipes current data and restores this backup. The app will reset.').waitFor();
    const reloaded = page.waitForEvent('load');
    await p.getByRole('button', { name: 'Confirm' }).click();
    await reloaded;
    expect(await call<unknown[]>('ProjectAPI', 'List')).toHaveLength(2);
    // The reloaded page still reaches the back end.
    await page.getByRole('tab', { name: 'Backups', exact: true }).click();
    await panel().getByText('before-upgrade.zip', { exact: true }).waitFor();

    // Delete asks first.
    await panel().getByRole('button', { name: 'Delete' }).click();
    await panel().getByText('Permanently delete this backup?').waitFor();
    await panel().getByRole('button', { name: 'Confirm' }).click();
    await panel().getByText('No backups yet.').waitFor();
    expect(readdirSync(defaultDir)).toEqual([]);

    // A new folder takes the next backup.
    const newDir = join(server.home, 'my-backups');
    await queueDialogs(newDir);
    await panel().getByRole('button', { name: 'Change' }).click();
    await panel().getByText(newDir, { exact: true }).waitFor();
    expect(settingsFile().backupsDir).toBe(newDir);
    await panel().getByRole('button', { name: 'Create Backup' }).click();
    await panel().getByText(/^Created backup-/).waitFor();
    expect(readdirSync(newDir)).toHaveLength(1);
  });

  it('purges only on the second click, closes the open project and says so', async () => {
    const projects = await call<{ id: string }[]>('ProjectAPI', 'List');
    expect(projects.length).toBeGreaterThan(0);
    // Open a project the way a returning user would find it: kept in the navigation state.
    await page.evaluate(
      (id) =>
        localStorage.setItem(
          'lh-navigation',
          JSON.stringify({ selectedProjectId: id, selectedSection: 'settings', sectionPages: {}, sectionTasks: {} }),
        ),
      projects[0]!.id,
    );
    await page.goto(server.url);
    const closeProject = page.getByRole('button', { name: /^Close / });
    await closeProject.waitFor();
    await page.getByRole('tab', { name: 'Data', exact: true }).click();
    const p = panel();
    await p.getByText('Permanently erases every project, page, task, and note (JSON files). Cannot be undone.').waitFor();

    await p.getByRole('button', { name: 'Purge All Data' }).click();
    await p.getByText('Are you sure? Click again to confirm.').waitFor();
    await shot('data-purge-armed');
    await p.getByRole('button', { name: 'Cancel' }).click();
    expect(await call<unknown[]>('ProjectAPI', 'List')).toHaveLength(projects.length);

    await p.getByRole('button', { name: 'Purge All Data' }).click();
    await p.getByRole('button', { name: 'Confirm Purge' }).click();
    await p.getByText('All data erased.').waitFor();
    expect(await call<unknown>('ProjectAPI', 'List')).toBeNull();
    const nav = await page.evaluate(() => JSON.parse(localStorage.getItem('lh-navigation') ?? '{}'));
    expect(nav.selectedProjectId).toBeNull();
    expect(nav.selectedSection).toBe('settings');
    expect(await closeProject.count()).toBe(0);
    await shot('data-purged');
    expect(browser.pageErrors).toEqual([]);
  });
});
