// The topics screen against the real back end with the demo data: closing keeps the resolution
// and a reopen that fails for real puts the state back; links can be removed; a thread's
// conversation is stored, survives a reload and an empty message sends nothing; an unsent draft
// outlives the closed panel.
import { execFileSync } from 'node:child_process';
import { chmodSync, readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

const SHOTS = '/tmp/lmt-shots';
const TOPIC = 'demo-topic-beta-scope';
const eventually = <T,>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 10_000, interval: 100 });

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;
const undo: (() => void)[] = [];

const call = (object: string, method: string, args: unknown[] = []) => callApi(server, object, method, args);

interface StoredTopic {
  state: string;
  resolution: string;
  links?: { resourceTitle: string }[];
}
const storedTopic = async () => (await call('TopicAPI', 'GetByID', [TOPIC])) as StoredTopic;

function findFile(dir: string, name: string): string | null {
  for (const entry of readdirSync(dir)) {
    const path = join(dir, entry);
    if (entry === name) return path;
    if (statSync(path).isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    }
  }
  return null;
}

// Writes to the topic fail for real. JSON store: its record file can no longer be replaced (root
// writes through permissions but not through the immutable flag; an ordinary user is stopped by a
// folder without write permission). SQLite store: a trigger refuses updates of its row.
function freezeTopic(): void {
  if (server.store === 'sqlite') {
    const sql = (text: string) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', server.sqliteFile, text]);
    sql(`CREATE TRIGGER e2e_frozen_topic BEFORE UPDATE ON topics WHEN OLD.id = '${TOPIC}' BEGIN SELECT RAISE(ABORT, 'topic frozen by the test'); END;`);
    undo.push(() => sql('DROP TRIGGER e2e_frozen_topic;'));
    return;
  }
  const file = findFile(server.dataDir, `${TOPIC}.json`);
  if (!file) throw new Error('no record file for the topic');
  if (process.getuid?.() !== 0) {
    chmodSync(dirname(file), 0o500);
    undo.push(() => chmodSync(dirname(file), 0o700));
    return;
  }
  execFileSync('chattr', ['+i', file]);
  undo.push(() => execFileSync('chattr', ['-i', file]));
}

async function openTopics(): Promise<void> {
  await page.getByRole('tab', { name: /Pocket Planner Mobile App/ }).click();
  await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: 'Topics' }).click();
  await page.getByRole('list', { name: 'Topics' }).getByRole('button', { name: /Beta scope/ }).click();
  await page.getByRole('article', { name: 'Beta scope' }).waitFor();
}

beforeAll(async () => {
  server = await startDevServer();
  await call('SettingsAPI', 'SeedDemo');
  browser = await launchBrowser();
  page = browser.page;
  await page.goto(server.url);
  await openTopics();
});

afterAll(async () => {
  for (const step of undo.reverse()) step();
  await browser?.close();
  await server?.stop();
});

const stateButton = () => page.getByTitle(/this debate$/);

