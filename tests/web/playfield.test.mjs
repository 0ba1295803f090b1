// The page in Chromium, without waiting for a game's end: the first frame, strokes by mouse
// and by touch, the knife line, the pixels at twice the density, the keys that start a game
// and the menus. Independent pages run side by side.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  BarBottom, BarTop, Colour, FullBar, GameLengthMs, StartButton, closeBrowser, coreFileIn, fieldShot, launch, scoreboardLayer, textsOnScreen,
  until, withGame, withStart,
} from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => closeBrowser(browser));

const TestTimeout = 60000;
// A test that waits out a whole game: the game's time on top, as the whole games have.
const WholeGameTimeout = TestTimeout + 2 * GameLengthMs;

describe('the page', { concurrency: true }, () => {
  // The one error a player can meet: the game's WebAssembly cannot be had. The page says so in
  // a box captioned with the game's title, as the desktop reports a failure, naming the file;
  // the console has only the browser's own report of the missing file.
  const missingCore = [
    // [what, how the server answers, the browser's report]
    ['the server has no such file', route => route.fulfill({ status: 404, body: '' }), /status of 404/],
    ['the connection fails', route => route.abort('connectionreset'), /net::ERR_CONNECTION_RESET/],
  ];
  for (const [what, answer, report] of missingCore) {
    it(`says so in a box when the game cannot be loaded: ${what}`, { timeout: TestTimeout }, () => withStart(
      browser,
      page => page.route(/zorbel-core(\.[0-9a-f]+)?\.wasm$/, answer),
      async (page, errors) => {
        await page.waitForSelector('#error[open]', { timeout: 10000 });
        assert.equal(await page.textContent('#error-title'), 'ゾルベル');
        assert.equal(await page.textContent('#error-text'), `ゾルベルを読み込めませんでした（${await coreFileIn()}）`);
        assert.ok(errors.length > 0 && errors.every(text => report.test(text)),
          `only the missing file is reported: ${JSON.stringify(errors)}`);
        await page.keyboard.press('Enter');
        await until('the box closed by Enter', async () => !(await page.evaluate(() => document.getElementById('error').open)));
      }));
  }

  it('opens with its title, the full bar on its board and START!', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    assert.equal(await game.page.title(), 'ゾルベル');
    assert.deepEqual(await game.evaluate(() => {
      const canvas = document.getElementById('playfield');
      return [canvas.width, canvas.height];
    }), [500, 356]);

    const { background: bg, bar, board } = Colour;
    const cases = [
      // [x, y, colour, what]
      [10, 300, bg, 'the background'],
      [95, 180, bg, 'left of the bar'],
      [96, 180, bar, "the bar's first column"],
      [395, 180, bar, "the bar's last column"],
      [396, 180, bg, 'right of the bar'],
      [200, 159, bg, 'above the bar'],
      [200, 160, bar, "the bar's top row"],
      [200, 199, bar, "the bar's bottom row"],
      [200, 200, board, "the board's top row, under the bar"],
      [79, 210, bg, 'left of the board'],
      [80, 210, board, "the board's first column"],
      [419, 210, board, "the board's last column"],
      [420, 210, bg, 'right of the board'],
      [90, 219, board, "the board's bottom row"],
      [90, 220, bg, 'under the board'],
    ];
    const seen = await game.pixels(cases.map(([x, y]) => [x, y]));
    cases.forEach(([x, y, colour, what], index) => assert.deepEqual(seen[index], colour, `${what} at (${x}, ${y})`));
    // Every pixel of the bar, and nothing else green.
    assert.equal(await game.barVerdict(FullBar), true);
    assert.equal(await game.count(Colour.board), 340 * 20, 'the board is 340 by 20 pixels');

    const start = game.page.locator('#start');
    assert.ok(await start.isVisible(), 'START! is shown');
    assert.equal(await start.textContent(), 'START!');
    const box = await start.boundingBox();
    const field = game.canvasBox;
    assert.deepEqual([box.x - field.x, box.y - field.y, box.width, box.height],
      [StartButton.left, StartButton.top, StartButton.width, StartButton.height]);
  }));

  it('draws the knife line at the stroke\'s mid column from the press toward the cursor', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    await game.clickStart();
    await until('the game under way', () => game.startHidden());
    const mouse = game.page.mouse;
    await mouse.move(...game.client(250, 150));
    await mouse.down();
    await mouse.move(...game.client(253, 190), { steps: 3 });
    // Press x 250, cursor x 253: the mid column is 251 (the mean, truncated).
    const knifeColumn = async (x, fromY, toY) => {
      const points = [];
      for (let y = fromY; y <= toY; ++y)
        points.push([x, y]);
      return (await game.pixels(points)).filter(c => c.join() === Colour.knife.join()).length;
    };
    await until('a white line in column 251, rows 150 to 185', async () => {
      const white = await knifeColumn(251, 150, 185);
      return white === 36 || `${white} of its 36 pixels white`;
    });
    assert.equal(await knifeColumn(251, 140, 149), 0, 'nothing white above the press');
    assert.equal(await knifeColumn(250, 140, 200), 0, 'nothing white in column 250');
    assert.equal(await knifeColumn(252, 140, 200), 0, 'nothing white in column 252');

    // The line follows the cursor down.
    await mouse.move(...game.client(253, 240), { steps: 3 });
    await until('the line reaching row 235', async () => {
      const white = await knifeColumn(251, 150, 235);
      return white === 86 || `${white} of its 86 pixels white`;
    });

    // Drifting 10 pixels sideways, the stroke can no longer cut: no line, and no cut.
    await mouse.move(...game.client(260, 240), { steps: 2 });
    await until('no knife line once the stroke drifts 10 pixels', async () => {
      const white = await game.count(Colour.knife);
      return white === 0 || `${white} white pixels`;
    });
    await mouse.up();
    await game.ticks(3);
    assert.equal(await game.barVerdict(FullBar), true, 'the drifted stroke did not cut');
    assert.equal(await game.count(Colour.knife), 0, 'no line after the release');
  }));

  it('cuts by touch as by mouse, and the page does not scroll under the finger', { timeout: TestTimeout }, () => withGame(browser, {
    hasTouch: true,
    // A touch screen as high as the window, which is then shown at its own size.
    viewport: { width: 540, height: 402 },
  }, async game => {
    const scrollY = () => game.evaluate(() => window.scrollY);
    // The window always fits the screen; a page made longer than the screen could scroll.
    await game.evaluate(() => {
      const spacer = document.documentElement.appendChild(document.createElement('div'));
      spacer.style.height = '800px';
    });
    const start = await game.box('#start');
    await game.tap([start.x + start.width / 2, start.y + start.height / 2]);
    await until('START! tapped', () => game.startHidden());

    await game.touchStroke([300, 150], [300, 210]);
    await game.expectBar({ left: 96, length: 204 }, 'after a cut at 300 by touch');
    assert.equal(await game.announced(), 'Count:1');
    // An upward finger on the playfield: no cut and no scrolling.
    await game.touchStroke([250, 270], [250, 20]);
    await game.ticks(3);
    assert.equal(await game.barVerdict({ left: 96, length: 204 }), true);
    assert.equal(await game.announced(), 'Count:1');
    assert.equal(await scrollY(), 0, 'the page stayed in place');

    // The same finger beside the window scrolls the page: the check above could fail.
    await game.swipe([5, 300], [5, 50]);
    await until('the page scrolled by a swipe beside the window', async () => (await scrollY()) > 0 || 'scrollY 0');
  }));

  it('shows each game pixel as a whole block of device pixels at twice the density, without blending, the texts at the device\'s resolution', { timeout: TestTimeout }, () => withGame(browser, { deviceScaleFactor: 2 }, async game => {
    assert.deepEqual(await game.evaluate(() => ['playfield', 'scoreboard', 'scoreboard-time'].map(id => {
      const canvas = document.getElementById(id);
      return [canvas.width, canvas.height];
    })), [[500, 356], [1000, 112], [240, 112]], "the game's frame a pixel a game pixel, the texts' layers a pixel a device pixel");
    // On the screen, the bar 96..395 x 160..199 covers device pixels 192..791 x 320..399.
    const shot = await fieldShot(game);
    const seen = [];
    for (let y = 2 * BarTop; y < 2 * BarBottom; ++y) {
      for (const [x, colour] of [[191, Colour.background], [192, Colour.bar], [791, Colour.bar], [792, Colour.background]])
        seen.push([x, y, colour]);
    }
    for (const [x, y, colour] of [[400, 319, Colour.background], [400, 320, Colour.bar], [400, 399, Colour.bar], [400, 400, Colour.board]])
      seen.push([x, y, colour]);
    for (const [x, y, colour] of seen)
      assert.deepEqual(shot.field(x, y), colour, `device pixel (${x}, ${y})`);
    assert.equal(shot.count(Colour.bar, [0, 0, 1000, 712]), 600 * 80, 'the bar is 600 by 80 device pixels, all pure green');
    const texts = textsOnScreen(shot, await scoreboardLayer(game), shot.ratio);
    assert.ok(texts.inked > 100 && texts.worst <= 2, `the count's text on the screen as its layer drew it: ${JSON.stringify(texts)}`);

    // A stroke maps to playfield pixels: a cut at 300 leaves the bar 96..299.
    await game.clickStart();
    await until('the game under way', () => game.startHidden());
    await game.stroke([300, 150], [300, 210]);
    await until('the bar cut to device pixels 192..599', async () => {
      const now = await fieldShot(game);
      const [left, right, past] = [now.field(192, 360), now.field(599, 360), now.field(600, 360)];
      const green = c => c.join() === Colour.bar.join();
      return (green(left) && green(right) && !green(past)) || `(192, 599, 600) are ${[left, right, past].join(' / ')}`;
    });
  }));

  // A restart by Ctrl+R during a game is one of the whole games (games.test.mjs).
  it('starts a game with Ctrl+R, without reloading the page', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    await game.evaluate(() => { window.zorbelMarker = 'before Ctrl+R'; });
    await game.page.keyboard.press('Control+r');
    await until('START! hidden by Ctrl+R', () => game.startHidden());
    await game.ticks(3); // the game runs
    assert.equal(await game.evaluate(() => window.zorbelMarker), 'before Ctrl+R', 'the page was not reloaded');
    // The browser here does not act on its own shortcuts sent by the driver: what stops a
    // real reload is the page refusing the key's default action.
    const handled = (await game.events('key handled')).filter(entry => entry.key === 'r' && entry.ctrl);
    assert.ok(handled.length === 1 && handled[0].prevented, `Ctrl+R kept from the browser: ${JSON.stringify(handled)}`);
  }));

  it('starts a game with Enter while START! is shown, wherever the focus is', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    // On START! itself (where the page puts the focus). With Shift, Ctrl or Alt it is no
    // press of the default button; the driver returns once the page has handled each key.
    assert.equal(await game.evaluate(() => document.activeElement.id), 'start');
    for (const chord of ['Shift+Enter', 'Control+Enter', 'Alt+Enter']) {
      await game.page.keyboard.press(chord);
      assert.equal(await game.startHidden(), false, `${chord} started no game`);
    }
    await game.page.keyboard.press('Enter');
    await until('START! hidden by Enter', () => game.startHidden());
    await game.ticks(2);
    // A game abandoned from the menu waits at START! again; then the focus goes to the page.
    await game.page.keyboard.press('Alt+s');
    await game.page.keyboard.press('x');
    await until('START! back', async () => !(await game.startHidden()));
    await game.page.mouse.click(5, 5);
    assert.equal(await game.evaluate(() => document.activeElement === document.body), true);
    await game.page.keyboard.press('Enter');
    await until('START! hidden by Enter from the page', () => game.startHidden());
    await game.ticks(2);
  }));

  it('runs its menus: システム, ヘルプ and the version box, over a game that goes on', { timeout: TestTimeout }, t => withGame(browser, {}, async game => {
    const popupShown = label => game.evaluate(label => !document.querySelector(`.popup[aria-label="${label}"]`).hidden, label);
    const viewport = game.page.viewportSize();
    const centred = b => Math.abs(b.x + b.width / 2 - viewport.width / 2) <= 1 && Math.abs(b.y + b.height / 2 - viewport.height / 2) <= 1;
    const click = async selector => {
      const box = await game.box(selector);
      await game.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    };

    // By the mouse: ヘルプ(H), then バージョン情報(A); Esc closes the box.
    await click('.menubar button[data-access-key="h"]');
    assert.equal(await popupShown('ヘルプ'), true);
    await click('[data-command="version"]');
    await until('the version box open', () => game.versionOpen());
    assert.equal(await game.page.textContent('#version-text'), 'ゾルベル Version 1.00');
    assert.equal(await game.page.textContent('#version-title'), 'ゾルベル');
    assert.equal(await popupShown('ヘルプ'), false);
    const box = await game.box('#version');
    assert.ok(centred(box), `the version box is centred: ${JSON.stringify(box)}`);
    await game.page.keyboard.press('Escape');
    await until('Esc closed the version box', async () => !(await game.versionOpen()));

    // By the keys: Alt+S then G starts a game; Alt+H then A opens the box over it, and
    // Enter closes it. The game goes on under the box (its time keeps changing), and Ctrl+R
    // there neither restarts it nor reaches the browser.
    await game.page.keyboard.press('Alt+s');
    assert.equal(await popupShown('システム'), true, 'Alt+S opens システム');
    await game.page.keyboard.press('g');
    await until('ゲーム開始 started a game', () => game.startHidden());
    const startedAt = await game.startedAt();
    await game.stroke([300, 150], [300, 210]);
    await game.expectBarRows({ left: 96, length: 204 }, 'after the cut at 300');
    await game.page.keyboard.press('Alt+h');
    await game.page.keyboard.press('a');
    await until('the version box open over the game', () => game.versionOpen());
    await game.ticks(3);
    await game.page.keyboard.press('Control+r');
    await game.ticks(3);
    assert.equal(await game.versionOpen(), true, 'the version box stays open under Ctrl+R');
    assert.equal(await game.barVerdict({ left: 96, length: 204 }), true, 'the game was not restarted');
    const ctrlR = (await game.events('key handled')).filter(entry => entry.key === 'r' && entry.ctrl);
    assert.ok(ctrlR.length === 1 && ctrlR[0].prevented, `Ctrl+R under the box kept from the browser: ${JSON.stringify(ctrlR)}`);
    await game.page.keyboard.press('Enter');
    await until('Enter closed the version box', async () => !(await game.versionOpen()));
    assert.equal(await game.resultOpen(), false, 'the game ended before the checks that need it were done');
    assert.equal(await game.startHidden(), true, 'the game goes on after the box');
    t.diagnostic(`the game's part took ${((await game.evaluate(() => performance.now()) - startedAt) / 1000).toFixed(1)} s of its 15`);

    // Moved, then closed by ×; shown again it is centred again. With no game, whose end
    // would open its result over everything.
    await game.page.keyboard.press('Alt+s');
    await game.page.keyboard.press('x');
    await until('START! back after 終了', async () => !(await game.startHidden()));
    await game.page.keyboard.press('Alt+h');
    await game.page.keyboard.press('a');
    await until('the version box open again', () => game.versionOpen());
    assert.deepEqual(await game.box('#version'), box, 'centred as before');
    await game.dragTitle('version', -120, -80);
    const moved = await game.box('#version');
    assert.deepEqual([moved.x - box.x, moved.y - box.y], [-120, -80], 'moved by the drag');
    await click('#version [data-close]');
    await until('× closed the version box', async () => !(await game.versionOpen()));
    await click('.menubar button[data-access-key="h"]');
    await click('[data-command="version"]');
    await until('the version box open a third time', () => game.versionOpen());
    assert.deepEqual(await game.box('#version'), box, 'centred again, not where it was left');
    await click('#version [data-ok]');
    await until('OK closed the version box', async () => !(await game.versionOpen()));
  }));

  it('ends a game at once by 終了(X), with no result then or later', { timeout: WholeGameTimeout }, () => withGame(browser, {}, async game => {
    const resetFrame = await game.digest();
    await game.clickStart();
    await until('the game under way', () => game.startHidden());
    const startedAt = await game.startedAt();
    await game.stroke([300, 150], [300, 210]);
    await game.expectBar({ left: 96, length: 204 }, 'after the cut at 300');

    for (const selector of ['.menubar button[data-access-key="s"]', '[data-command="exit"]']) {
      const box = await game.box(selector);
      await game.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    }
    await until('START! shown by 終了', async () => !(await game.startHidden()), { timeout: 1000 });
    assert.equal(await game.barVerdict(FullBar), true, 'the full bar at once');
    assert.equal(await game.digest(), resetFrame, 'the frame of a fresh page: no count, no time');
    assert.equal(await game.resultOpen(), false);

    // Past the time the game would have ended: still no result, nothing moves.
    await until('the game\'s 15 s past', async () => {
      const now = await game.evaluate(() => performance.now());
      return now > startedAt + GameLengthMs + 700 || `${((now - startedAt) / 1000).toFixed(1)} s since START!`;
    }, { timeout: GameLengthMs + 5000, interval: 200 });
    await game.frames(3);
    assert.equal(await game.resultOpen(), false, 'no result dialog');
    assert.equal((await game.events('result open')).length, 0, 'the result dialog never opened');
    assert.equal(await game.digest(), resetFrame);
    assert.equal(await game.startHidden(), false);
  }));
  // Strokes a phone takes away. A finger whose stroke the browser cancels (the notification
  // shade pulled, a back swipe, palm rejection) never cuts, wherever it was drawn to; a second
  // finger during a stroke is no stroke of its own, and the first finger's stroke still cuts;
  // the next stroke after each cuts as ever. Real touch events through the browser's input.
  it('never cuts by a cancelled finger or a second one, and the strokes after them cut', { timeout: TestTimeout }, () => withGame(browser, {
    hasTouch: true,
    viewport: { width: 540, height: 402 },
  }, async game => {
    const cdp = await game.cdp();
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    const finger = (id, x, y) => {
      const [cx, cy] = game.client(x, y);
      return { id, x: cx, y: cy };
    };
    const start = await game.box('#start');
    await game.tap([start.x + start.width / 2, start.y + start.height / 2]);
    await until('START! tapped', () => game.startHidden());

    // Pressed above the bar at 300, drawn below it, then cancelled by the browser.
    await touch('touchStart', [finger(1, 300, 150)]);
    for (const y of [170, 190, 210, 230])
      await touch('touchMove', [finger(1, 300, y)]);
    await touch('touchCancel', []);
    await game.ticks(3);
    assert.equal(await game.barVerdict(FullBar), true, 'the cancelled stroke did not cut');
    assert.equal(await game.announced(), '', 'nothing counted');

    // A first finger at 300 down across the bar; while it is down a second finger draws a
    // stroke at 150 that would cut on its own, and is lifted first. Only the first cuts.
    await touch('touchStart', [finger(1, 300, 150)]);
    await touch('touchMove', [finger(1, 300, 180)]);
    await touch('touchStart', [finger(1, 300, 180), finger(2, 150, 150)]);
    for (const y of [170, 190, 210])
      await touch('touchMove', [finger(1, 300, 180 + (y - 150) / 4), finger(2, 150, y)]);
    await touch('touchMove', [finger(1, 300, 195)]); // the second finger lifted
    await game.ticks(2);
    assert.equal(await game.announced(), '', 'the second finger did not cut');
    await touch('touchMove', [finger(1, 300, 210)]);
    await touch('touchEnd', []);
    await game.expectBarRows({ left: 96, length: 204 }, 'the first finger cut at 300');
    assert.equal(await game.announced(), 'Count:1');

    // After both, a stroke of one finger cuts as ever.
    await game.touchStroke([250, 150], [250, 210]);
    await game.expectBarRows({ left: 96, length: 154 }, 'the next stroke cut at 250');
    assert.equal(await game.announced(), 'Count:2');
  }));

  // A right click opens no browser menu over the playfield: the page refuses its contextmenu
  // event there (seen after the page's own handler). A long press asks for the menu by the
  // same event where the browser gives one for it (Chromium on Linux gives none).
  it('opens no browser menu over the playfield by a right click', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    await game.evaluate(() => {
      window.zorbelMenus = [];
      window.addEventListener('contextmenu', event => window.zorbelMenus.push({
        prevented: event.defaultPrevented, onField: event.target.id === 'playfield' }));
    });
    const menus = () => game.evaluate(() => window.zorbelMenus);
    await game.page.mouse.click(...game.client(300, 150), { button: 'right' });
    await game.page.mouse.click(...game.client(250, 280), { button: 'right' });
    await until('the right clicks\' contextmenus', async () => (await menus()).length === 2 || JSON.stringify(await menus()));
    assert.deepEqual(await menus(), [{ prevented: true, onField: true }, { prevented: true, onField: true }],
      'both refused on the playfield');
    // Beside the window the menu is the browser's to give: the check above could fail.
    const viewport = game.page.viewportSize();
    await game.page.mouse.click(5, viewport.height - 5, { button: 'right' });
    await until('a contextmenu beside the window', async () => (await menus()).length === 3 || JSON.stringify(await menus()));
    assert.equal((await menus())[2].prevented, false, 'beside the window the menu is left to the browser');

    // The game still plays after them.
    await game.clickStart();
    await until('the game under way', () => game.startHidden());
    await game.stroke([300, 150], [300, 210]);
    await game.expectBarRows({ left: 96, length: 204 }, 'after the cut at 300');
  }));
});
