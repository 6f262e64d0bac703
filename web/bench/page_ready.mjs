// How soon the page is ready in Debian's headless Chromium, beside a blank
// page served the same way: each is opened seven times, each time in a
// fresh browser context (nothing cached), alternately; the medians count.
//
//   node web/bench/page_ready.mjs [PAGE_FOLDER]     (default build/web)
//
// blank   the blank page's load event
// prompt  the demo's name prompt, with the listing above it, on the page
// each from the start of the navigation as the page counts it, and from the
// call that opens the page to the answer as the driving script counts it;
// then when the module and the objects were asked for and had arrived.
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const repository = new URL('../../', import.meta.url).pathname;
const folder = resolve(process.argv[2] ?? join(repository, 'build/web'));
const { chromium } = createRequire(join(repository, 'web/package.json'))('playwright-core');
const { serve } = await import(join(repository, 'web/serve.mjs'));
const kRuns = 7;

const blankFolder = mkdtempSync(join(tmpdir(), 'lumitrax-blank-'));
writeFileSync(join(blankFolder, 'index.html'), '<!doctype html>\n<title>blank</title>\n');
const [pageServer, blankServer] = await Promise.all([serve(folder, 0), serve(blankFolder, 0)]);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--headless=new', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
});

// What `ready` returns in the page, and the time from asking for the page
// to its answer, as the script driving the browser sees it.
async function open(server, ready) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const page = await context.newPage();
  const start = performance.now();
  await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: 'commit' });
  const result = await page.evaluate(ready);
  const wall = performance.now() - start;
  await context.close();
  return { ...result, wall };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const blank = [];
const prompt = [];
const blankWall = [];
const promptWall = [];
const requests = new Map();
for (let run = 0; run < kRuns; ++run) {
  const blankRun = await open(blankServer, async () => {
    await new Promise((done) => (document.readyState === 'complete' ? done() : addEventListener('load', done)));
    return { at: performance.getEntriesByType('navigation')[0].loadEventStart };
  });
  blank.push(blankRun.at);
  blankWall.push(blankRun.wall);
  const { at, resources, wall } = await open(pageServer, async () => {
    await new Promise((done) => {
      const poll = () => (window.lumitrax?.stage() === 1 ? done() : setTimeout(poll, 1));
      poll();
    });
    return {
      at: performance.getEntriesByName('lumitrax-prompt')[0]?.startTime ?? performance.now(),
      resources: performance.getEntriesByType('resource').map((entry) =>
        ({ name: new URL(entry.name).pathname, start: entry.startTime, end: entry.responseEnd })),
    };
  });
  prompt.push(at);
  promptWall.push(wall);
  for (const { name, start, end } of resources) {
    if (!requests.has(name)) requests.set(name, { start: [], end: [] });
    requests.get(name).start.push(start);
    requests.get(name).end.push(end);
  }
}
await browser.close();
await Promise.all([pageServer.stop(), blankServer.stop()]);
rmSync(blankFolder, { recursive: true, force: true });

process.stdout.write(`Chromium, medians of ${kRuns} fresh contexts, ms\n`);
process.stdout.write('                   in the page  as the driver sees it\n');
process.stdout.write(`blank page ready   ${median(blank).toFixed(0).padStart(11)}` +
  `${median(blankWall).toFixed(0).padStart(22)}\n`);
process.stdout.write(`the demo's prompt  ${median(prompt).toFixed(0).padStart(11)}` +
  `${median(promptWall).toFixed(0).padStart(22)}\n`);
process.stdout.write(`prompt after blank ${(median(prompt) - median(blank)).toFixed(0).padStart(11)}` +
  `${(median(promptWall) - median(blankWall)).toFixed(0).padStart(22)}\n`);
process.stdout.write('request                     asked  arrived\n');
for (const [name, { start, end }] of [...requests].sort((a, b) => median(a[1].start) - median(b[1].start))) {
  process.stdout.write(`${name.padEnd(26)}${median(start).toFixed(0).padStart(7)}${median(end).toFixed(0).padStart(9)}\n`);
}
