// The time from navigation to the page's first painted frame (its 'zorbel-first-frame'
// mark): node bench/page_first_frame.mjs [PAGE_DIR] [LOADS] (build-web/page and 20 by
// default). The page is served by web/serve.mjs on 127.0.0.1 and loaded LOADS times in
// headless Chromium, each time in a fresh browser context, whose cache is empty (cold), and
// then reloaded in that context (warm: the server answers no-cache, so the browser
// revalidates each file and keeps the compiled code it cached). Beside it, from the same
// loads, the browser's first contentful paint: the page's static content (menus, START!),
// which needs none of its script, the floor that the machine and the browser set.
import { spawn } from 'node:child_process';
import { loadavg } from 'node:os';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { firstFrame, launchChromium, percentile } from './page_browser.mjs';

const [pageDir = 'build-web/page', loadsText = '20'] = process.argv.slice(2);
const loads = Number(loadsText);
const aimMs = 200;
if (!Number.isInteger(loads) || loads < 1) {
  console.error('usage: node bench/page_first_frame.mjs [PAGE_DIR] [LOADS]');
  process.exit(2);
}

const server = spawn(process.execPath, [fileURLToPath(new URL('../web/serve.mjs', import.meta.url)), pageDir, '0'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const firstLine = await new Promise((resolve, reject) => {
  createInterface({ input: server.stdout }).once('line', resolve);
  server.once('exit', () => reject(new Error('page_first_frame: the server did not start')));
});
const url = /http:\/\/127\.0\.0\.1:\d+\//.exec(firstLine)[0];

const browser = await launchChromium();
const cold = [], warm = [], errors = [];
try {
  for (let load = 0; load < loads; ++load) {
    const context = await browser.newContext();
    const page = await context.newPage();
    page.on('pageerror', error => errors.push(error.message));
    await page.goto(url);
    cold.push(await firstFrame(page));
    await page.reload();
    warm.push(await firstFrame(page));
    await context.close();
  }
} finally {
  await browser.close();
  server.kill();
}

if (errors.length) {
  console.error(`page_first_frame: the page failed: ${errors.join('; ')}`);
  process.exit(1);
}
const load = loadavg().map(v => v.toFixed(2)).join(' ');
console.log(`page first frame, ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, `
  + `Chromium ${browser.version()}, load ${load}, ${loads} loads`);
const summary = times => [50, 90, 100].map(p => percentile(times, p).toFixed(1)).join(' / ');
for (const [name, runs] of [['cold (fresh context)', cold], ['warm (reload)', warm]]) {
  const p90 = percentile(runs.map(run => run.frame), 90);
  console.log(`${name}: first frame median / p90 / max ${summary(runs.map(run => run.frame))} ms; `
    + `first contentful paint ${summary(runs.map(run => run.paint))} ms; `
    + `aim p90 <= ${aimMs} ms: ${p90 <= aimMs ? 'met' : 'NOT met'}`);
}
