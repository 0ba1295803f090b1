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
import { spawn } from 'node:child_process';
import { loadavg } from 'node:os';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { firstFrame, launchChromium, percentile } from './page_browser.mjs';

const [pagesText = 'build-web/page', roundsText = '3'] = process.argv.slice(2);
const pages = pagesText.split(',').map(entry => {
  const named = /^([^=/]+)=(.+)$/.exec(entry);
  return named ? { name: named[1], dir: named[2] } : { name: entry, dir: entry };
});
const rounds = Number(roundsText);
if (!Number.isInteger(rounds) || rounds < 1) {
  console.error('usage: node bench/page_phone.mjs [PAGE_DIR[,NAME=DIR...]] [ROUNDS]');
  process.exit(2);
}
const Rates = (process.env.ZORBEL_PHONE_RATES ?? '1,4,6').split(',').map(Number);
const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const SlowLink = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 };
const TickMs = 33;
const GameMs = 15000;
const Cuts = 20;
const CutEveryMs = 650;
const CutStep = 5; // each cut takes 5 pixels off the bar's left end: always the left piece
const FieldWidth = 500;
const FieldHeight = 356;
const TraceCategories = ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc', 'v8'];
const CanvasWork = ['::FinalizeFrame', '::ProduceCanvasResource'];

// Installed before the page's own script: the probe.
function installPhoneProbe() {
  const probe = { ticks: [], frames: [], messages: [], releases: [], start: null, result: null, inCallback: null };
  window.zorbelPhone = probe;
  // Awaited from outside rather than polled: a poll's timeouts would count as the page's.
  let started, ended;
  window.zorbelPhoneStarted = new Promise(resolve => { started = resolve; });
  window.zorbelPhoneEnded = new Promise(resolve => { ended = resolve; });
  const now = () => performance.now();
  // Time spent in the canvas's calls within the callback under way.
  const timed = (name, kind) => {
    const original = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      const from = now();
      try {
        return original.apply(this, args);
      } finally {
        if (probe.inCallback)
          probe.inCallback[kind] += now() - from;
      }
    };
  };
  timed('putImageData', 'put');
  timed('drawImage', 'compose');
  timed('fillText', 'compose');
  // The tick that finds the time up makes no frame of its own: the end of the game does.
  const tickCount = () => window.zorbelTicks && window.zorbelTicks.frames + (document.getElementById('result')?.open ? 1 : 0);
  const callback = (list, run, due = null) => function (...args) {
    const entry = { at: now(), put: 0, compose: 0, took: 0, due, waitedOn: false, ticked: null };
    const outer = probe.inCallback;
    probe.inCallback = entry;
    const ticksBefore = tickCount();
    try {
      return run.apply(this, args);
    } finally {
      entry.took = now() - entry.at;
      if (ticksBefore !== undefined)
        entry.ticked = tickCount() !== ticksBefore;
      probe.inCallback = outer;
      if (probe.start !== null && probe.result === null)
        list.push(entry);
    }
  };
  const setTimeoutOriginal = window.setTimeout;
  // A timeout that came early (the browser may fire one a few milliseconds before its time)
  // is one whose callback only asks for another at the same time: no tick.
  window.setTimeout = (run, delay = 0, ...rest) => {
    const due = now() + Math.max(0, delay);
    if (probe.inCallback?.due !== null && Math.abs(probe.inCallback?.due - due) < 1)
      probe.inCallback.waitedOn = true;
    return setTimeoutOriginal(callback(probe.ticks, run, due), delay, ...rest);
  };
  const rafOriginal = window.requestAnimationFrame;
  window.requestAnimationFrame = run => rafOriginal(callback(probe.frames, run));
  // A page may run a tick in a task of its own posted through a message channel.
  const onmessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    ...onmessage,
    set(run) { onmessage.set.call(this, typeof run === 'function' ? callback(probe.messages, run) : run); },
  });
  // The end of the rendering update that the next animation frame begins.
  const committed = done => rafOriginal(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(now());
    channel.port2.postMessage(0);
  });
  const announcer = () => document.getElementById('announcer')?.textContent ?? '';
  addEventListener('click', () => {
    if (probe.start === null && document.getElementById('start') && !document.getElementById('start').hidden) {
      probe.start = now();
      started();
    }
  }, true);
  addEventListener('pointerup', event => {
    if (event.target?.id !== 'playfield' || probe.start === null)
      return;
    const release = { at: now(), before: announcer() };
    probe.releases.push(release);
    committed(at => { release.committed = at; release.after = announcer(); });
  }, true);
  addEventListener('DOMContentLoaded', () => {
    const result = document.getElementById('result');
    new MutationObserver(() => {
      if (result.open && probe.start !== null && probe.result === null) {
        probe.result = { opened: now() };
        committed(at => { probe.result.committed = at; ended(); });
      }
    }).observe(result, { attributes: true, attributeFilter: ['open'] });
  });
}

