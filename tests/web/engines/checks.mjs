// The checks that the page passes alike in every engine, through the tabs of tabs.mjs: a
// game by the mouse against the rules at desktop size and in windows scaled down to fit,
// the result and its keys, the menus, Ctrl+R, the version box, the boxes whole with their OK
// in reach, the game's pixels and the texts' layer against a screenshot, an offline reload, the error box when
// the core cannot load, and the decimal separator of the browser's language. Each check
// records its figures (sizes, places, a stroke's game coordinates, frames a second) for the
// engines' table that run.sh prints.
import assert from 'node:assert/strict';
import { cp, mkdtemp, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  BarTop, Colour, FieldHeight, FieldWidth, FullBar, GameLengthMs, coreFileIn, fieldPixels, scoreboardLayer, servePage, startHeartbeat, textRows,
  textsOnScreen, until,
} from '../helpers.mjs';
import { decodePng } from './png.mjs';

export const PageDir = process.env.ZORBEL_PAGE_DIR;
// How long the first frame may take: a cold engine compiling the core on a busy machine.
const LoadTimeoutMs = 30000;
const ResultTimeoutMs = GameLengthMs + 15000;
// The window's frame around the 500 by 400 of its title bar, menu bar and playfield.
const OwnWidth = 500;
const OwnHeight = 400;
const Frame = 2;
const FpsWindowMs = 1500;

export const Sizes = {
  desktop: { width: 1280, height: 720, name: 'a desktop window (1280 x 720)' },
  small: { width: 460, height: 330, name: 'a small window (460 x 330)' },
  phone: { width: 390, height: 844, name: 'a phone-sized window (390 x 844)' },
};
// MiniBrowser's toolbar keeps its window at least 447 pixels wide: its phone is a little
// wider than most.
export const WidePhone = { width: 450, height: 844, name: 'a phone-sized window (450 x 844)' };

// ---- the page's state, read in the page

export function firstFrameShown(tab) {
  return tab.evaluate(() => performance.getEntriesByName('zorbel-first-frame').length > 0);
}

// The page loaded, its first frame shown, its heartbeat running (helpers.mjs: the waits that
// follow allow for the time a busy machine holds the page up).
export async function openPage(tab, url) {
  await tab.goto(url);
  await until('the first frame', async () => (await firstFrameShown(tab)) || 'not yet', { timeout: LoadTimeoutMs, interval: 100 });
  await startHeartbeat(tab);
}

export function layoutOf(tab) {
  return tab.evaluate(() => {
    const rect = id => document.getElementById(id).getBoundingClientRect().toJSON();
    const canvas = document.getElementById('playfield');
    const [count, time] = ['scoreboard', 'scoreboard-time'].map(id => document.getElementById(id));
    return {
      viewport: { width: innerWidth, height: innerHeight },
      window: rect('main-window'),
      field: rect('playfield'),
      frame: { width: canvas.width, height: canvas.height },
      store: { width: count.width, height: count.height, heights: [count.height, time.height] }, // the texts' layers'
      ratio: devicePixelRatio,
      scroll: { width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight },
    };
  });
}

const startHidden = tab => tab.evaluate(() => document.getElementById('start').hidden);
const isOpen = (tab, id) => tab.evaluate(id => document.getElementById(id).open, id);
const rectOf = (tab, selector) => tab.evaluate(selector => document.querySelector(selector).getBoundingClientRect().toJSON(), selector);
const announced = tab => tab.evaluate(() => document.getElementById('announcer').textContent);

// The middle of an element, in whole CSS pixels (where every engine's pointer can be put).
async function middleOf(tab, selector) {
  const box = await rectOf(tab, selector);
  return [Math.floor(box.left + box.width / 2), Math.floor(box.top + box.height / 2)];
}

async function clickOn(tab, selector) {
  await tab.click(await middleOf(tab, selector));
}

