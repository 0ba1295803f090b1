// The page against the least any page must spend to show the same frames:
// node bench/page_floor.mjs [PAGE_DIR[,NAME=DIR...]] [ROUNDS] (build-web/page and 3 by
// default; several builds, each named, are played in turn within each round).
//
// Debian's headless Chromium emulates a 390 by 844 phone at device pixel ratio 3 with touch,
// its CPU slowed 1x, 4x and 6x by the DevTools protocol (ZORBEL_PHONE_RATES). At each rate,
// each round plays one game of 15 s with 20 cuts by touch on the page, recording every
// operation on its canvases (each putImageData with its rectangle; each clear, text and
// state change on the texts' layers) with its time; then a bare page of canvases of the same
// sizes and places, with no WebAssembly and no game, replays those operations on the same
// 33 ms grid under the same strokes, once with every layer (the floor) and once with the
// game's pixels alone (its texts' layers left out). All three are traced: the main thread's
// busy share, and garbage collection, from the game's first timer to its last. Prints, for
// each build, medians over the rounds with their ranges, and each figure beside its aim.
//
// The replay puts the pixels that the game's first frame showed wherever the game put its
// own: the cost of a put is that of its rectangle, not of the colours in it.
import { loadavg } from 'node:os';
import {
  FieldHeight, FieldWidth, GameMs, Phone, TickMs, TraceCategories, firstFrame, installPhoneProbe, launchChromium,
  pagesAndRounds, percentile, playStrokes, serve, tickFigures, traceFigures,
  fmt, median, spread,
} from './page_browser.mjs';

const { pages, rounds } = pagesAndRounds('page_floor.mjs');
const Rates = (process.env.ZORBEL_PHONE_RATES ?? '1,4,6').split(',').map(Number);

// Installed after the phone's probe, before the page's own script: every operation on a
// canvas while the game runs (from the press of START! to the result), into flat arrays
// that grow rarely, so that recording adds next to nothing to the page's own collection.
function installRecorder() {
  const probe = window.zorbelPhone;
  const recorder = { canvases: [], times: new Float64Array(1 << 16), ops: [], count: 0, start: null };
  window.zorbelRecorder = recorder;
  const ids = new WeakMap();
  const idOf = canvas => {
    let id = ids.get(canvas);
    if (id === undefined) {
      id = recorder.canvases.length;
      ids.set(canvas, id);
      recorder.canvases.push({ element: canvas, options: null });
    }
    return id;
  };
  const recording = () => probe.start !== null && probe.result === null && recorder.count < recorder.times.length;
  const record = (canvas, name, a, b, c, d, e, f, g, h) => {
    recorder.times[recorder.count++] = performance.now();
    recorder.ops.push(idOf(canvas), name, a, b, c, d, e, f, g, h);
  };
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, options) {
    const entry = recorder.canvases[idOf(this)];
    entry.options ??= options ? { ...options } : {};
    return getContext.call(this, type, options);
  };
  const context = CanvasRenderingContext2D.prototype;
  const put = context.putImageData;
  context.putImageData = function (image, dx, dy, sx = 0, sy = 0, sw = image.width, sh = image.height) {
    if (recording())
      record(this.canvas, 'putImageData', image.width, image.height, dx, dy, sx, sy, sw, sh);
    return put.call(this, image, dx, dy, sx, sy, sw, sh);
  };
  for (const name of ['clearRect', 'fillRect', 'fillText', 'save', 'restore', 'beginPath', 'rect', 'clip', 'setTransform', 'resetTransform', 'scale', 'translate']) {
    const original = context[name];
    context[name] = function (...args) {
      if (recording())
        record(this.canvas, name, ...args);
      return original.apply(this, args);
    };
  }
  for (const name of ['font', 'fillStyle', 'textBaseline', 'textAlign', 'globalAlpha', 'globalCompositeOperation']) {
    const property = Object.getOwnPropertyDescriptor(context, name);
    Object.defineProperty(context, name, {
      ...property,
      set(value) {
        if (recording())
          record(this.canvas, `=${name}`, value);
        property.set.call(this, value);
      },
    });
  }
  for (const name of ['width', 'height']) {
    const property = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, name);
    Object.defineProperty(HTMLCanvasElement.prototype, name, {
      ...property,
      set(value) {
        if (recording())
          record(this, `=${name}`, value);
        property.set.call(this, value);
      },
    });
  }
  // At the press of START! (the probe's own listener came first): each canvas of the page
  // as it is then, and the game's pixels.
  addEventListener('click', () => {
    if (probe.start === null || recorder.start !== null)
      return;
    recorder.start = probe.start;
    for (const entry of recorder.canvases) {
      const canvas = entry.element;
      const box = canvas.getBoundingClientRect();
      const style = getComputedStyle(canvas);
      Object.assign(entry, {
        inPage: canvas.isConnected, width: canvas.width, height: canvas.height,
        box: { left: box.left, top: box.top, width: box.width, height: box.height },
        imageRendering: style.imageRendering, touchAction: style.touchAction, pointerEvents: style.pointerEvents,
      });
      if (entry.options.alpha === false) {
        const data = canvas.getContext('2d', entry.options).getImageData(0, 0, canvas.width, canvas.height).data;
        let binary = '';
        for (let at = 0; at < data.length; at += 0x8000)
          binary += String.fromCharCode(...data.subarray(at, at + 0x8000));
        entry.pixels = btoa(binary);
      }
    }
  }, true);
}

