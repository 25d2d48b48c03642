import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let profile: string;
let browser: BrowserContext;
let page: Page;
const pageErrors: string[] = [];

beforeAll(async () => {
  server = await startDevServer();
  profile = mkdtempSync(join(tmpdir(), 'lh-chromium-'));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  page = browser.pages()[0] ?? (await browser.newPage());
  page.on('pageerror', (err) => pageErrors.push(err.message));
  page.on('console', (msg) => {
    if (msg.type() === 'error') pageErrors.push(msg.text());
  });
});

afterAll(async () => {
  await browser?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
  await server?.stop();
});

describe('browser mode', () => {
  it('shows the start page, then a reminder that falls due', async () => {
    await page.goto(server.url);
    await page.getByText('No projects yet').waitFor({ timeout: 20_000 });
    const pending = page.getByTestId('pending-reminder-count');
    await expect.poll(() => pending.textContent(), { timeout: 20_000 }).toBe('0');
    await expect.poll(() => page.getByTestId('node-definition-count').textContent()).not.toBe('…');

    // The token left the address bar but stays in use.
    expect(page.url()).not.toContain('token=');

    // A reminder that is already due, written the way the JSON store keeps it.
    const remindersDir = join(server.dataDir, 'reminders');
    mkdirSync(remindersDir, { recursive: true });
    const id = '6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f';
    writeFileSync(
      join(remindersDir, `${id}.json`),
      JSON.stringify(
        {
          id,
          message: 'Call the printer',
          triggerAt: '2020-01-01T09:00:00Z',
          dismissed: false,
          createdAt: '2019-12-31T09:00:00Z',
        },
        null,
        2,
      ),
    );

    // The poller announces it within a second or two; the page reloads its count on the event.
    await expect.poll(() => pending.textContent(), { timeout: 20_000 }).toBe('1');
    expect(pageErrors).toEqual([]);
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
