#!/usr/bin/env node
// The Tasks and Reminders screens at scale, in Chromium against browser mode: generates a data
// set with lh-datagen, starts larkhaven-devserver on it and measures, per store,
//   - open: click on the section (the start screen settled) until its first rows are drawn;
//   - launch: page load with the section restored as the last one shown until its first rows
//     are drawn (the back end warm, the page cold);
//   - scroll: frame intervals while the long list scrolls (frames over 1.5 × 16.7 ms count as
//     dropped);
//   - mark done: click on "Mark done" until the row has left its section and the frame that shows
//     it was drawn.
// Medians of --runs repetitions. Usage:
//   node bench/page_scale.mjs [--build build] [--store json|sqlite|both] [--tasks 10000]
//        [--reminders 2000] [--runs 5]
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(join(root, 'frontend', 'package.json'))('playwright-core');

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
}
const build = resolve(option('build', join(root, 'build')));
const stores = option('store', 'both') === 'both' ? ['json', 'sqlite'] : [option('store', 'json')];
const tasks = Number(option('tasks', '10000'));
const reminders = Number(option('reminders', '2000'));
const runs = Number(option('runs', '5'));

function dataVersion() {
  const text = readFileSync(join(root, 'src', 'migration', 'version.h'), 'utf8');
  return Number(/kCurrentDataVersion\s*=\s*(\d+)/.exec(text)[1]);
}

function datagenPath() {
  const found = [join(build, 'tools', 'lh-datagen'), join(build, 'bench', 'lh-datagen')].find((p) => existsSync(p));
  if (!found) throw new Error('lh-datagen is not built');
  return found;
}

async function startServer(home) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    TZ: 'UTC',
  };
  const child = spawn(join(build, 'larkhaven-devserver'), ['--port', '0'], { env });
  let out = '';
  child.stdout.on('data', (c) => (out += c));
  child.stderr.on('data', (c) => (out += c));
  const url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`no address:\n${out}`)), 60_000);
    child.stdout.on('data', () => {
      const m = /Larkhaven is serving at (\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        ok(m[1]);
      }
    });
    child.on('exit', (code) => fail(new Error(`devserver exited ${code}:\n${out}`)));
  });
  return { url, stop: () => child.kill('SIGTERM') };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s[(s.length - 1) >> 1] + s[s.length >> 1]) / 2 : NaN;
};

