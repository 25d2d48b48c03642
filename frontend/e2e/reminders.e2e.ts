// The Reminders screen against a real devserver whose poller announces due reminders every
// second: paging of a long section, dismiss and restore, and an edit that survives the reloads.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;

const shot = (name: string) => page.screenshot({ path: `/tmp/krem-${name}.png`, fullPage: true });
const call = (object: string, method: string, args: unknown[] = []) => callApi(server, object, method, args);

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const at = (offsetMs: number) => new Date(Date.now() + offsetMs).toISOString().replace(/\.\d{3}Z$/, 'Z');

interface Reminder {
  id: string;
  message: string;
  triggerAt: string;
  dismissed: boolean;
}

const section = (name: string) => page.getByRole('region', { name, exact: true });
const rowsOf = (name: string) => section(name).getByTestId('reminder-row');
const row = (message: string) => page.getByTestId('reminder-row').filter({ hasText: message });

async function openReminders(): Promise<void> {
  await page.goto(server.url);
  await page.getByRole('navigation', { name: 'Sections' }).waitFor({ timeout: 30_000 });
  await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: 'Reminders' }).click();
  await section('Overdue').waitFor();
}

beforeAll(async () => {
  server = await startDevServer();
  browser = await launchBrowser();
  page = browser.page;
  // Overdue ones an hour apart, so their order is known: "Overdue 01" is the earliest.
  for (let i = 1; i <= 25; i++) {
    const n = String(i).padStart(2, '0');
    await call('ReminderAPI', 'Create', ['', '', '', '', `Overdue ${n}`, at(-(30 - i) * HOUR)]);
  }
  await call('ReminderAPI', 'Create', ['', '', '', '', 'Soon water the plants', at(2 * DAY)]);
  await call('ReminderAPI', 'Create', ['', '', '', '', 'Far renew the passport', at(30 * DAY)]);
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('the Reminders screen', () => {
  it('shows 20 of 25 overdue reminders, earliest first, and the rest on "Show more"', async () => {
    await openReminders();
    await expect.poll(() => rowsOf('Overdue').count()).toBe(20);
    expect(await rowsOf('Overdue').first().textContent()).toContain('Overdue 01');
    expect(await rowsOf('Due (≤7d)').count()).toBe(1);
    expect(await rowsOf('Upcoming').count()).toBe(1);
    expect(await page.getByRole('button', { name: 'Overdue (25)' }).getAttribute('aria-pressed')).toBe('true');
    expect(await page.getByRole('button', { name: 'Dismissed (0)' }).getAttribute('aria-pressed')).toBe('false');
    await shot('paging');

    await page.getByRole('button', { name: 'Show 5 more (5 left)' }).click();
    await expect.poll(() => rowsOf('Overdue').count()).toBe(25);
    expect(await page.getByRole('button', { name: /^Show \d+ more/ }).count()).toBe(0);
    expect(browser.pageErrors).toEqual([]);
  });

  it('dismisses with "Mark done" and brings back with "Restore"', async () => {
    await row('Soon water the plants').getByRole('button', { name: 'Mark done' }).click();
    await page.getByRole('button', { name: 'Dismissed (1)' }).waitFor();
    expect(await section('Due (≤7d)').count()).toBe(0);
    const stored = (await call('ReminderAPI', 'ListAll')) as Reminder[];
    expect(stored.find((r) => r.message === 'Soon water the plants')?.dismissed).toBe(true);

    await page.getByRole('button', { name: 'Dismissed (1)' }).click();
    await rowsOf('Dismissed').filter({ hasText: 'Soon water the plants' }).waitFor();
    // A dismissed reminder cannot be edited, only restored or deleted.
    const dismissed = row('Soon water the plants');
    expect(await dismissed.getByRole('button', { name: 'Edit' }).count()).toBe(0);
    await shot('dismissed');
    await dismissed.getByRole('button', { name: 'Restore' }).click();
    await rowsOf('Due (≤7d)').filter({ hasText: 'Soon water the plants' }).waitFor();
    await page.getByRole('button', { name: 'Dismissed (0)' }).waitFor();
    const after = (await call('ReminderAPI', 'ListAll')) as Reminder[];
    expect(after.find((r) => r.message === 'Soon water the plants')?.dismissed).toBe(false);
  });

  it('keeps a half-typed edit and the paging while due events reload the list', async () => {
    await openReminders();
    await page.getByRole('button', { name: 'Show 5 more (5 left)' }).click();
    await row('Overdue 24').getByRole('button', { name: 'Edit' }).click();
    const message = page.getByTestId('reminder-edit').getByRole('textbox', { name: 'Message' });
    await message.fill('Overdue 24 call the bank');

    // Added behind the page's back: it only shows up if a due event reloads the list (the
    // 30-second timer is far off), and the poller announces overdue reminders every second.
    await call('ReminderAPI', 'Create', ['', '', '', '', 'Overdue 26 added elsewhere', at(-HOUR / 2)]);
    await row('Overdue 26 added elsewhere').waitFor({ timeout: 10_000 });
    await page.getByRole('button', { name: 'Overdue (26)' }).waitFor();

    expect(await message.inputValue()).toBe('Overdue 24 call the bank');
    expect(await message.evaluate((el) => el === document.activeElement)).toBe(true);
    // 25 rows plus the edited one: the second page stayed open.
    expect(await section('Overdue').locator('li').count()).toBe(26);
    await shot('edit-kept');

    await message.press('Enter');
    await row('Overdue 24 call the bank').waitFor();
    const stored = (await call('ReminderAPI', 'ListAll')) as Reminder[];
    expect(stored.filter((r) => r.message.startsWith('Overdue 24')).map((r) => r.message)).toEqual([
      'Overdue 24 call the bank',
    ]);
    expect(browser.pageErrors).toEqual([]);
  });

  it('creates a reminder from the new-reminder box in UTC', async () => {
    await page.getByRole('button', { name: 'New', exact: true }).click();
    const box = page.getByRole('group', { name: 'New reminder' });
    await box.getByRole('textbox', { name: 'Message' }).fill('  Book the dentist  ');
    expect(await box.getByRole('button', { name: 'Add ↵' }).count()).toBe(0);
    const local = await page.evaluate(() => {
      const d = new Date(Date.now() + 3 * 86_400_000);
      d.setHours(9, 30, 0, 0);
      const p = (n: number) => String(n).padStart(2, '0');
      return {
        field: `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T09:30`,
        utc: d.toISOString().replace(/\.\d{3}Z$/, 'Z'),
      };
    });
    await box.getByLabel('Trigger time').fill(local.field);
    await shot('new-box');
    await box.getByRole('button', { name: 'Add ↵' }).click();
    await row('Book the dentist').waitFor();
    const stored = (await call('ReminderAPI', 'ListAll')) as Reminder[];
    const created = stored.find((r) => r.message === 'Book the dentist');
    expect(created && Date.parse(created.triggerAt)).toBe(Date.parse(local.utc));
    // The box stays for the next one, emptied.
    expect(await box.getByRole('textbox', { name: 'Message' }).inputValue()).toBe('');
  });
});
