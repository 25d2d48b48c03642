// The page's frame against the real back end in browser mode: first start through the migration
// screen, history across projects, the command palette, and the bell catching a due reminder.
import { mkdirSync, writeFileSync } from 'node:fs';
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

const shot = (name: string) => page.screenshot({ path: `/tmp/ishell-${name}.png` });

const call = (object: string, method: string, args: unknown[] = []) =>
  callApi(server, object, method, args);

// Opens the page afresh (the projects list is cached for the page's life) and waits for the frame.
async function openPage(): Promise<void> {
  await page.goto(server.url);
  await page.getByRole('navigation', { name: 'Sections' }).waitFor({ timeout: 20_000 });
}

const tab = (name: string) => page.getByRole('tab', { name });

beforeAll(async () => {
  server = await startDevServer();
  browser = await launchBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('the page shell in browser mode', () => {
  it('brings fresh data up to date on the migration screen, then shows the main layout', async () => {
    await page.goto(server.url);
    const done = page.getByText('Your data store has been migrated to the latest version.');
    await done.waitFor({ timeout: 20_000 });
    await shot('migration-done');
    // The main layout follows on its own a moment later.
    await page.getByRole('navigation', { name: 'Sections' }).waitFor({ timeout: 10_000 });
    expect(await done.count()).toBe(0);
    await expect.poll(() => page.getByRole('heading', { name: 'Overview' }).count()).toBe(1);
    await page.getByText('No projects yet', { exact: true }).waitFor();
    // The token left the address bar but stays in use.
    expect(page.url()).not.toContain('token=');
    await shot('main-empty');

    // The next start finds nothing to migrate and goes straight to the layout.
    await openPage();
    expect(await page.getByText('Checking your data…').count()).toBe(0);
    expect(browser.pageErrors).toEqual([]);
  });

  it('goes back and forward across projects with the buttons and Alt+Left / Alt+Right', async () => {
    await call('ProjectAPI', 'Create', ['Apollo']);
    await call('ProjectAPI', 'Create', ['Gemini']);
    await openPage();
    await tab('Apollo').click();
    await page.getByRole('button', { name: 'Wiki' }).click();
    await tab('Gemini').click();
    await expect.poll(() => tab('Gemini').getAttribute('aria-selected')).toBe('true');
    await shot('project-home');

    await page.getByRole('button', { name: 'Back', exact: true }).click();
    await expect.poll(() => tab('Apollo').getAttribute('aria-selected')).toBe('true');
    const crumbs = page.getByRole('navigation', { name: 'Breadcrumbs' });
    await expect.poll(() => crumbs.textContent()).toBe('ApolloWiki');

    await page.keyboard.press('Alt+ArrowRight');
    await expect.poll(() => tab('Gemini').getAttribute('aria-selected')).toBe('true');
    await page.keyboard.press('Alt+ArrowLeft');
    await expect.poll(() => tab('Apollo').getAttribute('aria-selected')).toBe('true');
    await page.getByRole('button', { name: 'Forward' }).click();
    await expect.poll(() => tab('Gemini').getAttribute('aria-selected')).toBe('true');
    expect(await page.getByRole('button', { name: 'Forward' }).isDisabled()).toBe(true);

    // Closing the project goes back to the overview.
    await page.getByRole('button', { name: 'Close Gemini' }).click();
    await expect.poll(() => page.getByRole('heading', { name: 'Overview' }).count()).toBe(1);
    expect(browser.pageErrors).toEqual([]);
  });

  it('finds a wiki page in the command palette and opens it', async () => {
    const projects = (await call('ProjectAPI', 'List')) as { id: string; name: string }[];
    const gemini = projects.find((p) => p.name === 'Gemini');
    expect(gemini).toBeDefined();
    await call('WikiAPI', 'Create', [gemini?.id, '', 'Orbital mechanics']);
    await call('WikiAPI', 'Create', [gemini?.id, '', 'Launch checklist']);
    await openPage();

    await page.keyboard.press('Control+k');
    const dialog = page.getByRole('dialog', { name: 'Command palette' });
    await dialog.waitFor();
    await dialog.getByText('Orbital mechanics').waitFor();
    await page.keyboard.type('orbmech');
    await expect.poll(() => dialog.getByRole('option').allTextContents()).toEqual(['Orbital mechanicsGemini']);
    await shot('palette');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });

    const crumbs = page.getByRole('navigation', { name: 'Breadcrumbs' });
    await expect.poll(() => crumbs.textContent()).toBe('GeminiWikiOrbital mechanics');
    await expect.poll(() => tab('Gemini').getAttribute('aria-selected')).toBe('true');
    await shot('palette-opened-page');
    // The jump is one step back.
    await page.keyboard.press('Alt+ArrowLeft');
    await expect.poll(() => page.getByRole('banner').getByRole('heading', { name: 'Overview' }).count()).toBe(1);
    await page.keyboard.press('Alt+ArrowRight');
    await expect.poll(() => crumbs.textContent()).toBe('GeminiWikiOrbital mechanics');

    // Escape closes the palette without choosing.
    await page.keyboard.press('Control+k');
    await dialog.waitFor();
    await page.keyboard.type('zzzzqq');
    await dialog.getByText('No results').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(browser.pageErrors).toEqual([]);
  });

  it('updates the bell when the poller announces a due reminder', async () => {
    await openPage();
    const bell = page.getByTitle('Reminders');
    expect(await bell.getByTestId('overdue-count').count()).toBe(0);

    // A reminder that is already due, written the way the JSON store keeps it.
    const remindersDir = join(server.dataDir, 'reminders');
    mkdirSync(remindersDir, { recursive: true });
    const id = '6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f';
    writeFileSync(
      join(remindersDir, `${id}.json`),
      JSON.stringify({
        id,
        message: 'Call the printer',
        triggerAt: '2020-01-01T09:00:00Z',
        dismissed: false,
        createdAt: '2019-12-31T09:00:00Z',
      }),
    );
    // The poller announces it within a second or two; the page reloads its reminder lists.
    await expect.poll(() => bell.getByTestId('overdue-count').textContent(), { timeout: 20_000 }).toBe('1');
    await shot('bell');
    await bell.click();
    await page.getByText('Call the printer').waitFor();
    expect(browser.pageErrors).toEqual([]);
  });

  it('scrolls a long tab strip by 160 pixels with the scroll buttons', async () => {
    for (let i = 1; i <= 16; i++) await call('ProjectAPI', 'Create', [`Mission ${i}`]);
    await openPage();
    await tab('Mission 16').waitFor();
    const strip = page.getByRole('tablist', { name: 'Open projects' });
    const left = page.getByRole('button', { name: 'Scroll left' });
    const right = page.getByRole('button', { name: 'Scroll right' });
    expect(await left.isDisabled()).toBe(true);
    await right.click();
    await expect.poll(() => strip.evaluate((el) => el.scrollLeft)).toBe(160);
    await expect.poll(() => left.isDisabled()).toBe(false);
    await right.click();
    await expect.poll(() => strip.evaluate((el) => el.scrollLeft)).toBe(320);
    await left.click();
    await expect.poll(() => strip.evaluate((el) => el.scrollLeft)).toBe(160);
    // Keyboard users see where they are.
    await right.focus();
    await page.keyboard.press('Shift+Tab');
    await shot('tabs-scrolled');
    expect(browser.pageErrors).toEqual([]);
  });

  it('walks every section of a seeded demo project without a page error', async () => {
    await call('SettingsAPI', 'SeedDemo');
    const projects = (await call('ProjectAPI', 'List')) as { id: string; name: string }[];
    // The development project of the two has at least two records of every kind.
    const demo = projects.find((p) => p.id === 'demo-proj-mobile-app');
    expect(demo).toBeDefined();
    await openPage();
    await tab(demo?.name ?? '').click();
    const dock = page.getByRole('navigation', { name: 'Sections' });
    const crumbs = page.getByRole('navigation', { name: 'Breadcrumbs' });
    // The record lists of the later sections show the seeded records.
    for (const [section, list] of [
      ['Meetings', 'Meetings'],
      ['Topics', 'Topics'],
      ['Actors', 'Actors'],
      ['Deadlines', 'Deadlines'],
    ] as const) {
      await dock.getByRole('button', { name: section }).click();
      await expect.poll(() => crumbs.textContent()).toBe(`${demo?.name}${section}`);
      const names = await seededNames(server, demo?.id ?? '', list);
      expect(names.length).toBeGreaterThan(1);
      for (const name of names) {
        // Shown in the section's list (a title may share its line with a date or a badge).
        await expect.poll(() => page.getByText(name).count()).toBeGreaterThan(0);
      }
      await shot(`demo-${section.toLowerCase()}`);
    }
    // Opening an actor names it in the breadcrumbs.
    await dock.getByRole('button', { name: 'Actors' }).click();
    const actorName = (await seededNames(server, demo?.id ?? '', 'Actors'))[0] ?? '';
    await page.getByText(actorName).first().click();
    await expect.poll(() => crumbs.textContent()).toContain(`${demo?.name}Actors${actorName}`);

    for (const global of ['Tasks', 'Reminders', 'Overview'] as const) {
      await dock.getByRole('button', { name: global }).click();
      await expect.poll(() => page.getByRole('banner').getByRole('heading', { name: global }).count()).toBe(1);
      await expect.poll(() => page.getByRole('listitem').count()).toBeGreaterThan(1);
    }
    await shot('demo-tasks-overview');
    for (const section of ['Home', 'Wiki', 'Settings'] as const) {
      await dock.getByRole('button', { name: section }).click();
      await expect.poll(() => dock.getByRole('button', { name: section }).getAttribute('aria-current')).toBe('page');
    }
    expect(await page.getByText('Something went wrong').count()).toBe(0);
    expect(browser.pageErrors).toEqual([]);
  });

  it('refuses API calls without the token', async () => {
    const status = await page.evaluate(async () => {
      const res = await fetch('/api/call', {
        method: 'POST',
        body: JSON.stringify({ object: 'ProjectAPI', method: 'List', args: [] }),
      });
      return res.status;
    });
    expect(status).toBe(401);
  });
});