function serve(dir) {
  const server = spawn(process.execPath, [fileURLToPath(new URL('../web/serve.mjs', import.meta.url)), dir, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    createInterface({ input: server.stdout }).once('line', line => resolve({ server, url: /http:\/\/127\.0\.0\.1:\d+\//.exec(line)[0] }));
    server.once('exit', () => reject(new Error('page_phone: the server did not start')));
  });
}

// One finger's stroke from (x, y1) to (x, y2) in playfield pixels.
async function touchStroke(cdp, box, x, y1, y2) {
  const at = (gx, gy) => ({ x: box.x + (gx + 0.5) * box.width / FieldWidth, y: box.y + (gy + 0.5) * box.height / FieldHeight, id: 1 });
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  await touch('touchStart', [at(x, y1)]);
  for (let step = 1; step <= 3; ++step)
    await touch('touchMove', [at(x, y1 + (y2 - y1) * step / 3)]);
  await touch('touchEnd', []);
}

// The ticks against the grid of the game's start: the first tick due a period after it,
// each later one on the next grid deadline when the last came less than a period late, and
// after a longer stall on the first grid deadline not yet passed.
function tickFigures(start, ticks) {
  let due = start + TickMs;
  let late = 0;
  for (const [index, tick] of ticks.entries()) {
    if (index > 0) {
      const next = due + TickMs;
      const last = ticks[index - 1].at;
      due = last - next < TickMs ? next : start + Math.ceil((last - start) / TickMs) * TickMs;
    }
    if (tick.at - due > TickMs)
      ++late;
  }
  const slots = Math.floor(GameMs / TickMs) + 1; // the last one finds the time up
  const fired = ticks.length;
  const last = ticks.at(-1);
  return { fired, skipped: Math.max(0, slots - fired), late, lag: last ? last.at - (start + fired * TickMs) : NaN };
}

// The renderer's main thread in a trace: busy share, and the canvas's raster and copies, in
// milliseconds a second, between the game's first and last timer.
function traceFigures(buffer) {
  const events = JSON.parse(buffer.toString()).traceEvents ?? [];
  const mains = new Set(events.filter(e => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map(e => `${e.pid}:${e.tid}`));
  const byThread = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    if (mains.has(key))
      (byThread.get(key) ?? byThread.set(key, []).get(key)).push(e);
  }
  // The page's thread: the one whose timers fired most.
  let thread = [];
  for (const list of byThread.values()) {
    if (list.filter(e => e.name === 'TimerFire').length > thread.filter(e => e.name === 'TimerFire').length)
      thread = list;
  }
  const timers = thread.filter(e => e.name === 'TimerFire').map(e => e.ts);
  if (timers.length < 2)
    return { busy: NaN, canvas: NaN };
  const [from, to] = [Math.min(...timers), Math.max(...timers)];
  // Events may nest (a nested loop, one canvas call inside another): their union.
  const union = names => {
    const spans = thread.filter(e => e.ph === 'X' && names.some(name => e.name.endsWith(name))).sort((a, b) => a.ts - b.ts);
    let sum = 0;
    let reached = from;
    for (const e of spans) {
      const [begin, end] = [Math.max(reached, e.ts, from), Math.min(to, e.ts + (e.dur ?? 0))];
      if (end > begin) {
        sum += end - begin;
        reached = end;
      }
    }
    return sum;
  };
  const busy = union(['ThreadControllerImpl::RunTask']);
  const canvas = union(CanvasWork);
  const seconds = (to - from) / 1e6;
  return { busy: busy / (to - from), canvas: canvas / 1000 / seconds };
}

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
    const startedAt = Date.now();
    for (let cut = 0; cut < Cuts; ++cut) {
      const wait = startedAt + 300 + cut * CutEveryMs - Date.now();
      if (wait > 0)
        await new Promise(resolve => setTimeout(resolve, wait));
      await touchStroke(cdp, box, 96 + cut * CutStep + 2, 140, 215);
    }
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

const median = values => percentile(values, 50);
const fmt = (value, digits = 0) => Number.isFinite(value) ? value.toFixed(digits) : '-';
// Median over the rounds with its range.
function spread(values, digits = 0, unit = '') {
  const finite = values.filter(Number.isFinite);
  if (!finite.length)
    return '-';
  const [low, high] = [Math.min(...finite), Math.max(...finite)];
  return `${fmt(median(finite), digits)}${unit} (${fmt(low, digits)}–${fmt(high, digits)})`;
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