// Waits for N frames of the browser's rendering: nothing that was to happen at once has
// happened if it has not by then.
function frames(tab, count) {
  return tab.evaluate(count => new Promise(resolve => {
    const next = () => (--count > 0 ? requestAnimationFrame(next) : resolve(true));
    requestAnimationFrame(next);
  }), count);
}

// ---- the window's place and size

// The scale at which the window just fits the viewport, never above 1 (a desktop's pointer).
function wantedScale({ width, height }) {
  return Math.min(1, (width - Frame) / OwnWidth, (height - Frame) / OwnHeight);
}

// Once the window has been fitted to the viewport: whole in it, nothing to scroll, as large
// as fits (at 1, the desktop's size exactly), centred across; answers the layout.
export async function fitted(tab, size) {
  let layout;
  await until(`the window fitted to ${size.name}`, async () => {
    layout = await layoutOf(tab);
    const { viewport, window: frame, field } = layout;
    if (viewport.width !== size.width || viewport.height !== size.height)
      return `the viewport is ${viewport.width} x ${viewport.height}`;
    const scale = wantedScale(viewport);
    const whole = frame.left >= 0 && frame.top >= 0 && frame.right <= viewport.width + 0.001 && frame.bottom <= viewport.height + 0.001;
    const large = scale === 1 ? field.width === FieldWidth && field.height === FieldHeight
      : Math.abs(field.width / (FieldWidth * scale) - 1) < 0.005 && Math.abs(field.height / (FieldHeight * scale) - 1) < 0.005;
    const centred = Math.abs(frame.left + frame.width / 2 - viewport.width / 2) <= 1;
    return (whole && large && centred) || JSON.stringify({ frame, field });
  }, { timeout: 5000, interval: 50 });
  assert.ok(layout.scroll.width <= layout.viewport.width && layout.scroll.height <= layout.viewport.height,
    `${size.name}: nothing to scroll (${JSON.stringify(layout.scroll)})`);
  return layout;
}

// The device pixels the canvas covers, counted on a screenshot along the playfield's row
// 60 (all background) and down its column 300 (background, bar, board, background): the
// playfield's canvas holds the game's frame, a pixel a game pixel, enlarged on the screen in
// whole blocks (the bar's row a run of 300 game pixels' worth of device pixels), with only
// the game's own colours around the bar's edges, no pixel blended; the texts' layer's store
// is the device pixels it covers (across, the field's; down, the band of 56 rows from the
// field's top edge seen, its bottom edge rounded to the nearest device pixel as a box's
// edges are), and the screen shows the count's text pixel for pixel as that layer drew it.
export async function checkStore(tab, layout, what) {
  await noChipInFlight(tab, what);
  const { field, frame, store, ratio } = layout;
  assert.deepEqual([frame.width, frame.height], [FieldWidth, FieldHeight], `${what}: the playfield's canvas holds the game's frame`);
  const device = (x, y) => [Math.floor((field.left + (x + 0.5) * field.width / FieldWidth) * ratio),
    Math.floor((field.top + (y + 0.5) * field.height / FieldHeight) * ratio)];
  const bandHeight = top => Math.round((field.top + 56 * field.height / FieldHeight) * ratio) - top;
  // A screenshot taken right after the window was fitted may show the frame before; the
  // screen is read again until it shows the window as it is laid out now.
  let shot, measured;
  await until(`${what}: the texts' layer's store is the device pixels it covers on the screen`, async () => {
    await frames(tab, 2);
    shot = decodePng(await tab.screenshot());
    measured = coveredPixels(shot, device);
    return (measured.width === store.width && bandHeight(measured.top) === store.height)
      || `a store of ${store.width} x ${store.height}, ${measured.width} x ${measured.height} device pixels seen (the band ${bandHeight(measured.top)} high) on a screenshot of ${shot.width} x ${shot.height}`;
  }, { timeout: 10000, interval: 100 });
  const [left, upper] = device(86, 150);
  const [right, lower] = device(406, 230);
  const seen = new Set();
  for (let y = upper; y < lower; ++y)
    for (let x = left; x < right; ++x)
      seen.add(shot.at(x, y).join());
  const own = [Colour.background, Colour.bar, Colour.board].map(colour => colour.join());
  assert.deepEqual([...seen].filter(colour => !own.includes(colour)), [], `${what}: only the game's colours around the bar`);
  const [, barRow] = device(0, 180);
  const green = [];
  for (let x = 0; x < shot.width; ++x)
    if (shot.at(x, barRow).join() === Colour.bar.join())
      green.push(x);
  const blocks = 300 * measured.width / FieldWidth;
  assert.ok(green.length && green.at(-1) - green[0] + 1 === green.length && Math.abs(green.length - blocks) <= 1,
    `${what}: the bar's row ${green.length} device pixels from ${green[0]} to ${green.at(-1)}, not a run of ${blocks.toFixed(1)}`);
  const texts = textsOnScreen(shot, await scoreboardLayer(tab), ratio);
  assert.ok(texts.inked > 100 && texts.worst <= 2, `${what}: the count's text on the screen as its layer drew it: ${JSON.stringify(texts)}`);
  return { across: measured.width, down: measured.height, texts: texts.worst };
}

