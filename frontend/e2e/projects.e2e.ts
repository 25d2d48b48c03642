// The projects screen and the project home against the real back end in browser mode: create,
// rename and delete projects (a delete that fails for real brings its card back), the home's
// image, name, headline deadline, section counts and first description block.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;
const undo: (() => void)[] = [];
const SHOTS = '/tmp/iproj-shots';

// A bound call from the test itself, for records whose screens do not exist yet.
const call = (object: string, method: string, args: unknown[]) =>
  callApi(server, object, method, args);

// Makes a project folder impossible to remove for the back end. A folder without write permission
// is enough for an ordinary user; root writes through permissions, but not through the immutable
// flag on the project's record file (this needs a file system with attributes, such as ext4).
function makeUndeletable(folder: string): void {
  if (process.getuid?.() !== 0) {
    chmodSync(folder, 0o500);
    undo.push(() => chmodSync(folder, 0o700));
    return;
  }
  const file = join(folder, 'project.json');
  execFileSync('chattr', ['+i', file]);
  undo.push(() => execFileSync('chattr', ['-i', file]));
}

function projectFolder(name: string): string {
  for (const entry of readdirSync(server.dataDir)) {
    const file = join(server.dataDir, entry, 'project.json');
    if (existsSync(file) && (JSON.parse(readFileSync(file, 'utf8')) as { name: string }).name === name) {
      return join(server.dataDir, entry);
    }
  }
  throw new Error(`no folder for project ${name}`);
}

const cards = () => page.getByTestId('project-card');
const card = (name: string) => cards().filter({ has: page.getByTestId('project-name').getByText(name, { exact: true }) });
// The list comes in the back end's order (folder names in the JSON back end), so compare sorted.
const names = async () => (await cards().getByTestId('project-name').allTextContents()).sort();

// The projects screen itself (the overview behind it has a "Projects" heading too).
function projectsScreen() {
  return page.getByRole('dialog', { name: 'Projects' });
}

async function openProjects(): Promise<void> {
  await page.getByTitle('All projects').click();
  await projectsScreen().waitFor();
}

async function newProject(name: string, commit: 'Enter' | 'leave'): Promise<void> {
  await openProjects();
  await page.getByRole('button', { name: 'New project' }).click();
  await page.getByRole('textbox', { name: 'Name' }).fill(name);
  if (commit === 'Enter') await page.keyboard.press('Enter');
  else await projectsScreen().getByRole('heading', { name: 'Projects' }).click();
}

beforeAll(async () => {
  server = await startDevServer(['--test-dialogs']);
  browser = await launchBrowser();
  page = browser.page;
  await page.goto(server.url);
  await page.getByTitle('All projects').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  // Make the folders removable again first, or the throw-away home could not be removed.
  for (const step of undo) step();
  await browser?.close();
  await server?.stop();
});

