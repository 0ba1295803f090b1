// The page's load as a player on a phone meets it: node bench/page_load.mjs [PAGE_DIR] [LOADS]
// (build-web/page and 10 by default). The page is served by web/serve.mjs on 127.0.0.1 and
// loaded in headless Chromium:
// - LOADS cold loads (each in a fresh context, whose cache is empty) with no throttling and
//   LOADS on a slow mobile link (400 ms of latency, 1.6 Mbit/s down, 750 kbit/s up, through
//   the DevTools protocol's Network.emulateNetworkConditions): the page's first frame (its
//   'zorbel-first-frame' mark) divided by the browser's first contentful paint of the same
//   load, the floor that the HTML and the style sheet set; median and max;
// - what a cold load costs, counted by the server: requests and bytes (bodies and headers)
//   of the page and the files it loads itself for its first frame, and in all once the
//   service worker has stored the build; then a load from the service worker in the same
//   context;
// - on a phone held upright (390 x 844, 3 device pixels per CSS pixel, touch): the
//   playfield's width in CSS pixels and its ratio to the largest that fits the screen.
import { spawn } from 'node:child_process';
import { loadavg } from 'node:os';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { firstFrame, launchChromium, percentile } from './page_browser.mjs';

const [pageDir = 'build-web/page', loadsText = '10'] = process.argv.slice(2);
const loads = Number(loadsText);
const aimRatio = 1.15;
if (!Number.isInteger(loads) || loads < 1) {
  console.error('usage: node bench/page_load.mjs [PAGE_DIR] [LOADS]');
  process.exit(2);
}
const SlowLink = { offline: false, latency: 400, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };

const server = spawn(process.execPath, [fileURLToPath(new URL('../web/serve.mjs', import.meta.url)), pageDir, '0', '--log'],
  { stdio: ['ignore', 'pipe', 'pipe'] });
const url = await new Promise((resolve, reject) => {
  createInterface({ input: server.stdout }).once('line', line => resolve(/http:\/\/127\.0\.0\.1:\d+\//.exec(line)[0]));
  server.once('exit', () => reject(new Error('page_load: the server did not start')));
});
// The server's log: one line per response, "status path body-bytes header-bytes" (its other
// lines, "serve: ..." of a request that failed, are not responses).
let served = [];
createInterface({ input: server.stderr }).on('line', line => {
  if (!/^\d{3} /.test(line))
    return;
  const [status, path, body, header] = line.split(' ');
  served.push({ status: Number(status), path, bytes: Number(body) + Number(header) });
});
const takeServed = () => served.splice(0);
const total = list => ({ requests: list.length, bytes: list.reduce((sum, entry) => sum + entry.bytes, 0) });

function workerStored(page) {
  return page.waitForFunction(async () => {
    if (!navigator.serviceWorker.controller)
      return false;
    const names = await caches.keys();
    return names.length === 1 && (await (await caches.open(names[0])).keys()).length > 0;
  }, null, { timeout: 60000, polling: 100 });
}

function hasWorker(page) {
  return page.evaluate(() => new Promise(resolve => setTimeout(async () => {
    resolve(Boolean(await navigator.serviceWorker.getRegistration()));
  }, 2000)));
}

// Settles the server's log: waits until no response has come for a while.
async function quiet() {
  let count = -1;
  while (count !== served.length) {
    count = served.length;
    await new Promise(resolve => setTimeout(resolve, 300));
  }
}

const browser = await launchChromium();
const results = { fast: [], slow: [] };
let cold = null, coldFrame = null, fromWorker = null, phone = null;
const errors = [];
try {
  for (const [profile, link] of [['fast', null], ['slow', SlowLink]]) {
    for (let load = 0; load < loads; ++load) {
      const context = await browser.newContext();
      const page = await context.newPage();
      page.on('pageerror', error => errors.push(error.message));
      if (link) {
        const cdp = await context.newCDPSession(page);
        await cdp.send('Network.enable');
        await cdp.send('Network.emulateNetworkConditions', link);
      }
      takeServed();
      await page.goto(url);
      const times = await firstFrame(page);
      results[profile].push(times);
      // A page without a service worker (an older build, for comparison) is counted
      // without one.
      if (profile === 'fast' && load === 0 && !(await hasWorker(page))) {
        cold = coldFrame = total(takeServed());
        await page.reload();
        await firstFrame(page);
        await quiet();
        fromWorker = { ...total(takeServed()), none: true };
      } else if (profile === 'fast' && load === 0) {
        // What the first frame needed: the page and the files it loaded itself.
        const own = new Set(await page.evaluate(() => ['/', ...performance.getEntriesByType('resource')
          .map(entry => new URL(entry.name).pathname)]));
        await workerStored(page);
        await quiet();
        const all = takeServed();
        cold = total(all);
        coldFrame = total(all.filter(entry => own.delete(entry.path)));
        await page.reload();
        await firstFrame(page);
        await quiet();
        fromWorker = total(takeServed());
      }
      await context.close();
    }
  }
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await page.goto(url);
  await firstFrame(page);
  phone = await page.evaluate(() => {
    // In the screen's CSS pixels: a page whose viewport is not the device's width (an older
    // build's width=540) is zoomed by the browser, by the visual viewport's scale.
    const zoom = visualViewport.scale;
    const field = document.getElementById('playfield').getBoundingClientRect();
    // The largest that fits: the window (the playfield and 2 CSS pixels of frame across)
    // as wide as the screen, or as high, whichever comes first.
    const scale = Math.min(visualViewport.width * zoom / 502, visualViewport.height * zoom / 402);
    return { width: field.width * zoom, largest: 500 * scale };
  });
  await context.close();
} finally {
  await browser.close();
  server.kill();
}

if (errors.length) {
  console.error(`page_load: the page failed: ${errors.join('; ')}`);
  process.exit(1);
}
const summary = runs => {
  const ratios = runs.map(run => run.frame / run.paint);
  const ms = key => percentile(runs.map(run => run[key]), 50).toFixed(0);
  return `median ${percentile(ratios, 50).toFixed(2)}, max ${percentile(ratios, 100).toFixed(2)} `
    + `(medians: first frame ${ms('frame')} ms, first contentful paint ${ms('paint')} ms)`;
};
const kb = bytes => `${(bytes / 1000).toFixed(1)} KB`;
console.log(`page load, ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, Chromium ${browser.version()}, `
  + `load ${loadavg().map(v => v.toFixed(2)).join(' ')}, ${loads} cold loads each`);
for (const [profile, name] of [['fast', 'no throttling'], ['slow', 'slow link (400 ms, 1.6 Mbit/s)']]) {
  const median = percentile(results[profile].map(run => run.frame / run.paint), 50);
  console.log(`first frame / first contentful paint, ${name}: ${summary(results[profile])}; `
    + `aim median <= ${aimRatio}: ${median <= aimRatio ? 'met' : 'NOT met'}`);
}
console.log(`cold load: ${coldFrame.requests} requests, ${kb(coldFrame.bytes)} to the first frame; `
  + `${cold.requests} requests, ${kb(cold.bytes)} in all, the service worker's storing included`);
console.log(`${fromWorker.none ? 'reload (no service worker)' : 'load from the service worker'}: `
  + `${fromWorker.requests} requests, ${kb(fromWorker.bytes)}`);
console.log(`phone upright (390 x 844): playfield ${phone.width.toFixed(1)} CSS pixels wide, `
  + `${(phone.width / phone.largest).toFixed(4)} of the largest that fits (${phone.largest.toFixed(1)})`);
