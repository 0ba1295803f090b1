// What every test of the page shares: Debian's Chromium, a page of the game loaded and
// watched (its console, its errors, the moments its boxes open and close), the playfield's
// pixels, polling, and strokes by mouse and by touch. Input is always real input events sent
// to the browser; the page's own code is never called.
import assert from 'node:assert/strict';
import { AsyncLocalStorage } from 'node:async_hooks';
import { execFile, spawn } from 'node:child_process';
import { cp, mkdtemp, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { decodePng } from './engines/png.mjs';

export const PageUrl = process.env.ZORBEL_PAGE_URL;
if (!PageUrl)
  throw new Error('ZORBEL_PAGE_URL is not set: run the tests through tests/web/run.sh PAGE_DIR');

const ChromiumPath = '/usr/bin/chromium';
const ChromiumArgs = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// The game's fixed numbers, written out here rather than read from the page.
export const Colour = {
  background: [200, 255, 255],
  bar: [16, 200, 32],
  board: [230, 230, 200],
  knife: [255, 255, 255],
};
export const FieldWidth = 500;
export const FieldHeight = 356;
export const BarTop = 160;
export const BarBottom = 200; // the first row under the bar
export const FullBar = { left: 96, length: 300 };
export const StartButton = { left: 200, top: 96, width: 75, height: 25 };
export const GameLengthMs = 15000;
// How late the result may come after the game's 15 s, on a loaded machine, besides the time
// the machine kept the page from running at all (its heartbeat's gaps).
export const EndSlackMs = 500;
// The page's heartbeat: a timer this often, and the gap between two beats that counts as
// the page held up.
const BeatMs = 10;
const HeldUpGapMs = 50;

export function launch() {
  return chromium.launch({ executablePath: ChromiumPath, headless: true, args: ChromiumArgs });
}

// A browser whose tabs are hidden and shown as a user's are. Playwright keeps every page it
// opens "focused" and so visible; attached to a browser started here, with its defaults
// off, the tab under another one in the same window reports document.hidden, gets the
// throttled timers of a background tab and can be frozen. Returns { context, close() }.
export async function launchWithRealTabs() {
  const profile = await mkdtemp(join(tmpdir(), 'zorbel-tabs-'));
  const child = spawn(ChromiumPath, ['--headless', ...ChromiumArgs, '--remote-debugging-port=0',
    `--user-data-dir=${profile}`, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise(resolve => child.once('exit', resolve));
  // The browser's helper processes may still be writing the profile as the browser exits.
  const removeProfile = () => rm(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  try {
    const endpoint = await new Promise((resolve, reject) => {
      let text = '';
      child.stderr.on('data', chunk => {
        text += chunk;
        const found = /DevTools listening on (ws:\/\/\S+)/.exec(text);
        if (found)
          resolve(found[1]);
      });
      exited.then(code => reject(new Error(`Chromium exited (${code}) before listening:\n${text}`)));
    });
    child.stderr.resume();
    const browser = await chromium.connectOverCDP(endpoint, { noDefaults: true });
    return {
      context: browser.contexts()[0],
      async close() {
        await browser.close().catch(() => {});
        child.kill('SIGTERM');
        await exited;
        await removeProfile();
      },
    };
  } catch (error) {
    child.kill('SIGKILL');
    await exited;
    await removeProfile();
    throw error;
  }
}

// The page whose test body is running (GamePage.finish, whileWatched), for until() to ask
// how long a busy machine held it up: { heldUpLately(ms) }.
const watchedPage = new AsyncLocalStorage();

// Runs Run() with Page's stalls widening the waits in it (until).
export function whileWatched(page, run) {
  return watchedPage.run(page, run);
}

// Polls Check until it answers true; any other answer describes what is there instead and
// ends up in the failure. It fails once a check begun Timeout ms after the first still does
// not answer true; a busy machine that held the test up gets that time on top, and only
// that: the time this process itself was kept from running (its polls' sleeps that came
// late), and the time the page was (Stalled(ms): how long it was held up in the last ms; by
// default the heartbeat of the game page whose test this is, if any).
export async function until(what, check, { timeout = 5000, interval = 25, stalled = defaultStall() } = {}) {
  const started = Date.now();
  let allowed = timeout;
  let ownHeldUp = 0;
  for (;;) {
    const began = Date.now();
    const verdict = await check();
    if (verdict === true)
      return;
    if (began - started > allowed) {
      const pageHeldUp = stalled ? await stalled(Date.now() - started) : 0;
      allowed = timeout + ownHeldUp + pageHeldUp;
      if (began - started > allowed) {
        const held = ownHeldUp + pageHeldUp;
        assert.fail(`${what}: not so after ${timeout} ms${held ? ` and the ${held.toFixed(0)} ms the test was held up` : ''}; instead: ${verdict}`);
      }
    }
    const slept = Date.now();
    await delay(interval);
    const late = Date.now() - slept - interval;
    if (late >= HeldUpGapMs)
      ownHeldUp += late;
  }
}

// A page that cannot answer (frozen, say) counts as not held up.
const StallAnswerMs = 5000;
function defaultStall() {
  const page = watchedPage.getStore();
  return page ? ms => Promise.race([page.heldUpLately(ms).catch(() => 0), delay(StallAnswerMs).then(() => 0)]) : null;
}

// Pages being loaded, and who waits for none to be. Tests side by side first load their
// pages, then play: no game's 15 s should run while other pages are still loading, which
// takes most of the machine. (Tests run side by side all begin loading before any page is
// loaded.)
let pagesLoading = 0;
let loadWaiters = [];

// Counts a page as loading until the function answered is called (once or more).
export function pageLoading() {
  ++pagesLoading;
  let done = false;
  return () => {
    if (done)
      return;
    done = true;
    if (--pagesLoading === 0)
      loadWaiters.splice(0).forEach(resolve => resolve());
  };
}

export function allPagesLoaded() {
  return pagesLoading === 0 ? Promise.resolve() : new Promise(resolve => loadWaiters.push(resolve));
}

// The games under way, each until its context is closed. A test that the runner has ended
// for its time goes on running; the browser it plays in must stay open until it is done, or
// its next call would fail on the closed browser and hide why it was late.
const gamesUnderWay = new Set();
// How long closeBrowser waits for the games still under way.
const SettleTimeoutMs = 60000;

// Closes a browser once every game under way has settled (at most SettleTimeoutMs): for a
// test file's after().
export async function closeBrowser(browser) {
  if (!browser)
    return;
  let timer;
  await Promise.race([Promise.allSettled([...gamesUnderWay]),
    new Promise(resolve => { timer = setTimeout(resolve, SettleTimeoutMs); })]);
  clearTimeout(timer);
  await browser.close();
}

// Collects in ERRORS the console's errors of PAGE and its uncaught errors.
export function watchErrors(page, errors) {
  page.on('console', message => message.type() === 'error' && errors.push(message.text()));
  page.on('pageerror', error => errors.push(`page error: ${error.message}`));
}

// A page in a context of its own whose start is changed by Setup(page) (routes, scripts run
// before the page's own); Run(page, errors) then gets it loaded, with the console's errors
// and the page's. Unlike withGame, an error fails nothing by itself.
export async function withStart(browser, setup, run) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const errors = [];
    watchErrors(page, errors);
    await setup(page);
    await page.goto(PageUrl);
    await run(page, errors);
  } finally {
    await context.close();
  }
}

// A page of the game in a context of its own: Run(game) gets a GamePage once every page
// being loaded has loaded, and the page is closed after it. The test fails on any console
// error or uncaught error of the page.
export function withGame(browser, options, run) {
  const playing = playGame(browser, options, run);
  const settled = playing.catch(() => {});
  gamesUnderWay.add(settled);
  settled.then(() => gamesUnderWay.delete(settled));
  return playing;
}

async function playGame(browser, options, run) {
  const loaded = pageLoading();
  let context = null;
  try {
    context = await browser.newContext({ deviceScaleFactor: 1, ...options });
    const game = await GamePage.open(context, await context.newPage());
    loaded();
    await allPagesLoaded();
    await game.finish(run);
  } finally {
    loaded();
    await context?.close();
  }
}

// Installed in the page after it has loaded: a log of the input as it arrives, of what the
// page did with keys (seen after the page's own handlers), and of START! and the boxes
// appearing and going, each with its time on the page's clock.
function installProbe() {
  const log = [];
  window.zorbelProbe = log;
  const now = () => performance.now();
  for (const type of ['click', 'keydown'])
    window.addEventListener(type, event => log.push({ what: type, key: event.key, ctrl: event.ctrlKey, t: now() }), true);
  const verdict = event => log.push({ what: 'key handled', key: event.key, ctrl: event.ctrlKey, prevented: event.defaultPrevented });
  window.addEventListener('keydown', verdict);
  for (const dialog of document.querySelectorAll('dialog'))
    dialog.addEventListener('keydown', verdict);
  const watch = (element, attribute) => new MutationObserver(() => {
    log.push({ what: `${element.id} ${attribute}`, value: element.hasAttribute(attribute), t: now() });
  }).observe(element, { attributes: true, attributeFilter: [attribute] });
  watch(document.getElementById('start'), 'hidden');
  watch(document.getElementById('result'), 'open');
  watch(document.getElementById('version'), 'open');
  document.addEventListener('visibilitychange', () => log.push({ what: 'visibility', value: document.visibilityState, t: now() }));
  for (const type of ['freeze', 'resume'])
    document.addEventListener(type, () => log.push({ what: type, t: now() }));
}

// Installed beside the probe: a beat of the page's main thread every BeatMs, so that a test
// can tell a page that a busy machine kept from running from one that was late by itself.
function installHeartbeat(beatMs) {
  if (window.zorbelBeats)
    return;
  const beats = [];
  window.zorbelBeats = beats;
  setInterval(() => beats.push(performance.now()), beatMs);
}

// In the page: how long its main thread did not run between From and To on its clock (To
// null: now; From below 0: that long before To), from its heartbeat: the gaps between beats
// of GapMs or more, less a beat each. 0 without a heartbeat.
function heldUpOnPage([from, to, beatMs, gapMs]) {
  to ??= performance.now();
  if (from < 0)
    from += to;
  // From the last beat before From to the first one after To: the gaps that they lie in.
  const all = window.zorbelBeats ?? [];
  const first = Math.max(0, all.findLastIndex(at => at < from));
  const last = all.findIndex(at => at > to);
  const beats = all.slice(first, last < 0 ? undefined : last + 1);
  let held = 0;
  for (let i = 1; i < beats.length; ++i) {
    const gap = Math.min(beats[i], to) - Math.max(beats[i - 1], from);
    if (beats[i] - beats[i - 1] >= gapMs && gap > 0)
      held += gap - beatMs;
  }
  return held;
}

// The heartbeat for a tab of another engine's driver (engines/tabs.mjs: evaluate(fn, ...args)),
// and how long that tab was held up lately.
export const startHeartbeat = tab => tab.evaluate(installHeartbeat, BeatMs);
export const tabHeldUpLately = (tab, ms) => tab.evaluate(heldUpOnPage, [-ms, null, BeatMs, HeldUpGapMs]);

// Installed beside the probe, so that the browser compiles them once: readings of the
// playfield canvas's backing store (the game's frame, a pixel a game pixel) and of the
// scoreboard's layers above it, each answering something small.
function installPixelReader() {
  const canvas = document.getElementById('playfield');
  const context = canvas.getContext('2d');
  // Each layer with the field's columns it covers: the texts' layers hold the count (across
  // the band) and the time (over its cell).
  const layers = [[canvas, 0, 500], [document.getElementById('scoreboard'), 0, 500],
    [document.getElementById('scoreboard-time'), 380, 500]];
  const read = () => context.getImageData(0, 0, canvas.width, canvas.height).data;
  window.zorbelPixels = {
    // Whether the colour fills exactly [left, end) in rows [top, bottom) and nowhere else
    // among rows [fromRow, toRow) (all by default): true, or the first row that differs and
    // its runs of the colour.
    only([red, green, blue], { left, end, top, bottom, fromRow = 0, toRow = canvas.height }) {
      const { width } = canvas;
      const data = context.getImageData(0, fromRow, width, toRow - fromRow).data;
      for (let y = fromRow; y < toRow; ++y) {
        const runs = [];
        let start = -1;
        for (let x = 0; x <= width; ++x) {
          const at = ((y - fromRow) * width + x) * 4;
          const same = x < width && data[at] === red && data[at + 1] === green && data[at + 2] === blue;
          if (same && start < 0)
            start = x;
          else if (!same && start >= 0) {
            runs.push(`${start}..${x - 1}`);
            start = -1;
          }
        }
        const want = y >= top && y < bottom ? `${left}..${end - 1}` : '';
        if (runs.join(' ') !== want)
          return `row ${y} has it in ${runs.join(' ') || 'no column'}, not ${want || 'none'}`;
      }
      return true;
    },
    // How many pixels have exactly this colour.
    count([red, green, blue]) {
      const data = read();
      let count = 0;
      for (let at = 0; at < data.length; at += 4)
        count += data[at] === red && data[at + 1] === green && data[at + 2] === blue ? 1 : 0;
      return count;
    },
    // A digest of what a rectangle given in playfield pixels shows (the whole field without
    // one): the game's pixels and the scoreboard's texts over them.
    digest(rect) {
      let hash = 0x811c9dc5;
      for (const [layer, from, to] of layers) {
        const scaleX = layer.width / (to - from);
        const scaleY = layer === canvas ? layer.height / 356 : scaleX;
        const [left, top, right, bottom] = rect ? [Math.max(rect[0], from), rect[1], Math.min(rect[0] + rect[2], to), rect[1] + rect[3]]
          : [from, 0, to, layer.height / scaleY];
        const [x, y, w, h] = [(left - from) * scaleX, top * scaleY, (right - left) * scaleX, (bottom - top) * scaleY].map(Math.round);
        const rows = Math.min(h, layer.height - y);
        if (w <= 0 || rows <= 0)
          continue;
        const data = layer.getContext('2d').getImageData(x, y, w, rows).data;
        for (let at = 0; at < data.length; ++at)
          hash = Math.imul(hash ^ data[at], 0x01000193);
      }
      return `${layers.map(([layer]) => `${layer.width}x${layer.height}`).join('+')}:${(hash >>> 0).toString(16)}`;
    },
    // The colours of backing-store pixels [x, y].
    at(points) {
      const { width } = canvas;
      const data = read();
      return points.map(([x, y]) => [...data.slice((y * width + x) * 4, (y * width + x) * 4 + 3)]);
    },
  };
}

// The scoreboard's time, which every tick of a game writes anew.
const TimeArea = [380, 0, 120, 40];

export class GamePage {
  page;
  context;
  #problems = [];
  #canvasBox;
  #cdp = null;

  static async open(context, page) {
    const game = new GamePage(context, page);
    await game.#load();
    return game;
  }

  constructor(context, page) {
    this.context = context;
    this.page = page;
    page.on('console', message => {
      if (message.type() === 'error')
        this.#problems.push(`console error: ${message.text()}`);
    });
    page.on('pageerror', error => this.#problems.push(`page error: ${error.message}`));
  }

  async #load() {
    await this.page.goto(PageUrl);
    await this.page.waitForFunction(() => performance.getEntriesByName('zorbel-first-frame').length > 0,
      null, { timeout: 10000 });
    await this.page.evaluate(installProbe);
    await this.page.evaluate(installPixelReader);
    await this.page.evaluate(installHeartbeat, BeatMs);
    this.#canvasBox = await this.page.locator('#playfield').boundingBox();
  }

  // Runs the test body, then fails on what the page reported, even when the body passed. The
  // waits in the body (until) are widened by the time the machine held this page up.
  async finish(run) {
    let failure = null;
    try {
      await whileWatched(this, () => run(this));
    } catch (error) {
      failure = error;
    }
    const problems = this.#problems.join('\n');
    if (failure) {
      if (problems)
        failure.message += `\nand the page reported:\n${problems}`;
      failure.message += `\nthe page then: ${await this.#describe()}`;
      throw failure;
    }
    assert.equal(problems, '', 'the page reported errors');
  }

  // The page's state for a failure's message: focus, boxes, menus, START!, recent events.
  #describe() {
    return this.page.evaluate(() => {
      const active = document.activeElement;
      return JSON.stringify({
        focus: active ? `${active.tagName}#${active.id} ${active.textContent.trim().slice(0, 20)}` : null,
        open: [...document.querySelectorAll('dialog')].filter(dialog => dialog.open).map(dialog => dialog.id),
        menus: [...document.querySelectorAll('.popup')].filter(popup => !popup.hidden).map(popup => popup.getAttribute('aria-label')),
        startHidden: document.getElementById('start').hidden,
        recent: window.zorbelProbe.slice(-12).map(({ t, ...entry }) => ({ ...entry, t: t === undefined ? undefined : Math.round(t) })),
      }, null, 1);
    }).catch(error => `unreadable (${error.message})`);
  }

  async cdp() {
    this.#cdp ??= await this.context.newCDPSession(this.page);
    return this.#cdp;
  }

  // The middle of playfield pixel (x, y) in the page's CSS pixels.
  client(x, y) {
    const box = this.#canvasBox;
    return [box.x + (x + 0.5) * box.width / FieldWidth, box.y + (y + 0.5) * box.height / FieldHeight];
  }

  get canvasBox() { return this.#canvasBox; }

  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }

  // ---- the page's state

  probeLog() { return this.page.evaluate(() => window.zorbelProbe); }

  async events(what) {
    return (await this.probeLog()).filter(entry => entry.what === what);
  }

  startHidden() { return this.page.evaluate(() => document.getElementById('start').hidden); }
  resultOpen() { return this.page.evaluate(() => document.getElementById('result').open); }
  versionOpen() { return this.page.evaluate(() => document.getElementById('version').open); }
  announced() { return this.page.evaluate(() => document.getElementById('announcer').textContent); }

  // ---- pixels

  count(colour) { return this.page.evaluate(colour => window.zorbelPixels.count(colour), colour); }
  digest(rect) { return this.page.evaluate(rect => window.zorbelPixels.digest(rect), rect); }
  // The colours of backing-store pixels [x, y].
  pixels(points) { return this.page.evaluate(points => window.zorbelPixels.at(points), points); }

  // Whether the frame's green is a bar [left, left + length) in rows 160 to 199 and nothing
  // else (or, with barRowsOnly, nothing else in those rows): true, or a description.
  barVerdict({ left, length }, { barRowsOnly = false } = {}) {
    const shape = { left, end: left + length, top: BarTop, bottom: BarBottom };
    if (barRowsOnly)
      Object.assign(shape, { fromRow: BarTop, toRow: BarBottom });
    return this.page.evaluate(([colour, shape]) => window.zorbelPixels.only(colour, shape), [Colour.bar, shape]);
  }

  // Waits until the frame shows exactly this bar and no chip.
  expectBar(bar, what = 'the bar', timeout = 3000) {
    return until(`${what}: bar ${bar.left}..${bar.left + bar.length - 1} alone`, () => this.barVerdict(bar), { timeout, interval: 50 });
  }

  // Waits until the bar's rows show exactly this bar: a chip may still be falling below.
  expectBarRows(bar, what = 'the bar', timeout = 3000) {
    return until(`${what}: bar ${bar.left}..${bar.left + bar.length - 1} alone in its rows`,
      () => this.barVerdict(bar, { barRowsOnly: true }), { timeout, interval: 30 });
  }

  // Waits for N frames of the browser's rendering.
  frames(count) {
    return this.page.evaluate(count => new Promise(resolve => {
      const next = () => (--count > 0 ? requestAnimationFrame(next) : resolve());
      requestAnimationFrame(next);
    }), count);
  }

  // Waits for N ticks of the game: its time changes at every one.
  async ticks(count) {
    let seen = await this.digest(TimeArea);
    for (let tick = 0; tick < count; ++tick) {
      await until(`tick ${tick + 1} of ${count}`, async () => {
        const now = await this.digest(TimeArea);
        if (now === seen)
          return 'the time on the scoreboard did not change';
        seen = now;
        return true;
      }, { timeout: 2000, interval: 20 });
    }
  }

  // ---- input

  async clickStart() {
    const box = await this.page.locator('#start').boundingBox();
    await this.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  }

  // A stroke of the mouse's primary button, in playfield pixels.
  async stroke([pressX, pressY], [releaseX, releaseY], { steps = 2 } = {}) {
    const mouse = this.page.mouse;
    await mouse.move(...this.client(pressX, pressY));
    await mouse.down();
    await mouse.move(...this.client(releaseX, releaseY), { steps });
    await mouse.up();
  }

  // One finger from one place of the page to another, in CSS pixels.
  async swipe([fromX, fromY], [toX, toY], { steps = 6 } = {}) {
    const cdp = await this.cdp();
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    await touch('touchStart', [{ x: fromX, y: fromY, id: 1 }]);
    for (let step = 1; step <= steps; ++step) {
      const x = fromX + (toX - fromX) * step / steps;
      const y = fromY + (toY - fromY) * step / steps;
      await touch('touchMove', [{ x, y, id: 1 }]);
    }
    await touch('touchEnd', []);
  }

  async tap([x, y]) {
    await this.swipe([x, y], [x, y], { steps: 0 });
  }

  // A stroke of one finger, in playfield pixels.
  touchStroke(press, release, options) {
    return this.swipe(this.client(...press), this.client(...release), options);
  }

  // Drags the box's title bar by (dx, dy) with the mouse.
  async dragTitle(dialogId, dx, dy) {
    const title = await this.page.locator(`#${dialogId} h2`).boundingBox();
    const [x, y] = [title.x + 20, title.y + title.height / 2];
    await this.page.mouse.move(x, y);
    await this.page.mouse.down();
    await this.page.mouse.move(x + dx, y + dy, { steps: 5 });
    await this.page.mouse.up();
  }

  box(selector) { return this.page.locator(selector).boundingBox(); }

  // ---- the end of a game

  // Waits for the result dialog of the game started (or restarted) at StartedAt on the
  // page's clock, checks that it came 15 s after, and answers its text. The result may come
  // later by as long as the machine held the page up after the 15 s.
  async result(startedAt, { timeout = GameLengthMs + 10000 } = {}) {
    await until('the result dialog open', () => this.resultOpen(), { timeout, interval: 50 });
    const opened = (await this.events('result open')).filter(entry => entry.value).at(-1);
    const length = opened.t - startedAt;
    const heldUp = await this.heldUp(startedAt + GameLengthMs, opened.t);
    assert.ok(length > GameLengthMs && length <= GameLengthMs + EndSlackMs + heldUp,
      `the result came ${length.toFixed(1)} ms after the start, not in (${GameLengthMs}, ${GameLengthMs + EndSlackMs}]`
      + (heldUp ? ` and the ${heldUp.toFixed(0)} ms the page was held up` : ''));
    return this.page.evaluate(() => document.getElementById('result-text').textContent);
  }

  // How long the page's main thread did not run in the last Ms of its clock.
  heldUpLately(ms) { return this.page.evaluate(heldUpOnPage, [-ms, null, BeatMs, HeldUpGapMs]); }

  // How long the page's main thread did not run between From and To (the page's clock): the
  // gaps of its heartbeat of HeldUpGapMs or more, less a beat each.
  heldUp(from, to) { return this.page.evaluate(heldUpOnPage, [from, to, BeatMs, HeldUpGapMs]); }

  // When the last game started, on the page's clock: the input that hid START!, seen before
  // the page handled it. (START!'s observer itself runs only after the page has handled
  // that input, its first paint of the game included.)
  async startedAt() {
    const log = await this.probeLog();
    const hid = log.findLastIndex(entry => entry.what === 'start hidden' && entry.value);
    assert.ok(hid >= 0, 'START! never hid');
    const input = log.slice(0, hid).reverse().find(entry => entry.what === 'click' || entry.what === 'keydown');
    assert.ok(input, 'no input before START! hid');
    return input.t;
  }
}

// A key as another keyboard layout than the driver's US one types it, sent through the
// browser's input as a real key press (down, then up): Key is the character that the layout
// gives (or the key's name), Code the key's place on the keyboard, KeyCode its Windows
// virtual-key code, Modifiers the sum of Alt 1, Ctrl 2, Meta 4, Shift 8.
export async function pressOnLayout(game, { key, code, keyCode, modifiers = 0 }) {
  const cdp = await game.cdp();
  const text = modifiers === 0 && key.length === 1 ? key : '';
  const event = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, modifiers };
  await cdp.send('Input.dispatchKeyEvent', { ...event, type: text ? 'keyDown' : 'rawKeyDown', text, unmodifiedText: text });
  await cdp.send('Input.dispatchKeyEvent', { ...event, type: 'keyUp' });
}

