// Chips in a wiki page against the real back end in browser mode: a mention of a task deleted
// after it was mentioned, a Jira link preview answered by a loopback stand-in for the Atlassian
// site (first without credentials, then retried), and a deadline chip's References.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchBrowser, type RunningBrowser } from './browser';
import { callApi } from './callApi';
import { startDevServer, type RunningServer } from './devserver';

let server: RunningServer;
let browser: RunningBrowser;
let page: Page;
let atlassian: Server;
const jiraRequests: { path: string; auth: string }[] = [];
const SHOTS = '/tmp/jviews';
const JIRA_URL = 'https://acme.atlassian.net/browse/OPS-7';

const call = (object: string, method: string, args: unknown[] = []) => callApi(server, object, method, args);
const shot = (name: string) => page.screenshot({ path: `${SHOTS}-${name}.png` });

let projectId = '';
let pageId = '';
let keptTaskId = '';
let goneTaskId = '';
let deadlineId = '';
let meetingId = '';

// The Jira issue endpoint, slow enough that the loading state is visible.
function startAtlassianFake(): Promise<number> {
  atlassian = createServer((req: IncomingMessage, res) => {
    jiraRequests.push({ path: req.url ?? '', auth: String(req.headers.authorization ?? '') });
    setTimeout(() => {
      if (!req.url?.startsWith('/rest/api/3/issue/OPS-7?')) {
        res.writeHead(404, { 'Content-Type': 'application/json' }).end('{}');
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(
        JSON.stringify({
          key: 'OPS-7',
          fields: {
            summary: 'Pump fails at night',
            status: { name: 'In Progress' },
            issuetype: { name: 'Bug' },
            project: { key: 'OPS' },
          },
        }),
      );
    }, 1500);
  });
  return new Promise((resolve) =>
    atlassian.listen(0, '127.0.0.1', () => resolve((atlassian.address() as AddressInfo).port)),
  );
}

function localDay(offset: number): string {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

const text = (t: string) => ({ type: 'urn:lh:node:rtt:text', text: t });

// A wiki page whose one content group holds the chips, stored the way the editor stores them.
async function seed(): Promise<void> {
  projectId = ((await call('ProjectAPI', 'Create', ['Chips'])) as { id: string }).id;
  pageId = ((await call('WikiAPI', 'Create', [projectId, '', 'Chip page'])) as { id: string }).id;
  keptTaskId = ((await call('TaskAPI', 'Create', [[projectId], 'Draft', false])) as { id: string }).id;
  goneTaskId = ((await call('TaskAPI', 'Create', [[projectId], 'Order spare parts', false])) as { id: string }).id;
  deadlineId = ((await call('DeadlineAPI', 'Create', [projectId, 'Audit', localDay(2), ''])) as { id: string }).id;
  meetingId = ((await call('MeetingAPI', 'Create', [projectId, 'Weekly sync', localDay(0)])) as { id: string }).id;
  const actor = (await call('ActorAPI', 'Create', [projectId, 'Grace', 'Hopper'])) as { id: string };
  const topic = (await call('TopicAPI', 'Create', [projectId, 'Pump budget', ''])) as { id: string };
  const reminder = (await call('ReminderAPI', 'Create', [projectId, '', '', '', 'Call the vendor', `${localDay(1)}T09:30:00Z`])) as {
    id: string;
  };
  // A small drawing and a text file.
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="90"><rect width="240" height="90" rx="8" fill="#4f46e5"/><rect x="20" y="50" width="30" height="30" fill="#fbbf24"/><rect x="70" y="30" width="30" height="50" fill="#fbbf24"/><rect x="120" y="15" width="30" height="65" fill="#fbbf24"/></svg>';
  const image = (await call('AttachmentAPI', 'Upload', [projectId, 'chart.svg', 'image/svg+xml', Buffer.from(svg).toString('base64')])) as {
    id: string;
  };
  const file = (await call('AttachmentAPI', 'Upload', [projectId, 'pump notes.txt', 'text/plain', Buffer.from('notes').toString('base64')])) as {
    id: string;
  };
  await call('NodeAPI', 'EnsureContext', [pageId, 'wiki', projectId]);
  const block = (await call('NodeAPI', 'Create', [
    { type: 'urn:lh:node:wiki-block', parentId: '', contextId: pageId, contextType: 'wiki', content: null, position: -1 },
  ])) as { id: string };
  const nodes = [
    {
      type: 'urn:lh:node:rtt:paragraph',
      children: [
        text('Tasks: '),
        { type: 'urn:lh:node:rtt:task-mention', attrs: { id: keptTaskId, title: 'Draft' } },
        text(' and '),
        { type: 'urn:lh:node:rtt:task-mention', attrs: { id: goneTaskId, title: 'Order spare parts' } },
      ],
    },
    {
      type: 'urn:lh:node:rtt:paragraph',
      children: [
        text('Due: '),
        { type: 'urn:lh:node:rtt:deadline-mention', attrs: { id: deadlineId, name: 'Audit', date: localDay(2) } },
      ],
    },
    {
      type: 'urn:lh:node:rtt:paragraph',
      children: [
        text('Issue: '),
        {
          type: 'urn:lh:node:rtt:link-preview',
          attrs: { url: JIRA_URL, previewType: '', title: '', subtitle: '', status: '', issueType: '', loaded: false, error: '' },
        },
        text(' see '),
        { type: 'urn:lh:node:rtt:link-chip', attrs: { url: 'https://www.example.com/guides/pumps' } },
      ],
    },
    {
      type: 'urn:lh:node:rtt:paragraph',
      children: [
        { type: 'urn:lh:node:rtt:meeting-mention', attrs: { id: meetingId, title: 'Weekly sync' } },
        { type: 'urn:lh:node:rtt:actor-mention', attrs: { id: actor.id, name: 'Grace', lastName: 'Hopper' } },
        { type: 'urn:lh:node:rtt:topic-mention', attrs: { id: topic.id, name: 'Pump budget' } },
        { type: 'urn:lh:node:rtt:wiki-mention', attrs: { id: pageId, title: 'Chip page' } },
        {
          type: 'urn:lh:node:rtt:reminder-mention',
          attrs: { id: reminder.id, message: 'Call the vendor', triggerAt: `${localDay(1)}T09:30:00Z`, dismissed: false },
        },
      ],
    },
    {
      type: 'urn:lh:node:rtt:paragraph',
      children: [
        text('Files: '),
        { type: 'urn:lh:node:rtt:attachment-embed', attrs: { attachmentId: file.id, projectId, filename: 'pump notes.txt', mimeType: 'text/plain' } },
        text(' '),
        { type: 'urn:lh:node:rtt:attachment-embed', attrs: { attachmentId: image.id, projectId, filename: 'chart.svg', mimeType: 'image/svg+xml' } },
      ],
    },
    {
      type: 'urn:lh:node:rtt:paragraph',
      children: [
        {
          type: 'urn:lh:node:rtt:slack-message',
          attrs: {
            url: 'https://acme.slack.com/archives/C1/p1',
            author: 'Linus',
            authorAvatar: '',
            text: '<b>not bold</b> pump is back',
            channel: 'ops',
            timestamp: '',
            isReply: false,
          },
        },
      ],
    },
  ];
  await call('NodeAPI', 'Create', [
    {
      type: 'urn:lh:node:wiki-content-group',
      parentId: block.id,
      contextId: pageId,
      contextType: 'wiki',
      content: { nodes },
      position: 0,
    },
  ]);
  // Renamed and deleted after they were mentioned.
  await call('TaskAPI', 'UpdateTitle', [keptTaskId, 'Draft the pump report']);
  await call('TaskAPI', 'Delete', [goneTaskId]);
}

async function openChipPage(): Promise<void> {
  await page.goto(server.url);
  await page.getByRole('tab', { name: /Chips/ }).click();
  await page.getByRole('navigation', { name: 'Project sections' }).getByRole('button', { name: /Wiki/ }).click();
  await page.getByText('Chip page').first().click();
  await page.locator('.ProseMirror').first().waitFor({ timeout: 20_000 });
}

const chip = (kind: string): Locator => page.locator(`[data-mention="${kind}"]`);

beforeAll(async () => {
  const port = await startAtlassianFake();
  process.env.LARKHAVEN_ATLASSIAN_ORIGIN = `http://127.0.0.1:${port}`;
  server = await startDevServer();
  browser = await launchBrowser();
  page = browser.page;
  await seed();
  await openChipPage();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
  await new Promise((r) => atlassian?.close(r));
});

describe('chips in a wiki page', () => {
  it('draws a deleted task faded with its stored title and says so when clicked', async () => {
    const kept = chip('task').first();
    const gone = chip('task').nth(1);
    await expect.poll(() => gone.getAttribute('data-state'), { timeout: 10_000 }).toBe('missing');
    expect(await kept.textContent()).toBe('☐Draft the pump report');
    expect(await gone.textContent()).toBe('☐Order spare parts');
    expect(await gone.getAttribute('title')).toBe('Order spare parts (deleted)');
    expect(Number(await gone.evaluate((el) => getComputedStyle(el).opacity))).toBeLessThan(1);

    await gone.click();
    const note = page.getByRole('status').filter({ hasText: 'This task no longer exists' });
    await note.waitFor();
    await shot('deleted-task');
    await note.waitFor({ state: 'detached', timeout: 4000 });
  });

  it('shows a Jira preview error without credentials, then the card after Retry', async () => {
    const preview = page.locator('[data-link-preview]');
    // Stored error: the address with the message as tooltip.
    await expect.poll(() => preview.getAttribute('data-link-preview'), { timeout: 10_000 }).toBe('error');
    expect(await preview.getAttribute('title')).toBe(
      'Jira credentials not configured — add your email and Jira API token in Settings',
    );
    await shot('preview-error');

    await call('SettingsAPI', 'SaveAtlassianConfig', ['me@example.com', 'jira-secret', 'conf-secret']);
    await preview.getByRole('button', { name: 'Retry' }).click();
    await page.getByText('Loading preview…').waitFor({ timeout: 1000 });
    await shot('preview-loading');
    await page.getByText('OPS-7: Pump fails at night').waitFor({ timeout: 10_000 });
    expect(await preview.textContent()).toContain('· OPS');
    expect(await preview.textContent()).toContain('In Progress');
    await shot('preview-card');
    expect(jiraRequests).toHaveLength(1);
    expect(jiraRequests[0]!.path).toBe('/rest/api/3/issue/OPS-7?fields=summary,status,issuetype,project');
    expect(jiraRequests[0]!.auth).toBe(`Basic ${Buffer.from('me@example.com:jira-secret').toString('base64')}`);

    // The answer was stored with the element: after a reload the card is drawn without a request.
    await page.locator('.ProseMirror').first().click();
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    await expect
      .poll(async () => JSON.stringify(await call('NodeAPI', 'GetTree', [pageId, 'wiki'])), { timeout: 10_000 })
      .toContain('Pump fails at night');
    await openChipPage();
    await page.getByText('OPS-7: Pump fails at night').waitFor({ timeout: 10_000 });
    expect(jiraRequests).toHaveLength(1);
  });

  it('shows a link chip as host and path', async () => {
    expect(await page.locator('[data-link-chip]').textContent()).toBe('🔗example.com/guides/pumps');
  });

  it('draws the other chips, embeds and the Slack card; a meeting chip opens the meeting', async () => {
    for (const kind of ['meeting', 'actor', 'topic', 'wiki', 'reminder']) {
      await expect.poll(() => chip(kind).getAttribute('data-state'), { timeout: 10_000 }).toBe('found');
    }
    expect(await chip('actor').textContent()).toBe('👤Grace Hopper');
    expect(await chip('reminder').textContent()).toMatch(/^🔔Call the vendor · \d{1,2} \w{3} \d{2}:\d{2}$/);
    const img = page.getByRole('img', { name: 'chart.svg' });
    await img.waitFor({ timeout: 10_000 });
    expect(await img.getAttribute('src')).toMatch(/^data:image\/svg\+xml;base64,/);
    const pill = page.locator('[data-attachment="file"]');
    expect(await pill.textContent()).toBe('📎pump notes.txt');
    // Browser mode: the path is shown instead of being opened.
    await expect.poll(() => pill.getAttribute('title'), { timeout: 10_000 }).toMatch(/^pump notes\.txt · text\/plain\n\/.+/);
    expect(await page.locator('[data-slack-message]').textContent()).toContain('<b>not bold</b> pump is back');
    await shot('all-chips');

    await chip('meeting').click();
    await expect
      .poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('lh-navigation') ?? '{}') as Record<string, unknown>))
      .toMatchObject({ selectedSection: 'meetings', selectedPageId: meetingId });
    await shot('meeting-opened');
    await openChipPage();
  });

  it('shows the deadline’s days left and opens its References', async () => {
    const deadline = chip('deadline');
    await expect.poll(() => deadline.getAttribute('data-state'), { timeout: 10_000 }).toBe('found');
    expect(await deadline.textContent()).toMatch(/^📅Audit · \d{1,2} \w{3} · 2d left$/);
    expect(await deadline.getAttribute('data-urgency')).toBe('soon');
    await deadline.click();
    const panel = page.getByRole('dialog', { name: 'References' });
    const entry = panel.getByRole('button', { name: /Chip page/ });
    await entry.waitFor({ timeout: 10_000 });
    await shot('references');
    await entry.click();
    await panel.waitFor({ state: 'detached' });
    expect(browser.pageErrors).toEqual([]);
  });
});