// The device pixels the canvas covers on a screenshot: along the playfield's row 60 (all
// background: under the scoreboard, above START! and any chip) and down its column 300
// from the canvas's top edge to its bottom one (background above the bar and below the
// board).
function coveredPixels(shot, device) {
  const same = (x, y) => x >= 0 && y >= 0 && x < shot.width && y < shot.height && shot.at(x, y).join() === Colour.background.join();
  const [x0, y0] = device(250, 60);
  let left = x0, right = x0;
  while (same(left - 1, y0)) --left;
  while (same(right + 1, y0)) ++right;
  const [column] = device(300, 0);
  let top = device(300, 60)[1], bottom = device(300, 300)[1];
  while (same(column, top - 1)) --top;
  while (same(column, bottom + 1)) ++bottom;
  if (!same(x0, y0) || !same(column, bottom))
    return { width: 0, height: 0, top: 0 };
  return { width: right - left + 1, height: bottom - top + 1, top };
}

// Waits until no chip is in flight: no pixel of the bar's colour outside the bar's rows.
function noChipInFlight(tab, what) {
  return until(`${what}: no chip in flight`, () => tab.evaluate(([red, green, blue, top, bottom]) => {
    const canvas = document.getElementById('playfield');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const [first, last] = [Math.floor(top * canvas.height / 356), Math.ceil(bottom * canvas.height / 356)];
    for (let at = 0; at < data.length; at += 4) {
      const row = Math.floor(at / 4 / canvas.width);
      if ((row < first || row >= last) && data[at] === red && data[at + 1] === green && data[at + 2] === blue)
        return `the bar's colour on row ${row}`;
    }
    return true;
  }, [...Colour.bar, BarTop, 200]), { timeout: 5000, interval: 50 });
}

// ---- strokes

// The playfield pixel under a pointer at whole CSS pixel (px, py): the canvas's box on the
// screen divided into the field's pixels, truncated.
function gamePixel(field, [px, py]) {
  return [Math.floor((px - field.left) * FieldWidth / field.width), Math.floor((py - field.top) * FieldHeight / field.height)];
}

// A whole CSS pixel whose playfield pixel is (x, y) or, where the scale leaves that pixel
// without a CSS pixel of its own, the nearest one past it in the direction given (-1 up or
// left, +1 down or right).
function pointerFor(field, [x, y], [sx, sy] = [1, 1]) {
  const along = (target, start, size, fieldSize, step) => {
    let p = Math.floor(start + (target + 0.5) * size / fieldSize);
    const at = v => Math.floor((v - start) * fieldSize / size);
    while (at(p) > target) --p;
    while (at(p) < target) ++p;
    if (at(p) !== target && step < 0)
      --p;
    return p;
  };
  return [along(x, field.left, field.width, FieldWidth, sx), along(y, field.top, field.height, FieldHeight, sy)];
}