describe('projects screen', () => {
  it('creates a project with the trimmed name, selects it and closes; an empty name creates nothing', async () => {
    await openProjects();
    await page.screenshot({ path: `${SHOTS}/projects-empty.png` });
    await page.keyboard.press('Escape');
    await expect.poll(() => projectsScreen().count()).toBe(0);

    await newProject('  Alpha  ', 'Enter');
    await expect.poll(() => projectsScreen().count()).toBe(0);
    await page.getByRole('button', { name: 'Alpha', exact: true }).first().waitFor();
    expect(JSON.parse(readFileSync(join(projectFolder('Alpha'), 'project.json'), 'utf8')).name).toBe('Alpha');

    await newProject('Beta', 'leave');
    await expect.poll(() => projectsScreen().count()).toBe(0);

    await openProjects();
    await page.getByRole('button', { name: 'New project' }).click();
    await page.getByRole('textbox', { name: 'Name' }).fill('   ');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'New project' }).waitFor();
    expect(await names()).toEqual(['Alpha', 'Beta']);
    expect((await call('ProjectAPI', 'List', [])) as unknown[]).toHaveLength(2);
  });

  it('renames in place: Enter saves and survives a reload, Escape cancels', async () => {
    await card('Alpha').hover();
    await page.screenshot({ path: `${SHOTS}/projects-hover.png` });
    await card('Alpha').getByRole('button', { name: 'Rename' }).click();
    const field = page.getByRole('textbox', { name: 'Project name' });
    await field.fill('Alpha Two');
    await field.press('Enter');
    await card('Alpha Two').waitFor();

    await card('Beta').getByRole('button', { name: 'Rename' }).focus();
    await page.screenshot({ path: `${SHOTS}/projects-focus.png` });
    await page.keyboard.press('Enter');
    await field.fill('Nope');
    await field.press('Escape');
    // The field took the Escape: the name stays and the screen stays open.
    expect(await names()).toEqual(['Alpha Two', 'Beta']);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('BBeta');

    await page.goto(server.url);
    await openProjects();
    await expect.poll(names).toEqual(['Alpha Two', 'Beta']);
  });

  it('asks before deleting; Cancel keeps the project, Delete removes it', async () => {
    await card('Beta').hover();
    await card('Beta').getByRole('button', { name: 'Delete project' }).click();
    const dialog = page.getByRole('alertdialog');
    await dialog.getByRole('heading', { name: 'Delete “Beta”?' }).waitFor();
    await dialog.getByText('This cannot be undone.').waitFor();
    await page.screenshot({ path: `${SHOTS}/projects-delete-dialog.png` });
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    expect(await names()).toEqual(['Alpha Two', 'Beta']);

    const folder = projectFolder('Beta');
    await card('Beta').hover();
    await card('Beta').getByRole('button', { name: 'Delete project' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => names()).toEqual(['Alpha Two']);
    expect(existsSync(folder)).toBe(false);
  });

  it('brings the card back when the delete fails in the back end', async () => {
    await page.keyboard.press('Escape');
    await newProject('Gamma', 'Enter');
    await openProjects();
    const file = join(projectFolder('Gamma'), 'project.json');
    makeUndeletable(projectFolder('Gamma'));

    // Watch the grid so the moment the card is gone counts too, however short it is.
    await page.evaluate(() => {
      const w = window as unknown as { gammaSeen: boolean[] };
      w.gammaSeen = [];
      const grid = document.querySelector('[data-testid="project-card"]')?.parentElement;
      if (!grid) return;
      new MutationObserver(() => w.gammaSeen.push(grid.textContent?.includes('Gamma') ?? false)).observe(grid, {
        childList: true,
        subtree: true,
      });
    });
    await card('Gamma').hover();
    await card('Gamma').getByRole('button', { name: 'Delete project' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();

    await page.getByRole('alert').waitFor();
    await expect.poll(() => names()).toEqual(['Alpha Two', 'Gamma']);
    const seen = await page.evaluate(() => (window as unknown as { gammaSeen: boolean[] }).gammaSeen);
    expect(seen).toContain(false);
    expect(seen.at(-1)).toBe(true);
    expect(existsSync(file)).toBe(true);
    await page.screenshot({ path: `${SHOTS}/projects-delete-failed.png` });
    await page.keyboard.press('Escape');
  });
});

describe('project home', () => {
  it('shows the section cards with counts and creates the first block with "Edit description"', async () => {
    await openProjects();
    await card('Alpha Two').getByRole('button', { name: 'Alpha Two' }).click();
    const sections = page.getByRole('navigation', { name: 'Project sections' });
    await sections.getByText('No pages yet').waitFor();
    await sections.getByText('No meetings yet').waitFor();
    await sections.getByText('No actors yet').waitFor();

    const projectId = basename(projectFolder('Alpha Two'));
    await call('WikiAPI', 'Create', [projectId, '', 'Plans']);
    for (const day of ['2026-01-05', '2026-01-12', '2026-01-19']) {
      await call('MeetingAPI', 'Create', [projectId, `Sync ${day}`, day]);
    }
    await call('ActorAPI', 'Create', [projectId, 'Ada', 'Lovelace']);
    await page.goto(server.url);
    await sections.getByText('1 page', { exact: true }).waitFor();
    await sections.getByText('3 meetings', { exact: true }).waitFor();
    await sections.getByText('1 actor', { exact: true }).waitFor();
    await page.screenshot({ path: `${SHOTS}/home-small.png` });

    await page.getByRole('button', { name: 'Edit description' }).click();
    const description = page.getByRole('region', { name: 'Project description' });
    await description.getByRole('button', { name: 'Add block' }).waitFor();
    expect(await sections.count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Edit description' }).count()).toBe(0);
    const tree = (await call('NodeAPI', 'GetTree', [projectId, 'project'])) as {
      type: string;
      children?: { type: string }[];
    }[];
    expect(tree.map((n) => [n.type, n.children?.map((c) => c.type)])).toEqual([
      ['urn:lh:node:project-block', ['urn:lh:node:project-content-group']],
    ]);
    await page.screenshot({ path: `${SHOTS}/home-large.png` });
  });

  it('renames the project in place, sets and clears the image and the headline deadline', async () => {
    await page.getByRole('heading', { level: 2 }).getByRole('button', { name: 'Alpha Two' }).click();
    const name = page.getByRole('textbox', { name: 'Project name' });
    await name.fill('Alpha Home');
    await name.press('Enter');
    await page.getByRole('tab', { name: /Alpha Home/ }).waitFor();

    // The file dialog answers with a real file; a cancelled one (empty answer) changes nothing.
    const image = join(server.home, 'logo.png');
    writeFileSync(
      image,
      Buffer.from(
        'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkaPhfDwAEhgGAWc8f2wAAAABJRU5ErkJggg==',
        'base64',
      ),
    );
    const url = new URL(server.url);
    const queue = async (answers: string[]) =>
      fetch(new URL('/api/test/dialogs', url.origin), {
        method: 'POST',
        headers: { Authorization: `Bearer ${url.searchParams.get('token')}` },
        body: JSON.stringify({ answers }),
      });
    await queue(['']);
    await page.getByRole('button', { name: 'Set project image' }).click();
    await page.waitForTimeout(300);
    expect(await page.getByRole('button', { name: 'Remove image' }).count()).toBe(0);
    await queue([image]);
    await page.getByRole('button', { name: 'Set project image' }).click();
    await page.getByRole('button', { name: 'Remove image' }).waitFor();
    expect(await page.getByRole('button', { name: 'Set project image' }).locator('img').getAttribute('src')).toMatch(
      /^data:image\/png;base64,/,
    );
    await page.getByRole('button', { name: 'Remove image' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Remove image' }).click();
    await expect.poll(() => page.getByRole('button', { name: 'Remove image' }).count()).toBe(0);

    const chooser = page.getByRole('combobox', { name: 'Project deadline' });
    await chooser.selectOption({ label: '+ New deadline' });
    await page.getByRole('textbox', { name: 'Deadline name' }).fill('Launch');
    await page.getByLabel('Deadline date').fill('2026-03-01');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    await expect.poll(() => chooser.locator('option:checked').textContent()).toBe('Launch · 2026-03-01');
    const stored = () =>
      ((call('ProjectAPI', 'List', []) as Promise<{ name: string; deadlineId?: string }[]>).then(
        (list) => list.find((p) => p.name === 'Alpha Home')?.deadlineId ?? '',
      ));
    await expect.poll(stored).not.toBe('');
    await page.screenshot({ path: `${SHOTS}/home-deadline.png` });

    await chooser.selectOption({ label: 'Clear headline deadline' });
    await expect.poll(stored).toBe('');
    expect(await chooser.locator('option:checked').textContent()).toBe('—');
    expect(browser.pageErrors).toEqual([]);
  });
});
