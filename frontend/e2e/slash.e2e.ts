// The "/" menu and the formatting toolbar in a wiki page against the real back end in browser
// mode: a mention of every record kind from its search, "Create new …", the reminder form,
// "File" through a queued dialog answer, "Panel" and "Code", and bold from the toolbar. What the
// page stored is read back through the API.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;
let projectId = '';
const ids: Record<string, string> = {};
const SHOTS = '/tmp/j-slash';

const call = (object: string, method: string, args: unknown[] = []) => callApi(server, object, method, args);

interface StoredNode {
  id: string;
  type: string;
  parentId?: string;
  content?: { nodes?: Rtt[]; variant?: string };
  children?: StoredNode[];
}
interface Rtt {
  type: string;
  attrs?: Record<string, unknown>;
  children?: Rtt[];
  text?: string;
  marks?: { type: string }[];
}

function flatten(nodes: StoredNode[]): StoredNode[] {
  return nodes.flatMap((n) => [n, ...flatten(n.children ?? [])]);
}
function elements(list: Rtt[]): Rtt[] {
  return list.flatMap((e) => [e, ...elements(e.children ?? [])]);
}
// Every rich-text element stored in the page's tree.
async function storedElements(pageId: string): Promise<Rtt[]> {
  const tree = ((await call('NodeAPI', 'GetTree', [pageId, 'wiki'])) ?? []) as StoredNode[];
  return flatten(tree).flatMap((n) => elements(n.content?.nodes ?? []));
}

const editor = () => page.locator('.ProseMirror').last();
const menu = () => page.getByRole('listbox', { name: 'Commands' });

// One page per test, made before the page loads its lists.
const PAGES = ['Mentions', 'Creations', 'Reminders', 'Files', 'Panels', 'Code', 'Toolbar'];
const pageIds: Record<string, string> = {};

async function openPage(title: string) {
  const id = pageIds[title]!;
  const panel = page.getByRole('complementary', { name: 'Wiki pages' });
  await panel.getByText(title, { exact: true }).click();
  await page.getByRole('button', { name: 'Add block' }).click();
  await editor().waitFor();
  await editorFocused();
  return id;
}

// The caret is back in the editor (a picker hands focus back after it closes).
async function editorFocused() {
  await expect.poll(() => editor().evaluate((el) => el === document.activeElement || el.contains(document.activeElement))).toBe(true);
}

// Leaves the editor so it saves, and waits until the stored tree holds what `check` wants.
async function saved<T>(pageId: string, read: (els: Rtt[]) => T, want: T) {
  await editor().evaluate((el) => (el as HTMLElement).blur());
  await expect.poll(async () => read(await storedElements(pageId)), { timeout: 10_000 }).toEqual(want);
}