async function strokeAt(tab, field, press, release, pressSide, releaseSide) {
  const from = pointerFor(field, press, pressSide);
  const to = pointerFor(field, release, releaseSide);
  const middle = [Math.round((from[0] + to[0]) / 2), Math.round((from[1] + to[1]) / 2)];
  await tab.stroke([from, middle, to]);
  return { from, to, game: [gamePixel(field, from), gamePixel(field, to)] };
}

// The bar's last column and the one after it, at its middle row, are bar and background
// (where the store leaves either out, the nearest column shown on its side).
function expectBarEnd(tab, last, what) {
  return until(`${what}: the bar ends at column ${last}`, async () => {
    const [end, past] = await fieldPixels(tab, [[last, 180, -1], [last + 1, 180, 1]]);
    return (end.join() === Colour.bar.join() && past.join() === Colour.background.join()) || `columns ${last}, ${last + 1}: ${end} / ${past}`;
  }, { timeout: 5000, interval: 30 });
}

// Steps(count) played in a game of their own, begun for them: by START! when no game runs
// (the count from 0), else by Ctrl+R (the count goes on). Count is the game's count so far;
// Steps answers it after them, and so does this. A game whose 15 s ran out before its steps
// were done (a busy machine slowed the driver, which says nothing of the page) has its
// result closed and the steps played again in a game from START!, at most three times in
// all, each try said on the output.
async function inGame(tab, count, steps) {
  for (let tried = 1; ; ++tried) {
    if (await isOpen(tab, 'result'))
      await stopGame(tab);
    if (!(await startHidden(tab))) {
      await clickOn(tab, '#start');
      await until('START! clicked', () => startHidden(tab));
      count = 0;
    } else {
      await restartByKeys(tab);
    }
    const begun = await pageClock(tab);
    try {
      return await steps(count);
    } catch (error) {
      const ranOut = (await pageClock(tab)) - begun > GameLengthMs && await isOpen(tab, 'result');
      if (!ranOut || tried >= 3)
        throw error;
      console.log(`# try ${tried}: the game's 15 s ran out before its steps were done (${error.message.split('\n')[0]}); played again`);
    }
  }
}

const pageClock = tab => tab.evaluate(() => performance.now());

// 終了 by the mouse: the game ends at once, START! waits.
async function exitByMenu(tab) {
  await clickOn(tab, '.menubar button[data-access-key="s"]');
  await clickOn(tab, '[data-command="exit"]');
  await until('終了 ended the game', async () => !(await startHidden(tab)));
}

// No game left running: its result closed if it has ended, else ended by 終了.
async function stopGame(tab) {
  if (await isOpen(tab, 'result')) {
    await tab.press('Enter');
    await until('the result closed', async () => !(await isOpen(tab, 'result')));
  } else if (await startHidden(tab)) {
    await exitByMenu(tab);
  }
  await until('START! waits', async () => !(await startHidden(tab)));
}

// The window's Ctrl+R: the game begins anew (the full bar, the clock from 0), the count
// goes on, the page is not reloaded.
async function restartByKeys(tab) {
  await tab.evaluate(() => { window.zorbelNotReloaded = true; });
  await tab.press('r', ['Control']);
  await expectBarEnd(tab, FullBar.left + FullBar.length - 1, 'Ctrl+R: the full bar');
  assert.equal(await tab.evaluate(() => window.zorbelNotReloaded === true), true, 'Ctrl+R did not reload the page');
  assert.equal(await startHidden(tab), true, 'Ctrl+R: START! stays hidden');
}

