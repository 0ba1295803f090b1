// The page on a phone, fast and slow: node bench/page_phone.mjs [PAGE_DIR[,NAME=DIR...]] [ROUNDS]
// (build-web/page and 3 by default; several builds of the page, each named, are played in
// turn within each round, so that each one's figures have the others' from the same run
// beside them). Debian's headless Chromium emulates a 390 by 844 phone
// at device pixel ratio 3 with touch, loading over a slow 4G link (150 ms a request,
// 1.6 Mbit/s), its CPU slowed 1x (the same run's baseline), 4x and 6x by the DevTools
// protocol. Each round at each rate loads the page cold (a fresh context), reloads it warm
// (its service worker), and plays one game of 15 s with 20 cuts by touch, traced. Prints
// one table for each build: medians over the rounds with their ranges, the release
// latencies' p95 pooled.
//
// Everything is read from outside the page's own code, so that any build of the page can
// be measured alike: a tick is a callback (a timeout's, a display frame's or a message's)
// in which the page's count of its ticks (window.zorbelTicks) moved, timed whole and,
// within it, the canvas's putImageData and its compositions (drawImage and fillText), the
// rest being the core's and the page's own script; a display
// frame's compositions are timed the same way in requestAnimationFrame's callbacks; a
// frame counts as committed once the rendering update that holds it has ended (a message
// posted from that update's animation frame arrives after it).
import { loadavg } from 'node:os';
import {
  GameMs, Phone, TickMs, TraceCategories, firstFrame, installPhoneProbe, launchChromium, percentile, playStrokes,
  pagesAndRounds, serve, tickFigures, traceFigures,
  fmt, median, spread,
} from './page_browser.mjs';

const { pages, rounds } = pagesAndRounds('page_phone.mjs');
const Rates = (process.env.ZORBEL_PHONE_RATES ?? '1,4,6').split(',').map(Number);
const SlowLink = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 };

async function playRound(browser, url, rate, traced) {
  const context = await browser.newContext(Phone);
  await context.addInitScript(installPhoneProbe);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(error.message));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', SlowLink);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  try {
    await page.goto(url);
    const cold = await firstFrame(page);
    await page.waitForFunction(() => navigator.serviceWorker?.controller || navigator.serviceWorker?.ready, null, { timeout: 60000 });
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    const warm = await firstFrame(page);
    const box = await page.locator('#playfield').boundingBox();
    const start = await page.locator('#start').boundingBox();
    if (traced)
      await browser.startTracing(page, { categories: TraceCategories });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: start.x + start.width / 2, y: start.y + start.height / 2, id: 1 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.evaluate(() => window.zorbelPhoneStarted);
    await playStrokes(cdp, box, Date.now());
    await page.evaluate(() => window.zorbelPhoneEnded);
    const traceBuffer = traced ? await browser.stopTracing() : null;
    if (traced && process.env.ZORBEL_TRACE_DIR)
      (await import('node:fs')).writeFileSync(`${process.env.ZORBEL_TRACE_DIR}/trace-${rate}x.json`, traceBuffer);
    const trace = traced ? traceFigures(traceBuffer) : null;
    const probe = await page.evaluate(() => ({ ...window.zorbelPhone, inCallback: null }));
    if (errors.length)
      throw new Error(`page_phone: the page failed: ${errors.join('; ')}`);
    // A tick is a callback in which the page's count of its ticks moved (a timeout, a
    // display frame's callback or a message's); for a page without that count, a timeout
    // that did not only ask for another.
    const ticks = [...probe.ticks, ...probe.frames, ...probe.messages].filter(entry => entry.ticked ?? (entry.due !== null && !entry.waitedOn))
      .sort((a, b) => a.at - b.at);
    const cuts = probe.releases.filter(release => release.committed && release.after !== release.before);
    return {
      ...tickFigures(probe.start, ticks),
      tick: ticks.map(tick => tick.took),
      tickPut: ticks.map(tick => tick.put),
      tickCompose: ticks.map(tick => tick.compose),
      rafCompose: probe.frames.filter(frame => frame.compose + frame.put > 0).map(frame => frame.took),
      cuts: cuts.map(release => release.committed - release.at),
      cutsSeen: cuts.length,
      resultDelay: probe.result.committed - (probe.start + (Math.floor(GameMs / TickMs) + 1) * TickMs),
      cold, warm, trace,
    };
  } finally {
    await context.close();
  }
}


for (const page of pages)
  Object.assign(page, await serve(page.dir), { results: {} });
const browser = await launchChromium();
try {
  for (let round = 0; round < rounds; ++round) {
    for (const rate of Rates) {
      for (const page of pages) {
        (page.results[rate] ??= []).push(await playRound(browser, page.url, rate, true));
        process.stderr.write(`page_phone: round ${round + 1} of ${rounds} at ${rate}x of ${page.name} done\n`);
      }
    }
  }
} finally {
  await browser.close();
  for (const page of pages)
    page.server.kill();
}

const rows = [
  ['ticks fired / grid deadlines skipped', runs => `${spread(runs.map(r => r.fired))} / ${spread(runs.map(r => r.skipped))}`],
  ['ticks late by more than a period (33 ms)', runs => spread(runs.map(r => r.late))],
  ['lag of the last tick behind start + 33 k', runs => spread(runs.map(r => r.lag), 0, ' ms')],
  ['tick callback, median / p95', runs => `${spread(runs.map(r => median(r.tick)), 1)} / ${spread(runs.map(r => percentile(r.tick, 95)), 1)} ms`],
  ['  of it putImageData / composition, median', runs => `${spread(runs.map(r => median(r.tickPut)), 2)} / ${spread(runs.map(r => median(r.tickCompose)), 2)} ms`],
  ['display frames composing, count / median', runs => `${spread(runs.map(r => r.rafCompose.length))} / ${spread(runs.map(r => r.rafCompose.length ? median(r.rafCompose) : NaN), 1)} ms`],
  ['main thread busy during a game (trace)', runs => spread(runs.map(r => r.trace.busy * 100), 0, ' %')],
  ['  of it canvas raster and copies', runs => spread(runs.map(r => r.trace.canvas), 0, ' ms/s')],
  ['cutting release → frame committed, median / p95', runs => {
    const all = runs.flatMap(r => r.cuts);
    return `${spread(runs.map(r => median(r.cuts)))} / ${fmt(percentile(all, 95))} ms (${all.length} cuts)`;
  }],
  ['cold load: first frame / first contentful paint', runs => `${spread(runs.map(r => r.cold.frame))} / ${spread(runs.map(r => r.cold.paint))} ms`],
  ['warm load (service worker): first frame', runs => spread(runs.map(r => r.warm.frame), 0, ' ms')],
  ["result's frame committed after its due time", runs => spread(runs.map(r => r.resultDelay), 0, ' ms')],
];
console.log(`page on a phone, ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, Chromium ${browser.version()}, `
  + `load ${loadavg().map(v => v.toFixed(2)).join(' ')}, ${rounds} rounds`);
for (const page of pages) {
  console.log(`\n${page.name} (${page.dir}):\n`);
  console.log(`| | ${Rates.map(rate => `${rate}×`).join(' | ')} |`);
  console.log(`|---|${Rates.map(() => '---').join('|')}|`);
  for (const [name, cell] of rows)
    console.log(`| ${name} | ${Rates.map(rate => cell(page.results[rate])).join(' | ')} |`);
}