// The page's focus: the focused element's id, or its text when it has no id ('' for none,
// 'body' for the page itself).
export function focusName(game) {
  return game.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body)
      return 'body';
    return active.id || active.textContent.trim();
  });
}

// Which menus are open, by their labels.
export function openMenus(game) {
  return game.evaluate(() => [...document.querySelectorAll('.popup')].filter(popup => !popup.hidden)
    .map(popup => popup.getAttribute('aria-label')));
}

// A click in the middle of the element that Selector finds.
export async function clickOn(game, selector) {
  const box = await game.box(selector);
  await game.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

// ---- the scoreboard (frames.test.mjs, engines/checks.mjs)

// The rows of the playfield that the scoreboard's two texts cover (any pixel of the text's
// layer that is not transparent): { count: { top, bottom }, time: { top, bottom } }, null
// for a text not drawn. A layer's rows are the device's: each is taken as the field's row
// it lies in (at one device pixel a pixel, the same row). Game: anything with the page's
// evaluate(fn, arg).
export function textRows(game) {
  return game.evaluate(() => {
    const found = { count: null, time: null };
    for (const [text, id, columns] of [['count', 'scoreboard', 500], ['time', 'scoreboard-time', 120]]) {
      const canvas = document.getElementById(id);
      const { width, height } = canvas;
      const scale = width / columns;
      const data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          if (data[(y * width + x) * 4 + 3] === 0)
            continue;
          const row = Math.floor(y / scale);
          found[text] ??= { top: row, bottom: row };
          found[text].bottom = row;
        }
      }
    }
    return found;
  });
}