// Game frames a second, while a chip that a cut has launched is in flight: the playfield
// changes at every tick's frame (the scoreboard's time alone need not, where the browser's
// face writes its last digit past the playfield's edge). The page's canvas is sampled at
// every frame of the browser's rendering for a while from now on; framesPerSecond() then
// answers how often it changed, from its first change to its last.
function sampleFrames(tab) {
  return tab.evaluate(spanMs => {
    const canvas = document.getElementById('playfield');
    const context = canvas.getContext('2d');
    const changes = [];
    window.zorbelFrames = { changes, done: false };
    let last = '';
    const started = performance.now();
    const look = now => {
      // Every fourth pixel of every fourth row: a chip is far larger, and the sampling must
      // cost the page little.
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let hash = 0x811c9dc5;
      for (let y = 0; y < canvas.height; y += 4)
        for (let at = y * canvas.width * 4; at < (y + 1) * canvas.width * 4; at += 16)
          hash = Math.imul(hash ^ data[at] ^ (data[at + 1] << 8) ^ (data[at + 2] << 16), 0x01000193);
      if (String(hash) !== last) {
        last = String(hash);
        changes.push(now);
      }
      if (now - started < spanMs)
        requestAnimationFrame(look);
      else
        window.zorbelFrames.done = true;
    };
    requestAnimationFrame(look);
    return true;
  }, FpsWindowMs);
}

async function framesPerSecond(tab) {
  await until('the frames sampled', () => tab.evaluate(() => window.zorbelFrames.done), { timeout: FpsWindowMs + 5000, interval: 100 });
  const changes = await tab.evaluate(() => window.zorbelFrames.changes);
  // The first change may be the stroke's own frame; the flight's frames follow it.
  return changes.length > 2 ? (changes.length - 2) * 1000 / (changes.at(-1) - changes[1]) : 0;
}

function boxWhole(box, viewport) {
  return box.left >= 0 && box.top >= 0 && box.right <= viewport.width + 0.001 && box.bottom <= viewport.height + 0.001;
}

// The box open, whole in the viewport, its OK in it and clickable where it is drawn (read
// at once, and again until so: a box is placed anew whenever the screen changes).
async function checkBox(tab, id, viewport, what) {
  let place;
  await until(`${what}: whole in the viewport, its OK in reach`, async () => {
    place = await tab.evaluate(id => {
      const box = document.getElementById(id).getBoundingClientRect().toJSON();
      const okButton = document.querySelector(`#${id} [data-ok]`);
      const ok = okButton.getBoundingClientRect().toJSON();
      const hit = document.elementFromPoint(Math.floor(ok.left + ok.width / 2), Math.floor(ok.top + ok.height / 2));
      return { box, ok, hit: hit === okButton };
    }, id);
    return (boxWhole(place.box, viewport) && boxWhole(place.ok, viewport) && place.ok.width > 30 && place.hit) || JSON.stringify(place);
  }, { timeout: 5000, interval: 50 });
  return place.box;
}

// ---- the checks

