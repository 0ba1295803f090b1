// The page on phones, tablets and desktop windows, in Chromium's emulation of each screen
// (its size, its pixel ratio, touch) with real touch input: the window whole in what the
// browser shows and as large as fits, the game's pixels whole blocks on the screen and the
// texts' layer exactly the device pixels it covers (read from a screenshot), no blended
// pixel at the bar's edges, the texts on the screen as drawn, strokes at
// the rule's edges mapped to the right playfield pixels, the boxes whole with their OK in
// reach (on a touch screen the result's OK and close button under a finger), no zoom by two
// fingers, and all of it again after the screen is turned. The screens run side by side.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  Colour, FullBar, GameLengthMs, GamePage, closeBrowser, drag, fieldPixels, fieldShot, launch, launchAtDensity, scoreboardLayer, screenLayout,
  textsOnScreen, until, withGame,
} from './helpers.mjs';
import { checkResultUnderFinger } from './fingers.mjs';

// A browser for each pixel ratio, whose screen has it for real: Chromium's emulation of a
// ratio alone leaves the pixels that the browser counts at the real screen's.
const browsers = new Map();
before(async () => {
  for (const ratio of [1, 1.5, 2, 2.625, 3])
    browsers.set(ratio, await (ratio === 1 ? launch() : launchAtDensity(ratio)));
});
after(() => Promise.all([...browsers.values()].map(browser => closeBrowser(browser))));
const browserFor = options => browsers.get(options.deviceScaleFactor ?? 1);

const TestTimeout = 90000;
// The window at its desktop size: the 500 by 356 playfield under a title bar and a menu bar
// of 22 pixels each, in a 1-pixel frame.
const WindowWidth = 502;
const WindowHeight = 402;

