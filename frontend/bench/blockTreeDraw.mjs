// Time to draw a wiki page of 300 blocks (each a block with a content group holding a sentence)
// in Debian's Chromium against browser mode: from the click on the page in the panel until the
// 300th block's editor is in the document, and until the frame after it has been painted.
//
//   LH_DEVSERVER=$PWD/../build/larkhaven-devserver node bench/blockTreeDraw.mjs [runs]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { chromium } from 'playwright-core';

const BLOCKS = 300;
const runs = Number(process.argv[2] ?? 5);
const program = process.env.LH_DEVSERVER;
if (!program) throw new Error('LH_DEVSERVER must name the built larkhaven-devserver');

const home = mkdtempSync(join(tmpdir(), 'lh-bench-'));
const child = spawn(program, ['--port', '0'], {
  env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data') },
});
let output = '';
child.stdout.on('data', (c) => (output += c));
const url = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error(output)), 30_000);
  child.stdout.on('data', () => {
    const m = /serving at (http\S+)/.exec(output);
    if (m) {
      clearTimeout(timer);
      resolve(m[1]);
    }
  });
});
const token = new URL(url).searchParams.get('token');
async function call(object, method, args) {
  const res = await fetch(new URL('/api/call', url), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ object, method, args }),
  });
  const body = await res.json();
  if (body.error !== undefined) throw new Error(body.error);
  return body.result;
}

const project = await call('ProjectAPI', 'Create', ['Bench']);
const wiki = await call('WikiAPI', 'Create', [project.id, '', 'Long page']);
await call('WikiAPI', 'Create', [project.id, '', 'Other page']);
for (let i = 0; i < BLOCKS; i++) {
  const block = await call('NodeAPI', 'Create', [{ type: 'urn:lh:node:wiki-block', contextId: wiki.id, contextType: 'wiki', position: -1 }]);
  const text = `Block ${i}: the quick brown fox jumps over the lazy dog, again and again.`;
  await call('NodeAPI', 'Create', [
    {
      type: 'urn:lh:node:wiki-content-group',
      parentId: block.id,
      contextId: wiki.id,
      contextType: 'wiki',
      position: 0,
      content: { nodes: [{ type: 'urn:lh:node:rtt:paragraph', children: [{ type: 'urn:lh:node:rtt:text', text }] }] },
    },
  ]);
}

const profile = mkdtempSync(join(tmpdir(), 'lh-bench-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1280, height: 800 },
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});
const page = context.pages()[0] ?? (await context.newPage());
await page.goto(url);
await page.getByRole('tab', { name: /Bench/ }).click();
await page.getByRole('navigation', { name: 'Project sections' }).getByRole('button', { name: /Wiki/ }).click();
const panel = page.getByRole('complementary', { name: 'Wiki pages' });

const results = [];
for (let run = 0; run < runs; run++) {
  await panel.getByText('Other page', { exact: true }).click();
  await page.getByRole('heading', { name: 'Other page' }).waitFor();
  // Each run reads the tree again, as a first visit does.
  await page.evaluate((n) => {
    window.__drawn = new Promise((resolve) => {
      const start = performance.now();
      const observer = new MutationObserver(() => {
        if (document.querySelectorAll('[data-testid="block"] [data-testid="content-group"]').length < n) return;
        observer.disconnect();
        const inDom = performance.now() - start;
        requestAnimationFrame(() => setTimeout(() => resolve({ inDom, painted: performance.now() - start })));
      });
      observer.observe(document.body, { childList: true, subtree: true });
      window.__start = start;
    });
  }, BLOCKS);
  await panel.getByText('Long page', { exact: true }).click();
  results.push(await page.evaluate(() => window.__drawn));
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(JSON.stringify(results.map((r) => ({ inDom: Math.round(r.inDom), painted: Math.round(r.painted) }))));
console.log(`${BLOCKS} blocks: median ${Math.round(median(results.map((r) => r.inDom)))} ms in the document, ${Math.round(median(results.map((r) => r.painted)))} ms painted (click to paint, ${runs} runs)`);

await context.close();
rmSync(profile, { recursive: true, force: true });
child.kill('SIGTERM');
await new Promise((r) => child.on('exit', r));
rmSync(home, { recursive: true, force: true });