// A game by the mouse: the rule's edges at the desktop's size; strokes at the pixels under
// the pointer in a small window and a phone-sized one (each begun anew by Ctrl+R); the
// result, its keys; the canvas's store at each size. Figures: Record(key, value).
export async function playGameAtEverySize(tab, url, record, phone = Sizes.phone) {
  await tab.viewport(Sizes.desktop.width, Sizes.desktop.height);
  await openPage(tab, url);
  let layout = await fitted(tab, Sizes.desktop);
  record('desktop', { field: layout.field, store: layout.store, shot: await checkStore(tab, layout, Sizes.desktop.name) });

  let field = layout.field;
  // Pressed on the bar's top row, released on the first row below it, with a drift of 9
  // they cut; with a drift of 10, or released on the bar's last row, they do not.
  let cuts = await inGame(tab, 0, async count => {
    await strokeAt(tab, field, [300, BarTop], [300, 200]);
    await expectBarEnd(tab, 299, 'cut at 300');
    await strokeAt(tab, field, [250, 150], [260, 210]);
    await strokeAt(tab, field, [200, 150], [200, 199]);
    await frames(tab, 4);
    await expectBarEnd(tab, 299, 'after a drift of 10 and a release on the bar');
    return count + 1;
  });
  // A game lasts 15 s, and a busy machine takes a while over each step: the rest is played
  // in a game begun anew (the bar and the clock restart, the count goes on).
  cuts = await inGame(tab, cuts, async count => {
    await sampleFrames(tab);
    await strokeAt(tab, field, [250, BarTop], [259, 200]);
    record('fps', await framesPerSecond(tab));
    await expectBarEnd(tab, 253, 'cut at 254, drifting 9');
    assert.equal(await announced(tab), `Count:${count + 1}`);
    // Released under the canvas: the game gets the position as it is, past the field, and
    // the stroke cuts (the longer piece, right of the cut, stays).
    const past = await strokeAt(tab, field, [150, 150], [150, 380]);
    assert.ok(past.to[1] > field.bottom, 'the release lies under the canvas');
    await until('cut at 150 by a release under the canvas', async () => {
      const [before, first] = await fieldPixels(tab, [[149, 180, -1], [150, 180, 1]]);
      return (before.join() === Colour.background.join() && first.join() === Colour.bar.join()) || `columns 149, 150: ${before} / ${first}`;
    }, { timeout: 5000, interval: 30 });
    assert.equal(await announced(tab), `Count:${count + 2}`);
    return count + 2;
  });

  // Scaled down: a stroke reaches the game at the playfield pixels under the pointer, each
  // size in a game of its own, begun once the window has been sized and its store checked
  // (a game running meanwhile might end, and its result cover the playfield).
  for (const size of [Sizes.small, phone]) {
    await stopGame(tab);
    await tab.viewport(size.width, size.height);
    layout = await fitted(tab, size);
    field = layout.field;
    const shot = await checkStore(tab, layout, size.name);
    let first;
    cuts = await inGame(tab, cuts, async count => {
      // Across the full bar at 300: the longer piece, left of the cut, stays.
      first = await strokeAt(tab, field, [300, BarTop], [300, 200], [1, -1], [1, 1]);
      const cut = Math.trunc((first.game[0][0] + first.game[1][0]) / 2);
      assert.ok(first.game[0][1] <= BarTop && first.game[1][1] >= 200, `${size.name}: the stroke ${JSON.stringify(first.game)} spans the bar`);
      await expectBarEnd(tab, cut - 1, `${size.name}: cut at ${cut}, under the pointer`);
      // Released on the bar's last row: no cut.
      await strokeAt(tab, field, [150, 150], [150, 199], [1, 1], [1, -1]);
      await frames(tab, 4);
      await expectBarEnd(tab, cut - 1, `${size.name}: released on the bar's last row`);
      assert.equal(await announced(tab), `Count:${count + 1}`);
      return count + 1;
    });
    record(size === Sizes.small ? 'small' : 'phone', { size: `${size.width}x${size.height}`, field, store: layout.store, shot, stroke: first });
  }

  // The result, whole in the phone-sized window; Esc leaves it, Enter closes it.
  await until('the result dialog open', () => isOpen(tab, 'result'), { timeout: ResultTimeoutMs, interval: 100 });
  assert.equal(await tab.evaluate(() => document.getElementById('result-text').textContent), `${cuts}切れでした！`);
  const viewport = (await layoutOf(tab)).viewport;
  record('result', await checkBox(tab, 'result', viewport, 'the result'));
  await tab.press('Escape');
  await frames(tab, 4);
  assert.equal(await isOpen(tab, 'result'), true, 'Esc leaves the result open');
  await tab.press('Enter');
  await until('Enter closed the result', async () => !(await isOpen(tab, 'result')));
  await until('START! again', async () => !(await startHidden(tab)));
  await expectBarEnd(tab, FullBar.left + FullBar.length - 1, 'the full bar again');
}

