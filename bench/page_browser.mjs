// What the page's benchmarks share: Debian's Chromium, headless, launched through the
// playwright-core that tests/web pins (npm ci there installs it).
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// The median and the p-th percentile (nearest rank) of some numbers.
export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(p / 100 * sorted.length) - 1)];
}

export const median = values => percentile(values, 50);
// A figure to the digits given, or '-' where there is none.
export const fmt = (value, digits = 0) => Number.isFinite(value) ? value.toFixed(digits) : '-';
// Median over the rounds with its range.
export function spread(values, digits = 0, unit = '') {
  const finite = values.filter(Number.isFinite);
  if (!finite.length)
    return '-';
  const [low, high] = [Math.min(...finite), Math.max(...finite)];
  return `${fmt(median(finite), digits)}${unit} (${fmt(low, digits)}–${fmt(high, digits)})`;
}

// A load's first frame (the page's 'zorbel-first-frame' mark) and first contentful paint, in
// milliseconds from the navigation's start. Awaited through the DevTools protocol with a
// few lines of the page's own JavaScript: a wait of playwright's would first put its
// injected script into the page, whose compilation (about 100 ms of the main thread at 6x
// CPU throttling) would lie on the way to the very frame being measured.
const FirstFrameTimes = `new Promise(resolve => {
  const times = () => {
    const [frame] = performance.getEntriesByName('zorbel-first-frame');
    const [paint] = performance.getEntriesByName('first-contentful-paint');
    if (frame && paint) {
      observer.disconnect();
      resolve({ frame: frame.startTime, paint: paint.startTime });
    }
  };
  const observer = new PerformanceObserver(times);
  observer.observe({ entryTypes: ['mark', 'paint'] });
  times();
})`;

export async function firstFrame(page, timeoutMs = 60000) {
  const cdp = await page.context().newCDPSession(page);
  let timer;
  try {
    const evaluated = cdp.send('Runtime.evaluate', { expression: FirstFrameTimes, awaitPromise: true, returnByValue: true });
    const timedOut = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`no first frame within ${timeoutMs} ms`)), timeoutMs);
    });
    const { result, exceptionDetails } = await Promise.race([evaluated, timedOut]);
    if (exceptionDetails)
      throw new Error(`the first frame's times: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  } finally {
    clearTimeout(timer);
    await cdp.detach().catch(() => {});
  }
}

// ---- a game on a phone (page_phone.mjs, page_floor.mjs)

export const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
export const TickMs = 33;
export const GameMs = 15000;
export const Cuts = 20;
export const CutEveryMs = 650;
export const CutStep = 5; // each cut takes 5 pixels off the bar's left end: always the left piece
export const FieldWidth = 500;
export const FieldHeight = 356;
export const TraceCategories = ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc', 'v8'];
const CanvasWork = ['::FinalizeFrame', '::ProduceCanvasResource'];

// Installed before the page's own script: the probe.
export function installPhoneProbe() {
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

export function serve(dir) {
  const server = spawn(process.execPath, [fileURLToPath(new URL('../web/serve.mjs', import.meta.url)), dir, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    createInterface({ input: server.stdout }).once('line', line => resolve({ server, url: /http:\/\/127\.0\.0\.1:\d+\//.exec(line)[0] }));
    server.once('exit', () => reject(new Error('the page server did not start')));
  });
}

// One finger's stroke from (x, y1) to (x, y2) in playfield pixels.
export async function touchStroke(cdp, box, x, y1, y2) {
  const at = (gx, gy) => ({ x: box.x + (gx + 0.5) * box.width / FieldWidth, y: box.y + (gy + 0.5) * box.height / FieldHeight, id: 1 });
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  await touch('touchStart', [at(x, y1)]);
  for (let step = 1; step <= 3; ++step)
    await touch('touchMove', [at(x, y1 + (y2 - y1) * step / 3)]);
  await touch('touchEnd', []);
}

// The game's strokes, from the moment the game started (Date.now()): the cuts every
// CutEveryMs, each a few pixels further right along the bar.
export async function playStrokes(cdp, box, startedAt) {
  for (let cut = 0; cut < Cuts; ++cut) {
    const wait = startedAt + 300 + cut * CutEveryMs - Date.now();
    if (wait > 0)
      await new Promise(resolve => setTimeout(resolve, wait));
    await touchStroke(cdp, box, 96 + cut * CutStep + 2, 140, 215);
  }
}

// The ticks against the grid of the game's start: the first tick due a period after it,
// each later one on the next grid deadline when the last came less than a period late, and
// after a longer stall on the first grid deadline not yet passed.
export function tickFigures(start, ticks) {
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

// The renderer's main thread in a trace: busy share, the canvas's raster and copies in
// milliseconds a second, and garbage collection in milliseconds, between the game's first
// and last timer.
export function traceFigures(buffer) {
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
    return { busy: NaN, canvas: NaN, gc: NaN, script: NaN, rendering: NaN };
  const [from, to] = [Math.min(...timers), Math.max(...timers)];
  // Events may nest (a nested loop, one canvas call inside another): their union.
  const unionOf = list => {
    const spans = list.sort((a, b) => a.ts - b.ts);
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
  const union = names => unionOf(thread.filter(e => e.ph === 'X' && names.some(name => e.name.endsWith(name))));
  const busy = union(['ThreadControllerImpl::RunTask']);
  const canvas = union(CanvasWork);
  // The collector's pauses on the page's thread, young and old generation, as the
  // developer tools count them.
  const gc = unionOf(thread.filter(e => e.ph === 'X' && (e.name === 'MinorGC' || e.name === 'MajorGC' || e.name.startsWith('V8.GC'))));
  // The page's callbacks (its script, the core's WebAssembly and the canvas's calls in
  // them), and the browser's rendering updates (style, layout, paint and the commit).
  const script = union(['FunctionCall', 'TimerFire', 'FireAnimationFrame', 'EventDispatch', 'RunMicrotasks']);
  const rendering = union(['ProxyMain::BeginMainFrame', 'ThreadProxy::BeginMainFrame', 'LayerTreeHost::UpdateLayers', 'Paint', 'UpdateLayoutTree', 'Layout']);
  const seconds = (to - from) / 1e6;
  return { busy: busy / (to - from), canvas: canvas / 1000 / seconds, gc: gc / 1000, script: script / 1000 / seconds,
    rendering: rendering / 1000 / seconds };
}

// A benchmark's arguments: the pages to measure in turn (DIR, or NAME=DIR, separated by
// commas) and how many rounds; wrong ones end the program with its usage.
export function pagesAndRounds(script) {
  const [pagesText = 'build-web/page', roundsText = '3'] = process.argv.slice(2);
  const pages = pagesText.split(',').map(entry => {
    const named = /^([^=/]+)=(.+)$/.exec(entry);
    return named ? { name: named[1], dir: named[2] } : { name: entry, dir: entry };
  });
  const rounds = Number(roundsText);
  if (!Number.isInteger(rounds) || rounds < 1) {
    console.error(`usage: node bench/${script} [PAGE_DIR[,NAME=DIR...]] [ROUNDS]`);
    process.exit(2);
  }
  return { pages, rounds };
}