beforeAll(async () => {
  server = await startDevServer(['--test-dialogs']);
  // Other projects' records must stay out of the searches.
  await call('SettingsAPI', 'SeedDemo');
  projectId = ((await call('ProjectAPI', 'Create', ['Atlas'])) as { id: string }).id;
  ids.meeting = ((await call('MeetingAPI', 'Create', [projectId, 'Kickoff', '2026-01-05'])) as { id: string }).id;
  ids.page = ((await call('WikiAPI', 'Create', [projectId, '', 'Glossary'])) as { id: string }).id;
  ids.topic = ((await call('TopicAPI', 'Create', [projectId, 'Fuel supply', ''])) as { id: string }).id;
  ids.actor = ((await call('ActorAPI', 'Create', [projectId, 'Ada', 'Lovelace'])) as { id: string }).id;
  ids.task = ((await call('TaskAPI', 'Create', [[projectId], 'Order fuel', false])) as { id: string }).id;
  ids.deadline = ((await call('DeadlineAPI', 'Create', [projectId, 'Launch', '2026-06-01', ''])) as { id: string }).id;
  for (const title of PAGES) {
    pageIds[title] = ((await call('WikiAPI', 'Create', [projectId, '', title])) as { id: string }).id;
  }
  browser = await launchBrowser();
  page = browser.page;
  await page.goto(server.url);
  await page.getByRole('tab', { name: /Atlas/ }).click();
  await page.getByRole('navigation', { name: 'Project sections' }).getByRole('button', { name: /Wiki/ }).click();
  await page.getByRole('complementary', { name: 'Wiki pages' }).waitFor({ timeout: 20_000 });
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('slash commands', () => {
  it('inserts a mention of each record kind from its search', async () => {
    const pageId = await openPage('Mentions');
    const cases: [string, string, string, string, string][] = [
      ['meet', 'Search meetings…', 'kick', 'urn:lh:node:rtt:meeting-mention', ids.meeting!],
      ['page', 'Search pages…', 'gloss', 'urn:lh:node:rtt:wiki-mention', ids.page!],
      ['topic', 'Search topics…', 'fuel', 'urn:lh:node:rtt:topic-mention', ids.topic!],
      ['actor', 'Search actors…', 'ada', 'urn:lh:node:rtt:actor-mention', ids.actor!],
      ['task', 'Search tasks…', 'order', 'urn:lh:node:rtt:task-mention', ids.task!],
      ['dead', 'Search deadlines…', 'laun', 'urn:lh:node:rtt:deadline-mention', ids.deadline!],
    ];
    for (const [command, placeholder, query] of cases) {
      await page.keyboard.type(`/${command}`);
      await menu().waitFor();
      if (command === 'meet') await page.screenshot({ path: `${SHOTS}-menu.png` });
      await page.keyboard.press('Enter');
      const field = page.getByPlaceholder(placeholder);
      await field.waitFor();
      // Only this project's records are offered (the demo projects have meetings and tasks too).
      const offered = page.getByRole('listbox', { name: placeholder }).getByRole('option');
      if (command === 'meet') {
        await expect.poll(() => offered.allTextContents()).toEqual(['Kickoff2026-01-05', 'Create new meeting']);
      }
      if (command === 'task') {
        await expect.poll(() => offered.allTextContents()).toEqual(['Order fuel', 'Create new task']);
      }
      await field.fill(query);
      if (command === 'actor') await page.screenshot({ path: `${SHOTS}-search.png` });
      await page.keyboard.press('Enter');
      await field.waitFor({ state: 'detached' });
      await editorFocused();
    }
    await page.screenshot({ path: `${SHOTS}-mentions.png` });
    await saved(
      pageId,
      (els) => els.filter((e) => e.type.endsWith('-mention')).map((e) => [e.type, e.attrs?.id]),
      cases.map(([, , , type, id]) => [type, id]),
    );
    const stored = await storedElements(pageId);
    expect(stored.find((e) => e.type.endsWith('actor-mention'))?.attrs).toMatchObject({ name: 'Ada', lastName: 'Lovelace' });
    expect(stored.find((e) => e.type.endsWith('deadline-mention'))?.attrs).toMatchObject({ name: 'Launch', date: '2026-06-01' });
    // The topic mention linked this page to the topic.
    const topic = (await call('TopicAPI', 'GetByID', [ids.topic])) as { links?: { resourceId: string; resourceType: string; resourceTitle: string }[] };
    expect(topic.links).toEqual([expect.objectContaining({ resourceId: pageId, resourceType: 'wiki', resourceTitle: 'Mentions' })]);
  });

  it('"Create new …" makes the record and inserts its mention; a deadline through its form', async () => {
    const pageId = await openPage('Creations');
    await page.keyboard.type('/meeting');
    await page.keyboard.press('Enter');
    await page.getByRole('option', { name: 'Create new meeting' }).click();
    await expect.poll(async () => ((await call('MeetingAPI', 'ListByProject', [projectId])) as { title: string }[]).map((m) => m.title)).toContain('New Meeting');
    // The search closes once the mention is in and the editor has the caret back; typing before
    // that (a slow machine) would go into the closing search.
    await page.getByPlaceholder('Search meetings…').waitFor({ state: 'detached' });

    await page.keyboard.type('/deadline');
    await menu().waitFor();
    await page.keyboard.press('Enter');
    await page.getByPlaceholder('Search deadlines…').waitFor();
    await page.getByRole('option', { name: 'Create new deadline' }).click();
    const dialog = page.getByRole('dialog', { name: 'New deadline' });
    await dialog.getByPlaceholder('Deadline name').fill('Beta freeze');
    await dialog.getByLabel('Date').fill('2026-09-30');
    await page.screenshot({ path: `${SHOTS}-deadline-form.png` });
    await dialog.getByRole('button', { name: 'Create' }).click();
    await dialog.waitFor({ state: 'detached' });

    const meetings = (await call('MeetingAPI', 'ListByProject', [projectId])) as { id: string; title: string; date: string }[];
    const made = meetings.find((m) => m.title === 'New Meeting')!;
    const deadlines = (await call('DeadlineAPI', 'ListByProject', [projectId])) as { id: string; name: string; date: string }[];
    const freeze = deadlines.find((d) => d.name === 'Beta freeze')!;
    expect(freeze.date.slice(0, 10)).toBe('2026-09-30');
    await saved(
      pageId,
      (els) => els.filter((e) => e.type.endsWith('-mention')).map((e) => e.attrs?.id),
      [made.id, freeze.id],
    );
  });

  it('the reminder form inserts a reminder chip for the block', async () => {
    const pageId = await openPage('Reminders');
    await page.keyboard.type('/remi');
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Set reminder' });
    await dialog.getByLabel('When').fill('2027-03-01T09:30');
    await dialog.getByPlaceholder('What to remember…').fill('Call the supplier');
    await page.screenshot({ path: `${SHOTS}-reminder-form.png` });
    await dialog.getByRole('button', { name: 'Set reminder' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => editor().textContent()).not.toContain('/remi');
    await page.screenshot({ path: `${SHOTS}-reminder-chip.png` });

    const reminders = (await call('ReminderAPI', 'ListAll')) as { id: string; message: string; nodeId?: string; contextId?: string; contextType?: string; triggerAt: string }[];
    const made = reminders.find((r) => r.message === 'Call the supplier')!;
    expect(made).toMatchObject({ contextId: pageId, contextType: 'wiki' });
    expect(Date.parse(made.triggerAt)).toBe(new Date(2027, 2, 1, 9, 30).getTime());
    const tree = ((await call('NodeAPI', 'GetTree', [pageId, 'wiki'])) ?? []) as StoredNode[];
    const group = flatten(tree).find((n) => n.type === 'urn:lh:node:wiki-content-group');
    expect(made.nodeId).toBe(group?.id);
    await saved(
      pageId,
      (els) => els.filter((e) => e.type.endsWith('reminder-mention')).map((e) => e.attrs),
      [{ id: made.id, message: 'Call the supplier', triggerAt: made.triggerAt, dismissed: false }],
    );
  });

  it('"File" uploads the chosen file and embeds it', async () => {
    const pageId = await openPage('Files');
    const file = join(server.home, 'plan.txt');
    writeFileSync(file, 'the plan');
    const token = new URL(server.url).searchParams.get('token');
    const queued = await fetch(new URL('/api/test/dialogs', server.url), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify({ answers: [file] }),
    });
    expect(queued.status).toBe(200);
    await page.keyboard.type('/file');
    await page.keyboard.press('Enter');
    await expect.poll(() => editor().textContent()).not.toContain('/file');
    await page.screenshot({ path: `${SHOTS}-file.png` });
    await saved(
      pageId,
      (els) => els.filter((e) => e.type === 'urn:lh:node:rtt:attachment-embed').map((e) => e.attrs?.filename),
      ['plan.txt'],
    );
  });

  it('"Panel" → "Warning" puts the block into an amber callout', async () => {
    const pageId = await openPage('Panels');
    await page.keyboard.type('/pan');
    await page.keyboard.press('Enter');
    await page.getByRole('listbox', { name: 'Panel' }).waitFor();
    await page.screenshot({ path: `${SHOTS}-panel-menu.png` });
    await page.keyboard.press('Enter');
    await page.locator('[data-callout="warning"]').waitFor();
    await page.screenshot({ path: `${SHOTS}-panel-warning.png` });
    await expect
      .poll(async () => {
        const tree = ((await call('NodeAPI', 'GetTree', [pageId, 'wiki'])) ?? []) as StoredNode[];
        return tree[0]?.content?.variant;
      })
      .toBe('warning');
  });

  it('"Code" turns the line into a code block; fast arrows land right; Shift+Enter in the open menu adds no block', async () => {
    const pageId = await openPage('Code');
    // Keys pressed faster than the menu redraws: ten entries (Panel too, the page is empty), so
    // ten steps down come back to the top and one up reaches "Code".
    await page.keyboard.type('/');
    await menu().waitFor();
    for (let i = 0; i < 10; i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.type('let x = 1;');
    await saved(
      pageId,
      (els) => els.filter((e) => e.type === 'urn:lh:node:rtt:code-block').map((e) => e.children?.[0]?.text),
      ['let x = 1;'],
    );
    const tree = ((await call('NodeAPI', 'GetTree', [pageId, 'wiki'])) ?? []) as StoredNode[];
    expect(tree).toHaveLength(1);
  });

  it('the toolbar shows over selected text and toggles bold', async () => {
    const pageId = await openPage('Toolbar');
    await page.keyboard.type('hello world');
    for (let i = 0; i < 5; i++) await page.keyboard.press('Shift+ArrowLeft');
    const bold = page.getByRole('toolbar', { name: 'Formatting' }).getByRole('button', { name: 'Bold (Ctrl+B)' });
    await bold.waitFor();
    expect(await bold.getAttribute('aria-pressed')).toBe('false');
    await bold.click();
    expect(await bold.getAttribute('aria-pressed')).toBe('true');
    await page.screenshot({ path: `${SHOTS}-toolbar.png` });
    await saved(
      pageId,
      (els) => els.filter((e) => e.type.endsWith(':text')).map((e) => [e.text, (e.marks ?? []).map((m) => m.type)]),
      [
        ['hello ', []],
        ['world', ['bold']],
      ],
    );
    expect(browser.pageErrors).toEqual([]);
  });
});