// The menus by the mouse in a small window: ゲーム開始 starts a game, the version box opens
// whole and its OK closes it, 終了 ends the game at once and START! waits.
export async function useTheMenus(tab, url) {
  await tab.viewport(Sizes.small.width, Sizes.small.height);
  await openPage(tab, url);
  const { field, viewport } = await fitted(tab, Sizes.small);
  await clickOn(tab, '.menubar button[data-access-key="s"]');
  await until('システム open', () => tab.evaluate(() => !document.querySelector('[data-command="start"]').closest('.popup').hidden));
  await clickOn(tab, '[data-command="start"]');
  await until('ゲーム開始 started a game', () => startHidden(tab));
  const stroke = await strokeAt(tab, field, [300, 150], [300, 210]);
  await expectBarEnd(tab, Math.trunc((stroke.game[0][0] + stroke.game[1][0]) / 2) - 1, 'a cut in the game the menu started');

  await clickOn(tab, '.menubar button[data-access-key="h"]');
  await clickOn(tab, '[data-command="version"]');
  await until('the version box open', () => isOpen(tab, 'version'));
  assert.equal(await tab.evaluate(() => document.getElementById('version-text').textContent), 'ゾルベル Version 1.00');
  await checkBox(tab, 'version', viewport, 'the version box');
  await clickOn(tab, '#version [data-ok]');
  await until('OK closed the version box', async () => !(await isOpen(tab, 'version')));
  // 終了 in a game of a fresh 15 s, however long the steps above took.
  await inGame(tab, 1, async count => {
    await exitByMenu(tab);
    await expectBarEnd(tab, FullBar.left + FullBar.length - 1, 'the full bar after 終了');
    await frames(tab, 4);
    assert.equal(await isOpen(tab, 'result'), false, '終了 shows no result');
    return count;
  });
}

// Loaded once from a server of its own, which is then stopped: the reload comes from the
// service worker's store and plays.
export async function reloadOffline(tab) {
  const server = await servePage(PageDir);
  let stopped = false;
  try {
    await openPage(tab, server.url);
    await until('the service worker in control', () => tab.evaluate(() => Boolean(navigator.serviceWorker?.controller)) , { timeout: 20000, interval: 100 });
    await server.stop();
    stopped = true;
    await tab.reload();
    await until('the first frame offline', async () => (await firstFrameShown(tab)) || 'not yet', { timeout: LoadTimeoutMs, interval: 100 });
    await startHeartbeat(tab);
    const { field } = await layoutOf(tab);
    await clickOn(tab, '#start');
    await until('START! clicked offline', () => startHidden(tab));
    await strokeAt(tab, field, [300, 150], [300, 210]);
    await expectBarEnd(tab, 299, 'a cut offline');
  } finally {
    if (!stopped)
      await server.stop();
  }
}

// The page served without its WebAssembly: the error box says so, naming the file, and
// Enter closes it. Answers the box's text.
export async function coreMissing(tab) {
  const core = await coreFileIn(PageDir);
  const dir = await mkdtemp(join(tmpdir(), 'zorbel-nocore-'));
  await cp(PageDir, dir, { recursive: true });
  for (const name of await readdir(dir))
    if (/\.wasm(\.(br|gz))?$/.test(name))
      await rm(join(dir, name));
  const server = await servePage(dir);
  try {
    await tab.goto(server.url);
    await until('the error box open', () => isOpen(tab, 'error'), { timeout: LoadTimeoutMs, interval: 100 });
    const text = await tab.evaluate(() => document.getElementById('error-text').textContent);
    assert.equal(text, `ゾルベルを読み込めませんでした（${core}）`);
    assert.equal(await tab.evaluate(() => document.getElementById('error-title').textContent), 'ゾルベル');
    await tab.press('Enter');
    await until('Enter closed the error box', async () => !(await isOpen(tab, 'error')));
    return text;
  } finally {
    await server.stop();
    await rm(dir, { recursive: true, force: true });
  }
}

