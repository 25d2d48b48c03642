// The Tasks screen against the real back end in browser mode with the demo data: a new task
// moves between the status sections as it is started, finished and reopened; its group, status,
// start date and attributes, set in the details panel, are all back after a reload; deleting asks
// first.
import { mkdirSync } from 'node:fs';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

const SHOTS = '/tmp/k-tasks-shots';
mkdirSync(SHOTS, { recursive: true });

const eventually = <T,>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 10_000, interval: 100 });

interface StoredTask {
  id: string;
  title: string;
  groupId?: string;
  statusId?: string;
  startedAt?: string;
  doneAt?: string;
  attributes?: Record<string, unknown>;
}

describe('tasks screen', () => {
  let server: RunningServer;
  let browser: RunningBrowser;
  let page: Page;
  const call = (object: string, method: string, args: unknown[] = []) => callApi(server, object, method, args);
  // Read by id: the SQLite store's task lists leave attributes out.
  const stored = async (title: string) => {
    const listed = (((await call('TaskAPI', 'ListAll')) ?? []) as StoredTask[]).find((t) => t.title === title);
    return listed && ((await call('TaskAPI', 'GetByID', [listed.id])) as StoredTask);
  };
  const section = (name: string) => page.getByRole('region', { name, exact: true });
  const rowIn = (name: string, title: string) =>
    section(name).getByRole('listitem').filter({ hasText: title });
  const details = () => page.getByRole('complementary', { name: 'Details' });
  const shot = (name: string) => page.screenshot({ path: `${SHOTS}/${name}.png` });

  async function openTasks(): Promise<void> {
    await page.goto(server.url);
    await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: 'Tasks' }).click();
    await section('Todo').waitFor({ timeout: 20_000 });
  }

  beforeAll(async () => {
    server = await startDevServer([]);
    await call('SettingsAPI', 'SeedDemo');
    browser = await launchBrowser();
    page = browser.page;
    await page.setViewportSize({ width: 1400, height: 900 });
    await openTasks();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.stop();
  });

  it('moves a new task from Todo to Doing, Done today and back as it is started, finished and reopened', async () => {
    await page.getByRole('button', { name: 'New', exact: true }).click();
    await page.getByLabel('New task…').fill('  Write the quarterly report ');
    await page.keyboard.press('Enter');
    await eventually(() => rowIn('Todo', 'Write the quarterly report').count()).toBe(1);
    // The box stays open for the next title.
    expect(await page.getByLabel('New task…').inputValue()).toBe('');
    await page.keyboard.press('Escape');
    expect((await stored('Write the quarterly report'))?.startedAt ?? '').toBe('');

    await rowIn('Todo', 'Write the quarterly report').getByRole('button', { name: 'Write the quarterly report' }).click();
    await details().getByRole('region', { name: 'Start date' }).getByRole('button', { name: 'Start now' }).click();
    await eventually(() => rowIn('Doing', 'Write the quarterly report').count()).toBe(1);
    expect(await rowIn('Todo', 'Write the quarterly report').count()).toBe(0);
    expect(await rowIn('Doing', 'Write the quarterly report').textContent()).toContain('today');
    await shot('doing-open');

    await rowIn('Doing', 'Write the quarterly report').getByRole('button', { name: 'Mark done' }).click();
    await eventually(() => rowIn('Done today', 'Write the quarterly report').count()).toBe(1);
    await eventually(async () => Boolean((await stored('Write the quarterly report'))?.doneAt)).toBe(true);
    await shot('done-today');

    await rowIn('Done today', 'Write the quarterly report').getByRole('button', { name: 'Reopen' }).click();
    await eventually(() => rowIn('Doing', 'Write the quarterly report').count()).toBe(1);
    await eventually(async () => (await stored('Write the quarterly report'))?.doneAt ?? '').toBe('');
  });

  it('keeps group, status, start date and attributes set in the details across a reload', async () => {
    const title = 'Write the quarterly report';
    await page.getByRole('button', { name: title }).first().click();
    const panel = details();

    await panel.getByRole('region', { name: 'Group' }).getByRole('button', { name: 'No group' }).click();
    await page.getByLabel('Search or create group…').fill('Reporting');
    await expect.poll(() => page.getByRole('button', { name: 'Create "Reporting"' }).count()).toBe(1);
    await page.keyboard.press('Enter');
    await eventually(() => panel.getByRole('region', { name: 'Group' }).getByRole('button', { name: 'Reporting' }).count()).toBe(1);

    await panel.getByRole('region', { name: 'Status' }).getByRole('button', { name: 'Doing' }).click();
    await page.getByLabel('Search or create status…').fill('Waiting');
    await page.keyboard.press('Enter');
    await eventually(() => panel.getByRole('region', { name: 'Status' }).getByRole('button', { name: 'Waiting' }).count()).toBe(1);

    await panel.getByRole('region', { name: 'Start date' }).locator('input[type=date]').fill('2026-12-01');

    await panel.getByRole('button', { name: 'Add attribute' }).click();
    await panel.getByLabel('Key').last().fill('owner');
    await panel.getByLabel('Value').last().fill('Ana');
    await panel.getByRole('button', { name: 'Add attribute' }).click();
    // A row with no key yet stays on screen while the other saves.
    await panel.getByLabel('Value').last().fill('half typed');
    await eventually(async () => (await stored(title))?.attributes).toEqual({ owner: 'Ana' });
    expect(await panel.getByLabel('Value').last().inputValue()).toBe('half typed');
    await shot('details-set');

    const t = await stored(title);
    expect(t?.startedAt?.slice(0, 10)).toBe('2026-12-01');
    expect(t?.groupId).toBeTruthy();
    expect(t?.statusId).toBeTruthy();

    // A fresh load of the page (the address carries the run's token); the open task is restored.
    await page.goto(server.url);
    await details().waitFor({ timeout: 20_000 });
    const after = details();
    // The panel draws before the group and status lists have loaded: wait for their names.
    await eventually(() => after.getByRole('region', { name: 'Group' }).getByRole('button', { name: 'Reporting' }).count()).toBe(1);
    await eventually(() => after.getByRole('region', { name: 'Status' }).getByRole('button', { name: 'Waiting' }).count()).toBe(1);
    expect(await after.getByRole('region', { name: 'Start date' }).locator('input[type=date]').inputValue()).toBe('2026-12-01');
    expect(await after.getByLabel('Key').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(['owner']);
    expect(await after.getByLabel('Value').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(['Ana']);
    await shot('details-after-reload');
  });

  it('asks before deleting a task', async () => {
    const title = 'Write the quarterly report';
    // Its user status is not among the checked ones yet: the list leaves it out until it is.
    expect(await page.getByRole('listitem').filter({ hasText: title }).count()).toBe(0);
    await page.getByRole('button', { name: 'Status (2)' }).click();
    await page.getByRole('checkbox', { name: /Waiting/ }).check();
    await page.keyboard.press('Escape');
    expect(await page.getByRole('button', { name: 'Status (3)' }).count()).toBe(1);
    const row = rowIn('Waiting', title);
    await eventually(() => row.count()).toBe(1);
    await row.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Cancel' }).click();
    expect(await stored(title)).toBeTruthy();
    await row.getByRole('button', { name: 'Delete' }).click();
    await shot('delete-confirm');
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
    await eventually(async () => (await stored(title)) === undefined).toBe(true);
    expect(await page.getByRole('listitem').filter({ hasText: title }).count()).toBe(0);
  });

  it('keeps a half-typed attribute row with its focus while due reminders reload, and saves it once typing stops', async () => {
    const title = 'Call the supplier';
    const task = (await call('TaskAPI', 'Create', [[], title, false])) as { id: string };
    await call('TaskAPI', 'SetAttributes', [task.id, { owner: 'Ana' }]);
    const attributes = async () => ((await call('TaskAPI', 'GetByID', [task.id])) as StoredTask).attributes;
    const texts = (label: string) =>
      details().getByLabel(label, { exact: true }).evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value));
    await openTasks();
    await page.getByRole('button', { name: title }).first().click();
    // The stored attribute shows (the SQLite store's task list does not carry it).
    await eventually(() => texts('Key')).toEqual(['owner']);

    await details().getByRole('button', { name: 'Add attribute' }).click();
    await page.keyboard.type('reviewer');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Bo');
    const value = details().getByLabel('Value', { exact: true }).last();

    // Due reminders made behind the page's back: the poller announces each of them every second
    // and the page reloads its reminder lists, which the bell's count shows.
    const bell = page.getByTitle('Reminders').getByTestId('overdue-count');
    const before = (await bell.count()) > 0 ? Number(await bell.textContent()) : 0;
    const dueAt = new Date(Date.now() - 60_000).toISOString().replace(/\.\d{3}Z$/, 'Z');
    for (const n of [1, 2, 3]) await call('ReminderAPI', 'Create', ['', '', '', '', `Due now ${n}`, dueAt]);
    await eventually(() => bell.textContent()).toBe(String(before + 3));
    // Two more ticks of the poller.
    await page.waitForTimeout(2_100);

    expect(await texts('Key')).toEqual(['owner', 'reviewer']);
    expect(await texts('Value')).toEqual(['Ana', 'Bo']);
    expect(await value.evaluate((el) => el === document.activeElement)).toBe(true);
    await shot('attribute-during-events');

    // Typing goes on where it stopped; the pause after it saves the whole set.
    await page.keyboard.type('b Smith');
    await eventually(attributes).toEqual({ owner: 'Ana', reviewer: 'Bob Smith' });
    await openTasks();
    await details().waitFor({ timeout: 20_000 });
    await eventually(() => texts('Value')).toEqual(['Ana', 'Bob Smith']);
    expect(await texts('Key')).toEqual(['owner', 'reviewer']);
    expect(browser.pageErrors).toEqual([]);
  });
});