describe('topics', () => {
  it('lists the seeded links and removes one', async () => {
    const links = page.getByRole('list', { name: 'Links' });
    expect(await links.getByRole('listitem').allTextContents()).toEqual([
      expect.stringContaining('Release checklist'),
      expect.stringContaining('Calendar sync'),
      expect.stringContaining('Feature freeze'),
    ]);
    await page.getByRole('button', { name: 'Remove link Calendar sync' }).click();
    await eventually(async () => (await storedTopic()).links?.map((l) => l.resourceTitle)).toEqual([
      'Release checklist',
      'Feature freeze',
    ]);
    expect(await links.getByRole('listitem').count()).toBe(2);
  });

  it('closing keeps the resolution; a reopen that fails shows the old state again', async () => {
    const resolution = page.getByRole('textbox', { name: 'Resolution' });
    await resolution.fill('Onboarding in, push notifications later');
    await stateButton().click(); // leaving the field saves it first
    await eventually(() => stateButton().textContent()).toBe('Closed');
    await eventually(async () => storedTopic()).toMatchObject({
      state: 'closed',
      resolution: 'Onboarding in, push notifications later',
    });
    expect(await stateButton().getAttribute('title')).toBe('Reopen this debate');
    await eventually(() =>
      page.getByRole('list', { name: 'Topics' }).getByRole('button', { name: /Beta scope/ }).textContent(),
    ).toContain('Closed');

    freezeTopic();
    await stateButton().click();
    await page.getByRole('alert').waitFor();
    await eventually(() => stateButton().textContent()).toBe('Closed');
    expect((await storedTopic()).state).toBe('closed');
    expect(await resolution.inputValue()).toBe('Onboarding in, push notifications later');
    await page.screenshot({ path: `${SHOTS}/topic-reopen-failed.png` });
    for (const step of undo.splice(0).reverse()) step();
  });

  it('a thread conversation is stored, survives a reload, and empty messages send nothing', async () => {
    await page.getByRole('button', { name: 'New thread' }).click();
    await page.getByPlaceholder('Thread name…').fill('Launch plan');
    await page.keyboard.press('Enter');
    const panel = page.getByRole('complementary', { name: 'Thread' });
    await panel.getByText('No messages yet').waitFor();
    const composer = panel.getByTestId('composer').locator('[contenteditable="true"]');
    await eventually(() => composer.evaluate((el) => el === document.activeElement)).toBe(true);

    // Empty: Enter and the button send nothing.
    await page.keyboard.press('Enter');
    await panel.getByRole('button', { name: 'Write' }).click();

    await composer.click();
    await page.keyboard.type('First message');
    await page.keyboard.press('Enter');
    await eventually(() => panel.getByRole('list', { name: 'Messages' }).getByRole('listitem').count()).toBe(1);
    await page.keyboard.type('Second');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('on two lines');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Third message');
    await panel.getByRole('button', { name: 'Write' }).click();

    const threadId = ((await call('ThreadAPI', 'ListByTopic', [TOPIC])) as { id: string; name: string }[]).find(
      (t) => t.name === 'Launch plan',
    )?.id;
    const bodies = async () =>
      ((await call('ThreadAPI', 'ListMessages', [threadId])) as { body: string }[]).map(
        (m) => JSON.parse(m.body) as { type: string; content: { content?: { type: string; text?: string }[] }[] },
      );
    await eventually(async () => (await bodies()).length).toBe(3);
    const stored = await bodies();
    expect(stored.every((d) => d.type === 'doc')).toBe(true);
    expect(stored[1]?.content[0]?.content?.map((n) => n.text ?? n.type)).toEqual(['Second', 'hardBreak', 'on two lines']);
    // The composer is empty again: Enter now sends nothing.
    await page.keyboard.press('Enter');
    await page.screenshot({ path: `${SHOTS}/thread.png` });

    // A new load of the page (the address carries the run's token).
    await page.goto(server.url);
    await openTopics();
    await page.getByRole('list', { name: 'Threads' }).getByRole('button', { name: /Launch plan/ }).click();
    const messages = panel.getByRole('list', { name: 'Messages' }).getByRole('listitem');
    await eventually(() => messages.count()).toBe(3);
    const texts = await messages.allInnerTexts();
    expect(texts[0]).toContain('First message');
    expect(texts[1]).toMatch(/Second\s+on two lines/);
    expect(texts[2]).toContain('Third message');
    expect(await bodies()).toHaveLength(3);
  });

  it('keeps an unsent draft per thread and asks before deleting a thread with messages', async () => {
    const panel = page.getByRole('complementary', { name: 'Thread' });
    const composer = panel.getByTestId('composer').locator('[contenteditable="true"]');
    await composer.click();
    await page.keyboard.type('Not sent yet');
    await panel.getByRole('button', { name: 'Close' }).click();
    await eventually(() => panel.count()).toBe(0);

    // Another thread has its own (empty) composer; its plain-text demo bodies read as text.
    await page.getByRole('list', { name: 'Threads' }).getByRole('button', { name: /Beta features/ }).click();
    await panel.getByText('Onboarding should be in; first impressions matter.').waitFor();
    expect(await composer.innerText()).not.toContain('Not sent yet');
    await panel.getByRole('button', { name: 'Close' }).click();

    await page.getByRole('list', { name: 'Threads' }).getByRole('button', { name: /Launch plan/ }).click();
    await eventually(() => composer.innerText()).toContain('Not sent yet');

    await panel.getByRole('button', { name: 'Delete thread' }).click();
    const dialog = page.getByRole('alertdialog');
    await dialog.waitFor();
    await page.screenshot({ path: `${SHOTS}/thread-delete.png` });
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    expect(((await call('ThreadAPI', 'ListByTopic', [TOPIC])) as unknown[]).length).toBe(2);
  });

  it('keeps the thread panel as wide as its left edge was dragged, within the window', async () => {
    const panel = page.getByRole('complementary', { name: 'Thread' });
    const edge = panel.getByRole('separator', { name: 'Resize thread' });
    const width = async () => Math.round((await panel.boundingBox())?.width ?? 0);
    await eventually(width).toBe(420);
    const box = (await edge.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 - 100, box.y + 200, { steps: 4 });
    await page.mouse.up();
    await eventually(() => page.evaluate(() => localStorage.getItem('lh-thread-panel-width'))).toBe('520');
    expect(await width()).toBe(520);
    await page.screenshot({ path: `${SHOTS}/thread-wide.png` });

    await page.goto(server.url);
    await openTopics();
    await page.getByRole('list', { name: 'Threads' }).getByRole('button', { name: /Launch plan/ }).click();
    await eventually(width).toBe(520);
    // A window too small for it leaves a strip of the page to click beside the panel.
    await page.setViewportSize({ width: 560, height: 800 });
    await eventually(width).toBe(480);
    await page.screenshot({ path: `${SHOTS}/thread-narrow-window.png` });
    await page.setViewportSize({ width: 1280, height: 800 });
    await eventually(width).toBe(520);
  });
});