// What the recorder holds, as plain data for the replay: the canvases in the page's order
// (those in the page only), and the operations, each in its slot of the 33 ms grid from the
// game's start.
function recorded() {
  const recorder = window.zorbelRecorder;
  const inPage = recorder.canvases.filter(entry => entry.inPage)
    .sort((a, b) => (a.element.compareDocumentPosition(b.element) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
  const canvases = inPage.map(({ element, ...rest }) => ({ ...rest, id: element.id }));
  const index = new Map(inPage.map((entry, at) => [recorder.canvases.indexOf(entry), at]));
  const ops = [];
  for (let op = 0; op < recorder.count; ++op) {
    const [canvas, name, ...args] = recorder.ops.slice(op * 10, op * 10 + 10);
    if (!index.has(canvas))
      continue;
    while (args.length && args.at(-1) === undefined)
      args.pop();
    ops.push({ slot: Math.floor((recorder.times[op] - recorder.start) / 33), canvas: index.get(canvas), name, args });
  }
  return { canvases, ops };
}

// The bare page: the canvases at their places, and the operations run on the grid, a
// timeout aimed at each slot's deadline from the replay's start, as the game's own ticks
// are. A stroke reaches a canvas that takes it (the game's takes touches itself) and does
// nothing more.
function installReplay({ canvases, ops, pixelsOnly }) {
  document.body.style.margin = '0';
  const contexts = [];
  const kept = canvases.map((entry, at) => ({ entry, at })).filter(({ entry }) => !pixelsOnly || entry.options.alpha === false);
  for (const { entry, at } of kept) {
    const canvas = document.createElement('canvas');
    canvas.id = entry.id;
    canvas.width = entry.width;
    canvas.height = entry.height;
    Object.assign(canvas.style, {
      position: 'absolute', left: `${entry.box.left}px`, top: `${entry.box.top}px`, width: `${entry.box.width}px`,
      height: `${entry.box.height}px`, imageRendering: entry.imageRendering, touchAction: entry.touchAction,
      pointerEvents: entry.pointerEvents,
    });
    document.body.append(canvas);
    const context = canvas.getContext('2d', entry.options);
    contexts[at] = context;
    if (entry.pixels) {
      const bytes = Uint8ClampedArray.from(atob(entry.pixels), char => char.charCodeAt(0));
      context.putImageData(new ImageData(bytes, entry.width, entry.height), 0, 0);
      contexts[at].image = new ImageData(bytes, entry.width, entry.height);
      canvas.addEventListener('pointerdown', event => event.preventDefault());
      canvas.addEventListener('pointermove', () => {});
      canvas.addEventListener('pointerup', () => {});
    }
  }
  // The operations of each slot, in their order.
  const slots = [];
  for (const op of ops) {
    if (contexts[op.canvas])
      (slots[op.slot] ??= []).push(op);
  }
  const run = op => {
    const context = contexts[op.canvas];
    if (op.name === 'putImageData') {
      const [width, height, ...rect] = op.args;
      if (context.image.width !== width || context.image.height !== height)
        context.image = new ImageData(width, height);
      context.putImageData(context.image, ...rect);
    } else if (op.name === '=width' || op.name === '=height') {
      context.canvas[op.name.slice(1)] = op.args[0];
    } else if (op.name.startsWith('=')) {
      context[op.name.slice(1)] = op.args[0];
    } else {
      context[op.name](...op.args);
    }
  };
  window.zorbelReplay = () => new Promise(resolve => {
    const start = performance.now();
    let slot = 0;
    const next = () => {
      while (slot < slots.length && !slots[slot])
        ++slot;
      if (slot >= slots.length)
        return resolve();
      const due = start + slot * 33;
      const fire = () => {
        if (performance.now() < due)
          return setTimeout(fire, Math.ceil(due - performance.now()));
        for (const op of slots[slot])
          run(op);
        ++slot;
        next();
      };
      setTimeout(fire, Math.max(0, Math.ceil(due - performance.now())));
    };
    next();
  });
}

async function phoneContext(browser, rate) {
  const context = await browser.newContext(Phone);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(error.message));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  return { context, page, cdp, errors };
}

// One game on the page, traced and recorded.
async function playGame(browser, url, rate) {
  const { context, page, cdp, errors } = await phoneContext(browser, rate);
  try {
    await context.addInitScript(installPhoneProbe);
    await context.addInitScript(installRecorder);
    await page.goto(url);
    await firstFrame(page);
    const box = await page.locator('#playfield').boundingBox();
    const start = await page.locator('#start').boundingBox();
    await browser.startTracing(page, { categories: TraceCategories });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: start.x + start.width / 2, y: start.y + start.height / 2, id: 1 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.evaluate(() => window.zorbelPhoneStarted);
    await playStrokes(cdp, box, Date.now());
    await page.evaluate(() => window.zorbelPhoneEnded);
    const trace = traceFigures(await browser.stopTracing());
    const probe = await page.evaluate(() => ({ ...window.zorbelPhone, inCallback: null }));
    const replay = await page.evaluate(recorded);
    if (errors.length)
      throw new Error(`page_floor: the page failed: ${errors.join('; ')}`);
    const ticks = [...probe.ticks, ...probe.frames, ...probe.messages].filter(entry => entry.ticked ?? (entry.due !== null && !entry.waitedOn))
      .sort((a, b) => a.at - b.at);
    const cuts = probe.releases.filter(release => release.committed && release.after !== release.before);
    const puts = replay.ops.filter(op => op.name === 'putImageData');
    return {
      ...tickFigures(probe.start, ticks),
      cuts: cuts.map(release => release.committed - release.at),
      resultDelay: probe.result.committed - (probe.start + (Math.floor(GameMs / TickMs) + 1) * TickMs),
      trace, replay,
      ops: replay.ops.length,
      puts: puts.length,
      putPixels: puts.reduce((sum, op) => sum + op.args[6] * op.args[7], 0) / Math.max(1, puts.length),
      textOps: replay.ops.filter(op => replay.canvases[op.canvas].options.alpha !== false && !op.name.startsWith('=')).length,
    };
  } finally {
    await context.close();
  }
}

// The bare page replaying a game's operations under the same strokes, traced.
async function replayGame(browser, rate, replay, pixelsOnly) {
  const { context, page, cdp, errors } = await phoneContext(browser, rate);
  try {
    await page.setContent('<!DOCTYPE html><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1"><title>floor</title><body></body>');
    await page.evaluate(installReplay, { ...replay, pixelsOnly });
    const field = replay.canvases.find(entry => entry.options.alpha === false);
    await browser.startTracing(page, { categories: TraceCategories });
    const replaying = page.evaluate(() => window.zorbelReplay());
    await playStrokes(cdp, { x: field.box.left, y: field.box.top, width: field.box.width, height: field.box.height }, Date.now());
    await replaying;
    const trace = traceFigures(await browser.stopTracing());
    if (errors.length)
      throw new Error(`page_floor: the replay failed: ${errors.join('; ')}`);
    return trace;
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
        const game = await playGame(browser, page.url, rate);
        game.floor = await replayGame(browser, rate, game.replay, false);
        game.pixels = await replayGame(browser, rate, game.replay, true);
        delete game.replay;
        (page.results[rate] ??= []).push(game);
        process.stderr.write(`page_floor: round ${round + 1} of ${rounds} at ${rate}x of ${page.name} done\n`);
      }
    }
  }
} finally {
  await browser.close();
  for (const page of pages)
    page.server.kill();
}

