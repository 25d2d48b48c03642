// The rich-text editor alone in Chromium (a production build of e2e/editor-harness): pasted
// addresses become chips and previews, and the timings of a large document (printed, never
// asserted: speed belongs to benchmarks, not to pass/fail).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Page } from 'playwright-core';
import { build, preview, type PreviewServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import type { RttElement } from '../src/editor/schema';
import { launchBrowser, type RunningBrowser } from './browser';

const HARNESS = join(dirname(fileURLToPath(import.meta.url)), 'editor-harness');
const SHOTS = '/tmp/jcore-shots';

let outDir = '';
let server: PreviewServer;
let base = '';
let browser: RunningBrowser;
let page: Page;

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'lh-editor-harness-'));
  const config = {
    root: HARNESS,
    configFile: false as const,
    logLevel: 'warn' as const,
    plugins: [react(), tailwindcss()],
    build: { outDir, emptyOutDir: true },
  };
  // Vitest runs with NODE_ENV "test", which would give the development build of React.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build(config);
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
  server = await preview({ ...config, preview: { host: '127.0.0.1', port: 0, strictPort: false } });
  base = server.resolvedUrls?.local[0] ?? '';
  if (!base) throw new Error('the harness server printed no address');
  browser = await launchBrowser();
  page = browser.page;
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(base).origin });
}, 180_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

const saves = () => page.evaluate(() => window.__harness.saves) as Promise<RttElement[][]>;

// Puts text on the system clipboard and pastes it with the keyboard, as a user would.
async function pasteText(text: string) {
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await page.keyboard.press('Control+V');
}

