// The meetings screen against the real back end with the demo data: a note created today is
// listed under "Today" and moves to "Upcoming" once its date is set to tomorrow.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

const SHOTS = '/tmp/lmt-shots';
const eventually = <T,>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 10_000, interval: 100 });

const localDay = (offset: number) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
};

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;

beforeAll(async () => {
  server = await startDevServer();
  await callApi(server, 'SettingsAPI', 'SeedDemo');
  browser = await launchBrowser();
  page = browser.page;
  await page.goto(server.url);
  await page.getByRole('tab', { name: /Pocket Planner Mobile App/ }).click();
  await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: 'Meetings' }).click();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

const group = (label: string) => page.getByRole('list', { name: label, exact: true });

describe('meetings', () => {
  it('a note made today sits under "Today" and moves to "Upcoming" when dated tomorrow', async () => {
    await page.getByRole('button', { name: 'Sprint planning' }).waitFor();
    await page.getByTitle('New meeting').click();
    const title = page.getByPlaceholder('Meeting title…');
    await expect(page.getByLabel('Meeting date').inputValue()).resolves.toBe(localDay(0));
    await title.fill('  Retro  ');
    await page.getByRole('button', { name: 'Add ↵' }).waitFor();
    await page.screenshot({ path: `${SHOTS}/meeting-create.png` });
    await title.press('Enter');

    const badge = page.getByTestId('meeting-badge');
    await eventually(() => badge.textContent()).toBe('Today');
    await eventually(() => group('Today').getByRole('button', { name: /Retro/ }).count()).toBe(1);
    const notes = (await callApi(server, 'MeetingAPI', 'ListByProject', ['demo-proj-mobile-app'])) as {
      id: string;
      title: string;
      date: string;
    }[];
    const made = notes.find((n) => n.title === 'Retro');
    expect(made?.date.slice(0, 10)).toBe(localDay(0));
    await page.screenshot({ path: `${SHOTS}/meeting-today.png` });

    await page.getByTitle('Change date').click();
    await page.getByLabel('Meeting date').fill(localDay(1));
    await eventually(() => badge.textContent()).toBe('Upcoming');
    await eventually(() => group('Upcoming').getByRole('button', { name: /Retro/ }).count()).toBe(1);
    expect(await group('Today').count()).toBe(0);
    await eventually(async () =>
      ((await callApi(server, 'MeetingAPI', 'GetByID', [made?.id])) as { date: string }).date.slice(0, 10),
    ).toBe(localDay(1));
    await page.screenshot({ path: `${SHOTS}/meeting-upcoming.png` });
  });
});