// Time from the click on a section button until `ready` holds in a drawn frame.
async function openSection(page, name, readySelector) {
  return page.evaluate(
    ({ name, readySelector }) =>
      new Promise((done, fail) => {
        const nav = document.querySelector('nav[aria-label="Sections"]');
        const button = [...nav.querySelectorAll('button')].find((b) => b.textContent.trim() === name);
        if (!button) return fail(new Error(`no section button ${name}`));
        const t0 = performance.now();
        button.click();
        const check = () => {
          if (document.querySelector(readySelector)) {
            requestAnimationFrame(() => done(performance.now() - t0));
          } else if (performance.now() - t0 > 30_000) fail(new Error('never drawn'));
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
    { name, readySelector },
  );
}

// Scrolls the nearest scrolling parent of `selector` by `step` pixels per frame for `ms` and
// returns the frame intervals.
async function scrollFrames(page, selector, step, ms) {
  return page.evaluate(
    ({ selector, step, ms }) =>
      new Promise((done) => {
        let el = document.querySelector(selector);
        while (el && !/(auto|scroll)/.test(getComputedStyle(el).overflowY)) el = el.parentElement;
        const scroller = el ?? document.scrollingElement;
        scroller.scrollTop = 0;
        const gaps = [];
        let last = performance.now();
        const t0 = last;
        const frame = (now) => {
          gaps.push(now - last);
          last = now;
          scroller.scrollTop += step;
          if (now - t0 < ms) requestAnimationFrame(frame);
          else done({ gaps: gaps.slice(1), end: scroller.scrollTop });
        };
        requestAnimationFrame(frame);
      }),
    { selector, step, ms },
  );
}

// Click "Mark done" on the first row of the Todo section; the time until the row has gone from
// Todo and a frame was drawn.
async function markDone(page) {
  return page.evaluate(
    () =>
      new Promise((done, fail) => {
        const todo = document.querySelector('section[aria-label="Todo"] [role="listitem"]');
        if (!todo) return fail(new Error('no Todo row'));
        const id = todo.getAttribute('data-task-id');
        const button = todo.querySelector('button[aria-label="Mark done"]');
        const t0 = performance.now();
        button.click();
        const check = () => {
          const still = document.querySelector(`section[aria-label="Todo"] [data-task-id="${id}"]`);
          if (!still) requestAnimationFrame(() => done(performance.now() - t0));
          else if (performance.now() - t0 > 10_000) fail(new Error('row never moved'));
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
  );
}

async function measure(store) {
  const home = mkdtempSync(join(tmpdir(), 'lh-pagescale-'));
  const data = join(home, store === 'sqlite' ? 'data.db' : 'data-json');
  const made = spawnSync(
    datagenPath(),
    ['--store', store, '--out', data, '--projects', '20', '--tasks', String(tasks), '--reminders',
      String(reminders), '--pending', String(Math.min(200, reminders))],
    { stdio: 'inherit' },
  );
  if (made.status !== 0) throw new Error('lh-datagen failed');
  mkdirSync(join(home, 'config', 'larkhaven'), { recursive: true });
  const settings = store === 'sqlite'
    ? { storageType: 'sqlite', sqliteFile: data, dataVersion: dataVersion() }
    : { storageType: 'json', jsonDataDir: data, dataVersion: dataVersion() };
  writeFileSync(join(home, 'config', 'larkhaven', 'settings.json'), JSON.stringify(settings));
  const server = await startServer(home);
  const profile = mkdtempSync(join(tmpdir(), 'lh-pagescale-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  // Records when the first task row is drawn after a page load.
  await page.addInitScript(() => {
    const look = () => {
      if (document.querySelector('section[aria-label="Todo"] [role="listitem"]')) window.__firstRows = performance.now();
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  const figures = { tasksLaunch: [], tasksOpen: [], tasksScrollDropped: [], tasksScrollP95: [], markDone: [],
    remindersOpen: [], remindersScrollDropped: [] };
  try {
    for (let r = 0; r < runs; r++) {
      // A fresh page each run: nothing cached in the page, the back end warm after the first.
      await page.goto(server.url);
      await page.waitForSelector('nav[aria-label="Sections"]', { timeout: 60_000 });
      await page.waitForLoadState('networkidle');
      // From the start screen, as after a launch (the last run left Tasks as the section shown).
      await page.click('nav[aria-label="Sections"] button:has-text("Overview")');
      await page.waitForSelector('[data-testid="counter-Active tasks"]');
      await page.waitForLoadState('networkidle');
      figures.tasksOpen.push(await openSection(page, 'Tasks', 'section[aria-label="Todo"] [role="listitem"]'));
      const scroll = await scrollFrames(page, 'section[aria-label="Todo"] [role="list"]', 120, 3000);
      figures.tasksScrollDropped.push(scroll.gaps.filter((g) => g > 25).length / scroll.gaps.length);
      figures.tasksScrollP95.push([...scroll.gaps].sort((a, b) => a - b)[Math.floor(scroll.gaps.length * 0.95)]);
      await scrollFrames(page, 'section[aria-label="Todo"] [role="list"]', -1e6, 50);
      figures.markDone.push(await markDone(page));
      figures.remindersOpen.push(await openSection(page, 'Reminders', '[data-testid="reminder-row"]'));
      const rs = await scrollFrames(page, '[data-testid="reminder-row"]', 120, 2000);
      figures.remindersScrollDropped.push(rs.gaps.filter((g) => g > 25).length / rs.gaps.length);
      // Back to Tasks, then a new page load that restores it.
      await openSection(page, 'Tasks', 'section[aria-label="Todo"] [role="listitem"]');
      await page.goto(server.url);
      await page.waitForFunction(() => window.__firstRows !== undefined, null, { timeout: 60_000 });
      figures.tasksLaunch.push(await page.evaluate(() => window.__firstRows));
    }
  } finally {
    await context.close();
    server.stop();
    rmSync(profile, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  }
  return figures;
}

const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
for (const store of stores) {
  const loadBefore = load();
  const f = await measure(store);
  console.log(`\n== ${store}: ${tasks} tasks, ${reminders} reminders; medians of ${runs} runs (load ${loadBefore} → ${load()})`);
  console.log(`Tasks: page load to first rows ${median(f.tasksLaunch).toFixed(0)} ms (runs ${f.tasksLaunch.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`Tasks: first rows ${median(f.tasksOpen).toFixed(0)} ms (runs ${f.tasksOpen.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`Tasks: scroll frames over 25 ms ${(100 * median(f.tasksScrollDropped)).toFixed(1)} %, p95 frame ${median(f.tasksScrollP95).toFixed(1)} ms`);
  console.log(`Tasks: mark done → repainted ${median(f.markDone).toFixed(0)} ms (runs ${f.markDone.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`Reminders: first rows ${median(f.remindersOpen).toFixed(0)} ms (runs ${f.remindersOpen.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`Reminders: scroll frames over 25 ms ${(100 * median(f.remindersScrollDropped)).toFixed(1)} %`);
}