// A figure's median beside its aim.
const against = (value, aim, digits = 0, unit = '') => `${fmt(value, digits)}${unit} ${value <= aim ? '✓' : '✗'} (≤ ${aim}${unit})`;
const busy = runs => median(runs.map(r => r.trace.busy * 100));
const floor = runs => median(runs.map(r => r.floor.busy * 100));
const pixels = runs => median(runs.map(r => r.pixels.busy * 100));

const rows = [
  ['main thread busy: the page', runs => spread(runs.map(r => r.trace.busy * 100), 1, ' %')],
  ['the bare page replaying its operations (floor)', runs => spread(runs.map(r => r.floor.busy * 100), 1, ' %')],
  ['the same, its pixels only (no texts\' layers)', runs => spread(runs.map(r => r.pixels.busy * 100), 1, ' %')],
  ['page ÷ floor, median of each round\'s', runs => against(median(runs.map(r => r.trace.busy / r.floor.busy)), 1.1, 2, '×')],
  ['page ÷ pixels alone, median of each round\'s', runs => against(median(runs.map(r => r.trace.busy / r.pixels.busy)), 1.2, 2, '×')],
  ['  (ratio of the medians: floor / pixels)', runs => `${fmt(busy(runs) / floor(runs), 2)}× / ${fmt(busy(runs) / pixels(runs), 2)}×`],
  ['  callbacks (script, core, canvas calls): page / floor', runs => `${spread(runs.map(r => r.trace.script))} / ${spread(runs.map(r => r.floor.script))} ms/s`],
  ['  rendering updates: page / floor', runs => `${spread(runs.map(r => r.trace.rendering))} / ${spread(runs.map(r => r.floor.rendering))} ms/s`],
  ['grid deadlines skipped', runs => against(median(runs.map(r => r.skipped)), 0)],
  ['ticks late by more than a period', runs => against(median(runs.map(r => r.late)), 2)],
  ['cutting release → frame committed, median', runs => against(median(runs.map(r => median(r.cuts))), 33, 0, ' ms')],
  ['  p95 (pooled)', runs => against(percentile(runs.flatMap(r => r.cuts), 95), 50, 0, ' ms')],
  ['result\'s frame committed after its due time', runs => against(median(runs.map(r => r.resultDelay)), 100, 0, ' ms')],
  ['garbage collection during a game: page', runs => against(median(runs.map(r => r.trace.gc)), 5, 1, ' ms')],
  ['  the floor\'s (its replay alone)', runs => spread(runs.map(r => r.floor.gc), 1, ' ms')],
  ['operations recorded / puts / pixels a put', runs => `${spread(runs.map(r => r.ops))} / ${spread(runs.map(r => r.puts))} / ${spread(runs.map(r => r.putPixels))}`],
  ['  texts\' layers\' operations (clears, texts, state)', runs => spread(runs.map(r => r.textOps))],
];
console.log(`page against its floor, ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, Chromium ${browser.version()}, `
  + `load ${loadavg().map(v => v.toFixed(2)).join(' ')}, ${rounds} rounds, field ${FieldWidth}×${FieldHeight}`);
for (const page of pages) {
  console.log(`\n${page.name} (${page.dir}):\n`);
  console.log(`| | ${Rates.map(rate => `${rate}×`).join(' | ')} |`);
  console.log(`|---|${Rates.map(() => '---').join('|')}|`);
  for (const [name, cell] of rows)
    console.log(`| ${name} | ${Rates.map(rate => cell(page.results[rate])).join(' | ')} |`);
}