const phone = (width, height) => ({ viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
const Screens = [
  { name: 'a phone held upright (390 x 844)', options: phone(390, 844), touch: true },
  { name: 'a phone held sideways (844 x 390)', options: phone(844, 390), touch: true },
  { name: 'a small phone (320 x 480)', options: { ...phone(320, 480), deviceScaleFactor: 2 }, touch: true },
  { name: 'a tablet held sideways (1180 x 820)', options: { ...phone(1180, 820), deviceScaleFactor: 2 }, touch: true },
  { name: 'a phone of 2.625 device pixels a pixel (412 x 915)', options: { ...phone(412, 915), deviceScaleFactor: 2.625 }, touch: true },
  { name: 'a desktop window (1280 x 720)', options: { viewport: { width: 1280, height: 720 } }, touch: false },
  { name: 'a desktop window at 150 % (1280 x 720)', options: { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1.5 }, touch: false },
  { name: 'a small desktop window (480 x 320)', options: { viewport: { width: 480, height: 320 } }, touch: false },
];

// The scale at which the window just fits the area, and the one the page should take.
function wantedScale(area, touch) {
  const fits = Math.min(area.width / WindowWidth, area.height / WindowHeight);
  return touch ? fits : Math.min(1, fits);
}

// Whole in the area, give or take the float rounding of a scaled place (a millionth of a
// pixel).
function within(box, area) {
  const slack = 0.001;
  return box.left >= -slack && box.top >= -slack && box.right <= area.width + slack && box.bottom <= area.height + slack;
}

// Once the window has been fitted again to a touch screen that changed: whole in the visual
// viewport and about as large as fits.
function refitted(game, what) {
  return until(`the window refitted to ${what}`, async () => {
    const layout = await screenLayout(game);
    const ratio = layout.field.width / (500 * wantedScale(layout.area, true));
    return (within(layout.window, layout.area) && ratio > 0.995) || `${JSON.stringify(layout.window)} in ${JSON.stringify(layout.area)}`;
  });
}

// The window whole in the visual viewport, nothing to scroll, and its size the largest that
// fits (a touch screen) or its desktop size unless too small (a desktop).
async function checkLayout(game, touch, what) {
  const layout = await screenLayout(game);
  const { area, window: frame, field } = layout;
  assert.ok(within(frame, area), `${what}: the window ${JSON.stringify(frame)} is whole in ${JSON.stringify(area)}`);
  assert.ok(layout.scroll.width <= Math.ceil(area.width) && layout.scroll.height <= Math.ceil(area.height),
    `${what}: nothing to scroll (${JSON.stringify(layout.scroll)})`);
  const scale = wantedScale(area, touch);
  if (scale === 1) {
    assert.deepEqual([field.width, field.height], [500, 356], `${what}: one CSS pixel per game pixel`);
  } else {
    const ratio = field.width / (500 * scale);
    assert.ok(ratio > 0.995 && ratio < 1.005, `${what}: the playfield ${field.width} wide, ${ratio.toFixed(4)} of the largest that fits`);
  }
  assert.ok(Math.abs(field.width / field.height - 500 / 356) < 0.01, `${what}: the playfield keeps its shape`);
  return layout;
}

// From a screenshot: the device pixels the canvas covers, counted along the playfield's row
// 300 (all background) and its column 300 (background, bar, board, background); the
// playfield's canvas holds the game's frame, a pixel a game pixel, and the texts' layer
// exactly the device pixels it covers: across, the field's, and down, the scoreboard's band
// of 56 rows from the field's top edge seen, its bottom edge rounded to the nearest device
// pixel as the browser places a box's edges ...
async function checkStore(game, layout, what) {
  const { field, frame, store, ratio } = layout;
  const device = (x, y) => [Math.floor((field.left + (x + 0.5) * field.width / 500) * ratio),
    Math.floor((field.top + (y + 0.5) * field.height / 356) * ratio)];
  assert.deepEqual([frame.width, frame.height], [500, 356], `${what}: the playfield's canvas holds the game's frame`);
  const shot = await fieldShot(game);
  const across = shot.extent(Colour.background, { row: device(0, 300)[1] });
  assert.equal(across.count, across.last - across.first + 1, `${what}: row 300 all background`);
  const down = shot.extent(Colour.background, { column: device(300, 0)[0] });
  const bandBottom = Math.round((field.top + 56 * field.height / 356) * ratio);
  assert.deepEqual([store.width, store.height], [across.count, bandBottom - down.first],
    `${what}: the texts' layers' stores are the device pixels they cover`);
  assert.deepEqual(store.heights, [store.height, store.height], `${what}: the count's layer and the time's as high`);
  // ... the bar's row a run of whole blocks, 300 game pixels wide ...
  const bar = shot.extent(Colour.bar, { row: device(0, 180)[1] });
  const blocks = 300 * across.count / 500;
  assert.ok(bar.count === bar.last - bar.first + 1 && Math.abs(bar.count - blocks) <= 1,
    `${what}: the bar's row ${JSON.stringify(bar)}, ${blocks.toFixed(1)} device pixels`);
  // ... around the bar's edges only the game's own colours: no pixel blended ...
  const [left, top] = device(86, 150);
  const [right, bottom] = device(406, 230);
  const colours = shot.colours({ left, top, right, bottom });
  const own = [Colour.background, Colour.bar, Colour.board].map(c => c.join());
  assert.deepEqual(colours.filter(c => !own.includes(c)), [], `${what}: colours around the bar`);
  assert.equal(colours.length, 3, `${what}: the bar, the board and the background seen`);
  // ... and the count's text on the screen pixel for pixel as its layer drew it.
  const texts = textsOnScreen(shot, await scoreboardLayer(game), ratio);
  assert.ok(texts.inked > 100 && texts.worst <= 2, `${what}: the count's text as its layer drew it: ${JSON.stringify(texts)}`);
}

// Two fingers spread apart, beside the window and on the playfield: the page zooms under
// neither (a page that let them would be at five times its scale here).
async function checkNoPinch(game, layout, what) {
  const cdp = await game.cdp();
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  const { window: frame, field, area } = layout;
  // Above the window, the fingers spread sideways; beside it, up and down.
  const above = frame.top > 60;
  const beside = above ? [area.width / 2, frame.top / 2, 1, 0] : [frame.left / 2, area.height / 2, 0, 1];
  const on = [field.left + field.width / 2, field.top + field.height * 0.8, 1, 0];
  for (const [x, y, dx, dy] of [beside, on]) {
    const fingers = spread => [{ x: x - dx * spread, y: y - dy * spread, id: 1 }, { x: x + dx * spread, y: y + dy * spread, id: 2 }];
    await touch('touchStart', fingers(10));
    for (let step = 1; step <= 10; ++step)
      await touch('touchMove', fingers(10 + 8 * step));
    await touch('touchEnd', []);
    await game.frames(3);
    assert.deepEqual(await game.evaluate(() => [visualViewport.scale, scrollX, scrollY]), [1, 0, 0],
      `${what}: no zoom and no scroll after two fingers spread at (${x.toFixed(0)}, ${y.toFixed(0)})`);
  }
}

// A press and a release, by finger or by mouse, in playfield pixels.
function strokeBy(game, touch, press, release) {
  return touch ? game.touchStroke(press, release) : game.stroke(press, release);
}

async function tapOrClick(game, touch, selector) {
  const box = await game.box(selector);
  const point = [box.x + box.width / 2, box.y + box.height / 2];
  if (touch)
    await game.tap(point);
  else
    await game.page.mouse.click(...point);
}

// The bar's last column and the one after it, at its middle row, are bar and background
// (where the store leaves either out, the nearest column shown on its side).
async function expectBarEnd(game, last, what) {
  await until(`${what}: the bar ends at column ${last}`, async () => {
    const [end, past] = await fieldPixels(game, [[last, 180, -1], [last + 1, 180, 1]]);
    return (end.join() === Colour.bar.join() && past.join() === Colour.background.join()) || `columns ${last}, ${last + 1}: ${end} / ${past}`;
  });
}

async function checkBoxWhole(game, selector, what) {
  const layout = await screenLayout(game);
  const box = await game.evaluate(selector => document.querySelector(selector).getBoundingClientRect().toJSON(), selector);
  const ok = await game.evaluate(selector => document.querySelector(`${selector} [data-ok]`).getBoundingClientRect().toJSON(), selector);
  assert.ok(within(box, layout.area), `${what}: whole on the screen: ${JSON.stringify(box)} in ${JSON.stringify(layout.area)}`);
  assert.ok(ok.width >= 0.5 * 75 * 0.75, `${what}: OK large enough to tap (${ok.width} wide)`);
  return box;
}

describe('the page on every screen', { concurrency: true }, () => {
  for (const { name, options, touch } of Screens) {
    it(`on ${name}: whole, crisp, its strokes and boxes`, { timeout: TestTimeout }, () => withGame(browserFor(options), options, async game => {
      const layout = await checkLayout(game, touch, name);
      await checkStore(game, layout, name);
      if (touch)
        await checkNoPinch(game, layout, name);

      // The version box, by the menus.
      await tapOrClick(game, touch, '.menubar button[data-access-key="h"]');
      await tapOrClick(game, touch, '[data-command="version"]');
      await until('the version box open', () => game.versionOpen());
      await checkBoxWhole(game, '#version', `${name}: the version box`);
      await tapOrClick(game, touch, '#version [data-ok]');
      await until('OK closed the version box', async () => !(await game.versionOpen()));

      // Strokes at the rule's edges: pressed on the bar's top row, released on the first row
      // below it, with a drift of 9 they cut; with a drift of 10, or released on the bar's
      // last row, they do not.
      await tapOrClick(game, touch, '#start');
      await until('START! tapped', () => game.startHidden());
      const startedAt = await game.startedAt();
      await strokeBy(game, touch, [300, 160], [300, 200]);
      await expectBarEnd(game, 299, 'cut at 300');
      await strokeBy(game, touch, [250, 150], [260, 210]);
      await strokeBy(game, touch, [200, 150], [200, 199]);
      await game.ticks(3);
      await expectBarEnd(game, 299, 'after a drift of 10 and a release on the bar');
      assert.equal(await game.announced(), 'Count:1');
      await strokeBy(game, touch, [250, 160], [259, 200]);
      await expectBarEnd(game, 253, 'cut at 254, drifting 9');
      assert.equal(await game.announced(), 'Count:2');

      // The result, whole on the screen, closed by its OK.
      await until('the result dialog open', () => game.resultOpen(), { timeout: GameLengthMs + 10000, interval: 100 });
      assert.ok((await game.evaluate(() => performance.now())) - startedAt > GameLengthMs);
      assert.equal(await game.page.textContent('#result-text'), '2切れでした！');
      await checkBoxWhole(game, '#result', `${name}: the result`);
      if (touch)
        await checkResultUnderFinger(game, name);
      await tapOrClick(game, touch, '#result [data-ok]');
      await until('OK closed the result', async () => !(await game.resultOpen()));
      await expectBarEnd(game, FullBar.left + FullBar.length - 1, 'the full bar again');
    }));
  }

  // Turned with a box open, then turned back: the window refits at once each time, the box
  // stays whole; the result moved to a corner opens whole after the screen is turned.
  it('follows a phone as it is turned, its boxes staying whole', { timeout: 2 * TestTimeout }, () => withGame(browserFor(phone(390, 844)), phone(390, 844), async game => {
    await game.tap([...(await game.box('#start').then(b => [b.x + b.width / 2, b.y + b.height / 2]))]);
    await until('START! tapped', () => game.startHidden());
    await until('the result dialog open', () => game.resultOpen(), { timeout: GameLengthMs + 10000, interval: 100 });
    // Dragged by its title bar with a finger, toward the lower right corner.
    const first = await game.box('#result');
    const title = await game.box('#result h2');
    const from = [title.x + 10, title.y + title.height / 2];
    await drag(game, from, [from[0] + 60, from[1] + 300]);
    const moved = await game.box('#result');
    assert.ok(Math.abs(moved.x - first.x - 60) <= 1 && Math.abs(moved.y - first.y - 300) <= 1,
      `moved by the finger: ${JSON.stringify(first)} to ${JSON.stringify(moved)}`);
    await tapOrClick(game, true, '#result [data-ok]');
    await until('the result closed', async () => !(await game.resultOpen()));

    await game.page.setViewportSize({ width: 844, height: 390 });
    await refitted(game, 'the turned screen');
    await checkStore(game, await checkLayout(game, true, 'turned sideways'), 'turned sideways');

    await game.tap([...(await game.box('#start').then(b => [b.x + b.width / 2, b.y + b.height / 2]))]);
    await until('the second game under way', () => game.startHidden());
    await game.page.keyboard.press('Alt+h');
    await game.page.keyboard.press('a');
    await until('the version box open', () => game.versionOpen());
    await game.page.setViewportSize({ width: 390, height: 844 });
    await until('the version box whole and centred on the screen turned back', async () => {
      const layout = await screenLayout(game);
      const box = await game.box('#version');
      const centred = Math.abs(box.x + box.width / 2 - layout.area.width / 2) <= 1;
      return (within({ left: box.x, top: box.y, right: box.x + box.width, bottom: box.y + box.height }, layout.area) && centred)
        || JSON.stringify(box);
    });
    await refitted(game, 'the screen turned back');
    await checkLayout(game, true, 'turned back upright');
    await tapOrClick(game, true, '#version [data-ok]');
    await until('the version box closed', async () => !(await game.versionOpen()));
    await game.page.setViewportSize({ width: 844, height: 390 });
    await until('the result of the second game', () => game.resultOpen(), { timeout: GameLengthMs + 10000, interval: 100 });
    // Left at the lower right of the upright screen, it opens moved just within this one.
    const box = await checkBoxWhole(game, '#result', 'the second result');
    const area = (await screenLayout(game)).area;
    assert.ok(box.bottom > area.height - 2, `moved just far enough up to be whole: ${JSON.stringify(box)}`);
    await tapOrClick(game, true, '#result [data-ok]');
    await until('the second result closed', async () => !(await game.resultOpen()));
  }));

  // A zoom of the browser's own that the page cannot refuse (an accessibility zoom), forced
  // at twice the page's scale and then panned by the wheel: the window, and a box opened
  // then, whole in what is shown, its offset included, and as large as fits there.
  it('keeps the window whole in a page zoomed and panned by the browser', { timeout: TestTimeout }, () => withGame(browserFor({}), { viewport: { width: 1280, height: 720 } }, async game => {
    const cdp = await game.cdp();
    await cdp.send('Emulation.setPageScaleFactor', { pageScaleFactor: 2 });
    const shown = () => game.evaluate(() => ({ left: visualViewport.offsetLeft, top: visualViewport.offsetTop,
      width: visualViewport.width, height: visualViewport.height, scale: visualViewport.scale }));
    const wholeIn = (box, view) => box.left >= view.left - 0.001 && box.top >= view.top - 0.001
      && box.right <= view.left + view.width + 0.001 && box.bottom <= view.top + view.height + 0.001;
    const fitsShown = async what => {
      let last;
      await until(`the window whole in the zoomed view ${what}`, async () => {
        const view = await shown();
        const { window: frame, field } = await screenLayout(game);
        last = { view, frame };
        const large = field.width / (500 * wantedScale(view, false)) > 0.995;
        return (view.scale === 2 && wholeIn(frame, view) && large) || JSON.stringify(last);
      });
      return last.view;
    };
    await fitsShown('at its origin');
    await game.page.mouse.move(300, 300);
    await game.page.mouse.wheel(400, 250);
    await until('the view panned', async () => (await shown()).left > 0 || JSON.stringify(await shown()));
    const view = await fitsShown('panned');
    await game.page.keyboard.press('Alt+h');
    await game.page.keyboard.press('a');
    await until('the version box open', () => game.versionOpen());
    const box = await game.evaluate(() => document.getElementById('version').getBoundingClientRect().toJSON());
    assert.ok(wholeIn(box, view), `the version box ${JSON.stringify(box)} whole in ${JSON.stringify(view)}`);
    await game.page.keyboard.press('Escape');
    await until('the version box closed', async () => !(await game.versionOpen()));
  }));

  // The app on an iPhone's home screen, held sideways beside its notch (the screen's safe
  // area emulated): the window and its boxes whole inside the safe area, as large as fits
  // there; the icon it is given, 180 pixels square.
  it('keeps clear of a notch, and gives an iPhone its icon', { timeout: TestTimeout }, async () => {
    const options = phone(844, 390);
    const insets = { top: 0, left: 47, right: 47, bottom: 21 };
    const context = await browserFor(options).newContext(options);
    try {
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
      const game = await GamePage.open(context, page);
      await game.finish(async () => {
        assert.match(await page.getAttribute('meta[name="viewport"]', 'content'), /viewport-fit=cover/);
        const safe = { left: insets.left, top: insets.top, width: 844 - insets.left - insets.right, height: 390 - insets.top - insets.bottom };
        const inside = box => box.left >= safe.left - 0.001 && box.top >= safe.top - 0.001
          && box.right <= safe.left + safe.width + 0.001 && box.bottom <= safe.top + safe.height + 0.001;
        const { window: frame, field } = await screenLayout(game);
        assert.ok(inside(frame), `the window ${JSON.stringify(frame)} inside the safe area ${JSON.stringify(safe)}`);
        const ratio = field.width / (500 * Math.min((safe.width - 2) / 500, (safe.height - 2) / 400));
        assert.ok(ratio > 0.995 && ratio <= 1.0001, `as large as fits the safe area: ${ratio.toFixed(4)}`);
        await tapOrClick(game, true, '.menubar button[data-access-key="h"]');
        await tapOrClick(game, true, '[data-command="version"]');
        await until('the version box open', () => game.versionOpen());
        const box = await game.evaluate(() => document.getElementById('version').getBoundingClientRect().toJSON());
        assert.ok(inside(box), `the version box ${JSON.stringify(box)} inside the safe area`);
        const icon = await game.evaluate(async () => {
          const link = document.querySelector('link[rel="apple-touch-icon"]');
          const bitmap = await createImageBitmap(await (await fetch(link.href)).blob());
          return [bitmap.width, bitmap.height];
        });
        assert.deepEqual(icon, [180, 180], 'the apple-touch-icon');
      });
    } finally {
      await context.close();
    }
  });
});