describe('editor in Chromium', () => {
  it('turns pasted addresses into a link chip and a Jira preview, saved as their elements', async () => {
    await page.goto(base);
    const editor = page.locator('.ProseMirror');
    await editor.click();
    await page.keyboard.type('See ');
    await pasteText('https://www.example.org/guide/start');
    await page.keyboard.type(' and ');
    await pasteText('https://acme.atlassian.net/browse/OPS-42');
    await page.keyboard.type(' done');
    await page.screenshot({ path: `${SHOTS}/paste.png` });
    await page.getByRole('button', { name: 'Elsewhere' }).click();

    await expect.poll(async () => (await saves()).length).toBeGreaterThan(0);
    const last = (await saves()).at(-1) ?? [];
    const R = (s: string) => `urn:lh:node:rtt:${s}`;
    expect(last).toEqual([
      {
        type: R('paragraph'),
        attrs: { textAlign: null },
        children: [
          { type: R('text'), text: 'See ' },
          { type: R('link-chip'), attrs: { url: 'https://www.example.org/guide/start' } },
          { type: R('text'), text: ' and ' },
          {
            type: R('link-preview'),
            attrs: expect.objectContaining({
              url: 'https://acme.atlassian.net/browse/OPS-42',
              previewType: 'jira',
              loaded: false,
            }),
          },
          { type: R('text'), text: ' done' },
        ],
      },
    ]);
    expect(browser.pageErrors).toEqual([]);
  });

  it('takes the formatting, alignment and add-block keys', async () => {
    const R = (s: string) => `urn:lh:node:rtt:${s}`;
    // Inside a block tree: Shift+Enter and Ctrl+Enter add a block and insert nothing.
    await page.goto(`${base}?actions=1`);
    await page.locator('.ProseMirror').click();
    await page.keyboard.type('plain ');
    await page.keyboard.press('Control+B');
    await page.keyboard.type('bold');
    await page.keyboard.press('Control+B');
    await page.keyboard.press('Control+Shift+E');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.press('Control+Enter');
    expect(await page.evaluate(() => window.__harness.addedBlocks)).toBe(2);
    await page.keyboard.press('Control+Shift+R');
    await page.getByRole('button', { name: 'Elsewhere' }).click();
    await expect.poll(async () => (await saves()).length).toBeGreaterThan(0);
    expect((await saves()).at(-1)).toEqual([
      {
        type: R('paragraph'),
        attrs: { textAlign: 'right' },
        children: [
          { type: R('text'), text: 'plain ' },
          { type: R('text'), text: 'bold', marks: [{ type: 'bold' }] },
        ],
      },
    ]);

    // On its own, Shift+Enter is a line break.
    await page.goto(base);
    await page.locator('.ProseMirror').click();
    await page.keyboard.type('a');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('b');
    await page.getByRole('button', { name: 'Elsewhere' }).click();
    await expect.poll(async () => (await saves()).length).toBeGreaterThan(0);
    expect((await saves()).at(-1)?.[0]?.children?.map((c) => c.type)).toEqual([R('text'), R('hard-break'), R('text')]);
    expect(browser.pageErrors).toEqual([]);
  });

  it('draws every kind of block on the dark surface', async () => {
    await page.goto(`${base}?doc=sample`);
    await page.locator('.ProseMirror h1').waitFor();
    // A chip selected with the keyboard shows its ring.
    await page.locator('.ProseMirror p', { hasText: 'Ask' }).click({ position: { x: 2, y: 5 } });
    await page.keyboard.press('Home');
    for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
    await page.screenshot({ path: `${SHOTS}/sample.png` });
    expect(await page.locator('.ProseMirror .ProseMirror-selectednode').count()).toBe(1);

    // Copied and pasted inside the editor, the chip keeps its attributes.
    await page.keyboard.press('Control+C');
    await page.keyboard.press('End');
    await page.keyboard.press('Control+V');
    await page.getByRole('button', { name: 'Elsewhere' }).click();
    await expect.poll(async () => (await saves()).length).toBeGreaterThan(0);
    const owners = (await saves()).at(-1)?.[3]?.children ?? [];
    const actor = { type: 'urn:lh:node:rtt:actor-mention', attrs: { id: 'a1', name: 'Ada', lastName: 'Lovelace' } };
    expect(owners.filter((c) => c.type === actor.type)).toEqual([actor, actor]);
    expect(owners.at(-1)).toEqual(actor);
    expect(browser.pageErrors).toEqual([]);
  });

  it('opens 2,000 paragraphs with 200 chips and types into them (timings printed)', async () => {
    // Five loads: the machine is shared, one figure alone says little.
    const opens: number[] = [];
    for (let i = 0; i < 5; i++) {
      await page.goto(`${base}?doc=big`);
      await page.waitForFunction(() => window.__harness.firstPaint !== undefined, null, { timeout: 30_000 });
      opens.push(await page.evaluate(() => window.__harness.firstPaint! - window.__harness.renderStart));
    }
    opens.sort((a, b) => a - b);
    expect(await page.locator('.ProseMirror > p').count()).toBe(2000);

    // Cursor at the end of paragraph 1,000, then 60 key presses, each timed from the key event
    // to the frame painted after it.
    await page.locator('.ProseMirror > p').nth(999).click();
    await page.keyboard.press('End');
    await page.evaluate(() => {
      const w = window as unknown as { __keyTimes: number[] };
      w.__keyTimes = [];
      document.addEventListener(
        'keydown',
        (event) => {
          const start = event.timeStamp;
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => w.__keyTimes.push(performance.now() - start);
            channel.port2.postMessage(null);
          });
        },
        true,
      );
    });
    const typed = 'typing without visible lag in a long document, 60 keys!!'.padEnd(60, '.');
    for (const key of typed) {
      await page.keyboard.type(key);
      await page.waitForTimeout(30);
    }
    await page.waitForTimeout(200);
    const inOrder = await page.evaluate(() => (window as unknown as { __keyTimes: number[] }).__keyTimes);
    const times = [...inOrder].sort((a, b) => a - b);
    expect(await page.locator('.ProseMirror > p').nth(999).textContent()).toContain(typed);
    await page.screenshot({ path: `${SHOTS}/big.png` });

    const pct = (p: number) => times[Math.min(times.length - 1, Math.floor(p * times.length))]!.toFixed(1);
    console.log(
      `[editor timing] open 2000 paragraphs + 200 chips, 5 loads: median ${opens[2]!.toFixed(0)} ms ` +
        `(${opens.map((o) => o.toFixed(0)).join(', ')}); ` +
        `keystroke to paint over ${times.length} keys: median ${pct(0.5)} ms, p95 ${pct(0.95)} ms, ` +
        `max ${pct(1)} ms (key ${inOrder.indexOf(times.at(-1)!) + 1}); first key ${inOrder[0]!.toFixed(1)} ms`,
      process.env.LH_TIMING_ALL ? inOrder.map((t) => t.toFixed(0)).join(" ") : "",
    );
    expect(browser.pageErrors).toEqual([]);
  });
});