// The count's layer of the scoreboard as the page drew it: its backing store's pixels (RGBA, not
// premultiplied, base64), its size, the colour it draws in, and its box in CSS pixels.
export function scoreboardLayer(game) {
  return game.evaluate(() => {
    const canvas = document.getElementById('scoreboard');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let at = 0; at < data.length; at += 0x8000)
      binary += String.fromCharCode(...data.subarray(at, at + 0x8000));
    const box = canvas.getBoundingClientRect();
    return { width: canvas.width, height: canvas.height, rgba: btoa(binary), colour: getComputedStyle(canvas).color,
      box: { left: box.left, top: box.top, width: box.width, height: box.height } };
  });
}

// Whether a screenshot (decoded: at(x, y) -> [r, g, b]) shows the count's half of its layer
// of the scoreboard pixel for pixel, at the device's resolution, over the field's
// background: each pixel of the layer blended over the background is the screen's pixel
// at the layer's place, to within Tolerance (the compositor's own rounding of the blend). A
// layer the browser enlarged or shrank, or blurred, or placed off the device's pixels,
// differs at the glyphs' edges by far more. The layer's place is its box's corner on the
// device's pixels, give or take the rounding (the best of the nearest places is taken).
// Answers { worst, inked, offset }: the largest difference, the count of inked pixels.
export function textsOnScreen(shot, layer, ratio) {
  const Tolerance = 2;
  const rgba = Buffer.from(layer.rgba, 'base64');
  const countColumns = Math.floor(380 * layer.width / 500);
  const text = layer.colour.match(/[\d.]+/g).slice(0, 3).map(Number);
  const left = Math.round(layer.box.left * ratio);
  const top = Math.round(layer.box.top * ratio);
  let best = null;
  for (const dy of [0, -1, 1]) {
    for (const dx of [0, -1, 1]) {
      let worst = 0, inked = 0;
      for (let y = 0; y < layer.height && worst <= Tolerance; ++y) {
        for (let x = 0; x < countColumns; ++x) {
          const at = (y * layer.width + x) * 4;
          const alpha = rgba[at + 3] / 255;
          inked += alpha > 0 ? 1 : 0;
          const seen = shot.at(left + dx + x, top + dy + y);
          for (let channel = 0; channel < 3; ++channel) {
            const colour = alpha ? rgba[at + channel] : text[channel];
            const wanted = colour * alpha + Colour.background[channel] * (1 - alpha);
            const difference = Math.abs(seen[channel] - wanted);
            worst = Math.max(worst, Number.isNaN(difference) ? 255 : difference); // off the screenshot
          }
        }
      }
      if (!best || worst < best.worst)
        best = { worst: Math.round(worst * 10) / 10, inked, offset: [dx, dy] };
    }
  }
  return best;
}

