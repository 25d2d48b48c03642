// Meeting notes and tasks edit their content in the same block tree as wiki pages: a note added
// under an open meeting and under an open task is stored in that record's tree and is back after
// a reload.
import { mkdirSync } from 'node:fs';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

const SHOTS = '/tmp/record-content-shots';
mkdirSync(SHOTS, { recursive: true });

interface StoredNode {
  type: string;
  content?: { nodes?: { text?: string; children?: { text?: string }[] }[] };
  children?: StoredNode[];
}

const eventually = <T,>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 10_000, interval: 100 });

describe('content of meeting notes and tasks', () => {
  let server: RunningServer;
  let browser: RunningBrowser;
  let page: Page;
  let meetingId = '';
  let taskId = '';

  const call = (object: string, method: string, args: unknown[]) => callApi(server, object, method, args);
  // The text of the first content group of a record's tree.
  const storedText = async (id: string, type: string) => {
    const tree = ((await call('NodeAPI', 'GetTree', [id, type])) ?? []) as StoredNode[];
    const group = tree[0]?.children?.[0];
    return (group?.content?.nodes ?? []).map((p) => (p.children ?? []).map((t) => t.text ?? '').join('')).join('\n');
  };

  beforeAll(async () => {
    server = await startDevServer();
    browser = await launchBrowser();
    page = browser.page;
    const projectId = ((await call('ProjectAPI', 'Create', ['Atlas'])) as { id: string }).id;
    meetingId = ((await call('MeetingAPI', 'Create', [projectId, 'Kick-off', new Date().toISOString().slice(0, 10)])) as { id: string }).id;
    taskId = ((await call('TaskAPI', 'Create', [[projectId], 'Write the plan', false])) as { id: string }).id;
    await page.goto(server.url);
    await page.getByRole('tab', { name: /Atlas/ }).click();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.stop();
  });

  async function addAndType(region: string, button: string, text: string) {
    const tree = page.getByRole('region', { name: region });
    await tree.getByRole('button', { name: button }).click();
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('contenteditable'))).toBe('true');
    await page.keyboard.type(text);
  }

  it('a meeting note keeps a block typed into its tree', async () => {
    await page.getByRole('navigation', { name: 'Project sections' }).getByRole('button', { name: /Meetings/ }).click();
    await page.getByRole('button', { name: /Kick-off/ }).click();
    await addAndType('Meeting notes', 'Add block', 'Agenda agreed');
    await page.getByRole('heading', { name: 'Kick-off' }).click();
    await eventually(() => storedText(meetingId, 'meeting')).toBe('Agenda agreed');
    await page.screenshot({ path: `${SHOTS}/meeting.png` });

    // A new load of the page (the address carries the run's token).
    await page.goto(server.url);
    await expect
      .poll(() => page.getByRole('region', { name: 'Meeting notes' }).locator('.ProseMirror').allInnerTexts(), { timeout: 10_000 })
      .toEqual(['Agenda agreed']);
  });

  it('a task keeps a note added with "Add note"', async () => {
    await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: 'Tasks' }).click();
    await page.getByRole('button', { name: 'Write the plan', exact: true }).first().click();
    await addAndType('Task notes', 'Add note', 'First step');
    // Leaving the editor saves.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await eventually(() => storedText(taskId, 'task')).toBe('First step');
    await page.screenshot({ path: `${SHOTS}/task.png` });

    await page.goto(server.url);
    await expect
      .poll(() => page.getByRole('region', { name: 'Task notes' }).locator('.ProseMirror').allInnerTexts(), { timeout: 10_000 })
      .toEqual(['First step']);
  });
});