describe('tasks screen views', () => {
  let server: RunningServer;
  let browser: RunningBrowser;
  let page: Page;
  const call = (object: string, method: string, args: unknown[] = []) => callApi(server, object, method, args);

  beforeAll(async () => {
    server = await startDevServer([]);
    await call('SettingsAPI', 'SeedDemo');
    const group = (await call('TaskGroupAPI', 'Create', ['Launch'])) as { id: string };
    const tasks = ((await call('TaskAPI', 'ListAll')) ?? []) as { id: string }[];
    for (const t of tasks.slice(0, 3)) await call('TaskAPI', 'SetGroup', [t.id, group.id]);
    browser = await launchBrowser();
    page = browser.page;
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.goto(server.url);
    await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: 'Tasks' }).click();
    await page.getByRole('region', { name: 'Todo', exact: true }).waitFor({ timeout: 20_000 });
  });

  afterAll(async () => {
    await browser?.close();
    await server?.stop();
  });

  it('draws the graph and the group folders, Ungrouped first, with their counts', async () => {
    await page.getByRole('button', { name: 'Graph' }).click();
    await page.getByRole('figure', { name: 'Last 30 days' }).waitFor();
    await page.screenshot({ path: `${SHOTS}/graph.png` });

    await page.getByRole('button', { name: 'List view' }).click();
    await page.getByRole('button', { name: 'Groups view' }).waitFor();
    const folders = page.getByRole('region').filter({ has: page.getByRole('button', { expanded: true }) });
    await expect.poll(() => folders.evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')))).toEqual(['Ungrouped', 'Launch']);
    expect(await page.getByRole('list', { name: 'Launch' }).getByRole('listitem').count()).toBe(3);
    await page.screenshot({ path: `${SHOTS}/groups.png` });

    // Renaming the folder in place reaches the store.
    await page.getByRole('button', { name: 'Rename group Launch' }).click();
    await page.getByLabel('Group name', { exact: true }).fill('Launch week');
    await page.keyboard.press('Enter');
    await expect
      .poll(async () => ((await call('TaskGroupAPI', 'List')) as { name: string }[]).map((g) => g.name))
      .toEqual(['Launch week']);
  });
});