// ---- the page at any scale (screens.test.mjs, offline.test.mjs)

// The colours of playfield pixels [x, y], whatever the backing store's size: each read at
// a backing pixel whose centre the game pixel covers (a store smaller than the field, drawn
// without smoothing, shows each of its pixels in the colour of the game pixel under its
// centre). A game pixel that such a store leaves out is read, given [x, y, -1], at the
// nearest pixel shown left of or above it, given [x, y, 1] right of or below it, else at
// the backing pixel that holds its centre.
export function fieldPixels(game, points) {
  return game.evaluate(points => {
    const canvas = document.getElementById('playfield');
    const context = canvas.getContext('2d');
    const backing = (v, size, field, side) => {
      const first = Math.ceil(v * size / field - 0.5);
      if ((first + 0.5) * field / size < v + 1)
        return first;
      return side < 0 ? first - 1 : side > 0 ? first : Math.floor((v + 0.5) * size / field);
    };
    return points.map(([x, y, side = 0]) => {
      const bx = backing(x, canvas.width, 500, side);
      const by = backing(y, canvas.height, 356, 0);
      return [...context.getImageData(bx, by, 1, 1).data.slice(0, 3)];
    });
  }, points);
}

// What is on the screen, in device pixels, decoded here: { width, height, at(x, y), ratio,
// field(x, y) } (field: the device pixel x, y from the playfield's top-left corner, taken as
// the browser places a box, its corner rounded to the nearest device pixel);
// count(colour, [left, top, right, bottom]): how many device pixels of that rectangle of
// the field's have exactly the colour; extent(colour, { row } or { column }): along that row
// or column of the screen, the first and the last pixel of the colour, and how many pixels
// between them, both included, have it; colours({ left, top, right, bottom }): the colours
// in that rectangle of the screen, each as "r,g,b".
export async function fieldShot(game) {
  const [png, box, ratio] = await Promise.all([game.page.screenshot({ scale: 'device' }),
    game.page.locator('#playfield').boundingBox(), game.evaluate(() => devicePixelRatio)]);
  const shot = decodePng(png);
  const [left, top] = [Math.round(box.x * ratio), Math.round(box.y * ratio)];
  const field = (x, y) => shot.at(left + x, top + y);
  const count = (colour, [fromX, fromY, toX, toY]) => {
    let found = 0;
    for (let y = fromY; y < toY; ++y)
      for (let x = fromX; x < toX; ++x)
        found += field(x, y).join() === colour.join() ? 1 : 0;
    return found;
  };
  const extent = (colour, { row, column }) => {
    const length = row === undefined ? shot.height : shot.width;
    const has = i => (row === undefined ? shot.at(column, i) : shot.at(i, row)).join() === colour.join();
    let first = -1, last = -1, found = 0;
    for (let i = 0; i < length; ++i) {
      if (has(i)) {
        if (first < 0)
          first = i;
        last = i;
      }
    }
    for (let i = first; first >= 0 && i <= last; ++i)
      found += has(i) ? 1 : 0;
    return { first, last, count: found };
  };
  const colours = ({ left: fromX, top: fromY, right: toX, bottom: toY }) => {
    const seen = new Set();
    for (let y = fromY; y < toY; ++y)
      for (let x = fromX; x < toX; ++x)
        seen.add(shot.at(x, y).join());
    return [...seen];
  };
  return { ...shot, ratio, field, count, extent, colours };
}