// The ink rows of "Count:0" drawn as the page says it draws the scoreboard (the top of the
// character cell on row 8) with the font the texts' layer's context holds, on a canvas of
// the page's own document beside the playfield.
function referenceCountRows(tab) {
  return tab.evaluate(([red, green, blue]) => {
    const playfield = document.getElementById('playfield');
    const font = document.getElementById('scoreboard').getContext('2d').font;
    const canvas = document.createElement('canvas');
    canvas.width = 380;
    canvas.height = 160;
    playfield.after(canvas);
    try {
      const context = canvas.getContext('2d', { alpha: false });
      context.fillStyle = `rgb(${red}, ${green}, ${blue})`;
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.font = font;
      context.fillStyle = '#000';
      context.fillText('Count:0', 8, 8 + context.measureText('Count:0123456789').fontBoundingBoxAscent);
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let top = null, bottom = null;
      for (let y = 0; y < canvas.height; ++y)
        for (let x = 0; x < canvas.width; ++x) {
          const at = (y * canvas.width + x) * 4;
          if (data[at] !== red || data[at + 1] !== green || data[at + 2] !== blue) {
            top ??= y;
            bottom = y;
          }
        }
      return { font, top, bottom };
    } finally {
      canvas.remove();
    }
  }, Colour.background);
}

// Under the browser's language Locale: the page plays (no error box), the time is written
// with the locale's separator (a comma reaches below the baseline, a full stop does not),
// and the count's text sits where its face puts it, at the desktop's size.
export async function playInLanguage(tab, url, { language, comma }) {
  await tab.viewport(Sizes.desktop.width, Sizes.desktop.height);
  await openPage(tab, url);
  assert.equal(await tab.evaluate(() => navigator.language), language);
  await fitted(tab, Sizes.desktop);
  assert.equal(await isOpen(tab, 'error'), false, `no error box under ${language}`);
  await clickOn(tab, '#start');
  await until('START! clicked', () => startHidden(tab));
  const before = await announced(tab);
  const { count, time } = await textRows(tab);
  const below = time.bottom - count.bottom;
  if (comma)
    assert.ok(below >= 2, `under ${language} the time text reaches ${below} rows below the count's last row, not 2 or more (a comma)`);
  else
    assert.ok(Math.abs(below) <= 1, `under ${language} the time text ends ${below} rows off the count's last row (a full stop)`);
  const reference = await referenceCountRows(tab);
  assert.deepEqual([count.top, count.bottom], [reference.top, reference.bottom],
    `under ${language} the count's ink in the face drawn (${reference.font})`);
  assert.equal(before, '', 'no count announced before a cut');
  return { count, time, reference };
}

// At the pixel ratio of the browser's screen (Ratio, where the tab can emulate one): the
// canvas's store is the device pixels it covers in a window scaled to fit, and a stroke cuts
// at the pixel under the pointer. Answers the layout.
export async function storeAtDensity(tab, url, ratio) {
  await tab.viewport(Sizes.small.width, Sizes.small.height, ratio);
  await openPage(tab, url);
  const layout = await fitted(tab, Sizes.small);
  assert.equal(layout.ratio, ratio, 'the pixel ratio');
  const shot = await checkStore(tab, layout, `${Sizes.small.name} at ${ratio} device pixels a pixel`);
  await clickOn(tab, '#start');
  await until('START! clicked', () => startHidden(tab));
  await frames(tab, 2);
  const stroke = await strokeAt(tab, layout.field, [300, 150], [300, 210]);
  await expectBarEnd(tab, Math.trunc((stroke.game[0][0] + stroke.game[1][0]) / 2) - 1, `a cut at ${ratio} device pixels a pixel`);
  return { field: layout.field, store: layout.store, shot };
}