// Where the window, the playfield and the boxes are, and what the browser shows: CSS pixels.
export function screenLayout(game) {
  return game.evaluate(() => {
    const box = id => document.getElementById(id).getBoundingClientRect().toJSON();
    const canvas = document.getElementById('playfield');
    const [count, time] = ['scoreboard', 'scoreboard-time'].map(id => document.getElementById(id));
    return {
      area: { width: visualViewport.width, height: visualViewport.height },
      scroll: { width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight },
      window: box('main-window'),
      field: box('playfield'),
      frame: { width: canvas.width, height: canvas.height },
      store: { width: count.width, height: count.height, heights: [count.height, time.height] }, // the texts' layers'
      ratio: devicePixelRatio,
    };
  });
}

// A browser whose screen has this device pixel ratio for real, not only emulated: there the
// browser's own count of the device pixels a box covers (device-pixel-content-box) is that
// screen's. Its pages are emulated at the same ratio (deviceScaleFactor).
export function launchAtDensity(ratio) {
  return chromium.launch({ executablePath: ChromiumPath, headless: true,
    args: [...ChromiumArgs, `--force-device-scale-factor=${ratio}`] });
}

// One finger from one place to another that comes to rest before it is lifted, as a finger
// that drags a box does. (A finger lifted while moving fast flings, and the browser takes
// the next tap as the one that stops the fling: that tap clicks nothing.)
export async function drag(game, [fromX, fromY], [toX, toY], { steps = 8 } = {}) {
  const cdp = await game.cdp();
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  await touch('touchStart', [{ x: fromX, y: fromY, id: 1 }]);
  for (let step = 1; step <= steps; ++step)
    await touch('touchMove', [{ x: fromX + (toX - fromX) * step / steps, y: fromY + (toY - fromY) * step / steps, id: 1 }]);
  for (let rest = 0; rest < 2; ++rest) {
    await game.frames(3);
    await touch('touchMove', [{ x: toX, y: toY, id: 1 }]);
  }
  await touch('touchEnd', []);
}

// A browser with a profile of its own on disk, as a user's is (a fresh context is like a
// private window, where the browser will install no app). Close() removes the profile.
export async function launchPersistent(options = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'zorbel-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: ChromiumPath, headless: true, args: ChromiumArgs, ...options });
  return {
    context,
    async close() {
      await context.close().catch(() => {});
      await rm(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

// The page's server (web/serve.mjs) on a folder of one's own, on a free port or the one
// given: { url, port, stop(), stderr(), exit }. Stopping it is the network gone for the page.
// Exit is null while it runs, else how it ended.
export async function servePage(dir, port = 0) {
  const serve = new URL('../../web/serve.mjs', import.meta.url).pathname;
  const child = spawn(process.execPath, [serve, dir, String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', chunk => { stderr += chunk; });
  let exit = null;
  const exited = new Promise(resolve => child.once('exit', (code, signal) => {
    exit = signal ? `killed by ${signal}` : `exited with ${code}`;
    resolve(code);
  }));
  const url = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', chunk => {
      text += chunk;
      const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(text);
      if (found)
        resolve(found[0]);
    });
    exited.then(code => reject(new Error(`the page's server exited (${code})`)));
  });
  return {
    url,
    port: Number(new URL(url).port),
    stderr: () => stderr,
    get exit() { return exit; },
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
  };
}

// The name of the core's WebAssembly in the built page's folder Dir, read from the folder.
export async function coreFileIn(dir = process.env.ZORBEL_PAGE_DIR) {
  const names = (await readdir(dir)).filter(name => /^zorbel-core\.[0-9a-f]{10}\.wasm$/.test(name));
  assert.equal(names.length, 1, `one core in ${dir}: ${JSON.stringify(names)}`);
  return names[0];
}

// The page's folder Out made by the page's own build step (web/pack.mjs) from the page's
// sources in Source and the core built beside the page under test (BUILD_DIR/core).
export async function packPage(source, out) {
  const root = new URL('../..', import.meta.url).pathname;
  const pageDir = process.env.ZORBEL_PAGE_DIR;
  if (!pageDir)
    throw new Error('ZORBEL_PAGE_DIR is not set: run the tests through tests/web/run.sh PAGE_DIR');
  await promisify(execFile)(process.execPath, [join(root, 'web/pack.mjs'), source, join(pageDir, '../core'),
    join(root, 'data/icons/32x32/io.github.zorbel.Zorbel.png'), out]);
}

// A build of the page's sources changed by Change(sourceDir), made by the same build step in
// Work/Name; answers its folder.
export async function makeBuild(work, name, change) {
  const source = join(work, `${name}-source`);
  const out = join(work, name);
  await cp(new URL('../../web/page', import.meta.url).pathname, source, { recursive: true });
  await change(source);
  await packPage(source, out);
  return out;
}
