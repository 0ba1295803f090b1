// Whole games of the page in Chromium, each 15 s long and each in a page of its own, played
// side by side: the cuts a game counts, its end and the result dialog, the keys and the
// clicks the dialog takes and refuses, its place, a restart by Ctrl+R, and a game whose
// tab is hidden and frozen past its end.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  BarBottom, BarTop, Colour, FullBar, GamePage, GameLengthMs, allPagesLoaded, closeBrowser, launch, launchWithRealTabs, pageLoading,
  until, withGame,
} from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => closeBrowser(browser));

const TestTimeout = 90000;
// How soon a frozen tab's result comes once the tab is back, besides the time the machine
// held the page up.
const BackSlackMs = 1000;

// Strokes in playfield pixels, and the bar [left, length] and the count after each, worked
// out by hand from the rules: a cut presses on row 160 or above, releases on row 200 or
// below, drifts less than 10 pixels, and its mid column (the mean of the two x, truncated)
// lies on the bar; the left piece flies off when it is no longer than half the bar (half
// rounded down), the right piece otherwise. Two games, played side by side, so that each
// has time to spare in its 15 s even on a loaded machine.
const BoundsGame = {
  strokes: [
    { what: 'a drift of 10 pixels', press: [300, 150], release: [310, 210], bar: [96, 300], count: 0 },
    { what: 'a press under the top row', press: [300, 161], release: [300, 210], bar: [96, 300], count: 0 },
    { what: 'a release above the row under the bar', press: [300, 150], release: [300, 199], bar: [96, 300], count: 0 },
    { what: 'a cut at 300 from the top row to the row under the bar', press: [300, 160], release: [300, 200], bar: [96, 204], count: 1, flies: 'right' },
    { what: 'a cut at 150', press: [150, 150], release: [150, 210], bar: [150, 150], count: 2, flies: 'left' },
    { what: "a mid on the bar's right end, past its last column", press: [300, 150], release: [300, 210], bar: [150, 150], count: 2 },
    { what: "a mid left of the bar's first column", press: [149, 150], release: [149, 210], bar: [150, 150], count: 2 },
  ],
  result: '2切れでした！',
};
const SplitGame = {
  strokes: [
    { what: 'a drift of 9 to the right, mid 254.5 truncated', press: [250, 150], release: [259, 210], bar: [96, 158], count: 1, flies: 'right' },
    { what: 'a drift of 9 to the left, mid 195.5 truncated', press: [200, 150], release: [191, 210], bar: [96, 99], count: 2, flies: 'right' },
    { what: 'a left piece of exactly half (49 of 99)', press: [145, 150], release: [145, 210], bar: [145, 50], count: 3, flies: 'left' },
    { what: 'a left piece one more than half (26 of 50)', press: [171, 150], release: [171, 210], bar: [145, 26], count: 4, flies: 'right' },
    { what: 'a stroke from far above to far below', press: [150, 20], release: [150, 340], bar: [150, 21], count: 5, flies: 'left' },
  ],
  result: '5切れでした！',
};

// Watches the frames for the piece cut off rising beside the bar that is left, on its own
// side: green above the bar's top row in the columns on that side, none above it on the
// other side (where an earlier piece may still be falling), none in the bar's columns off
// its rows. It samples in the page at every animation frame from before the stroke, so a
// driver slowed by a busy machine misses no frame of the piece's flight, and it counts only
// the frames after the cut (once the page has announced the cut's count), so an earlier
// piece still in the air is not taken for this one.
function watchPiece(game, { left, length }, side, count) {
  return game.evaluate(([[red, green, blue], left, end, top, bottom, side, counted]) => {
    const announcer = document.getElementById('announcer');
    const canvas = document.getElementById('playfield');
    const context = canvas.getContext('2d');
    const other = side === 'right' ? 'left' : 'right';
    const watch = { found: false, last: null, stopped: false };
    window.zorbelPieceWatch?.stop();
    window.zorbelPieceWatch = watch;
    watch.stop = () => { watch.stopped = true; };
    const sample = () => {
      if (watch.stopped)
        return;
      if (announcer.textContent !== counted) {
        requestAnimationFrame(sample);
        return;
      }
      const { width } = canvas;
      const data = context.getImageData(0, 0, width, canvas.height).data;
      const stray = { left: 0, leftAbove: 0, right: 0, rightAbove: 0, within: 0 };
      for (let at = 0; at < data.length; at += 4) {
        if (data[at] !== red || data[at + 1] !== green || data[at + 2] !== blue)
          continue;
        const x = (at / 4) % width;
        const y = Math.floor(at / 4 / width);
        if (x < left) {
          ++stray.left;
          stray.leftAbove += y < top ? 1 : 0;
        } else if (x >= end) {
          ++stray.right;
          stray.rightAbove += y < top ? 1 : 0;
        } else if (y < top || y >= bottom) {
          ++stray.within;
        }
      }
      watch.last = stray;
      if (stray[`${side}Above`] > 0 && stray[`${other}Above`] === 0 && stray.within === 0)
        watch.found = true;
      else
        requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
  }, [Colour.bar, left, left + length, BarTop, BarBottom, side, `Count:${count}`]);
}

// What the watch of the stroke just made saw: true once the piece rose on its side.
function pieceFlies(game, side, what) {
  return until(`${what}: a piece rising on the ${side}`, async () => {
    const { found, last } = await game.evaluate(() => window.zorbelPieceWatch);
    return found || `last frame: ${JSON.stringify(last)}`;
  }, { timeout: 3000, interval: 20 }).finally(() => game.evaluate(() => window.zorbelPieceWatch.stop()));
}

// A game whose 15 s ran out before the driver had played its strokes: a busy machine slowed
// the driver, which says nothing of the game.
class OutOfTime extends Error {}

// Plays a game of strokes, again when the driver did not get through them in time, at most
// three times in all; each try is said in the test's diagnostics.
async function playInTime(t, play) {
  for (let attempt = 1; ; ++attempt) {
    try {
      return await play();
    } catch (error) {
      if (!(error instanceof OutOfTime) || attempt === 3)
        throw error;
      t.diagnostic(`try ${attempt}: ${error.message.split('\n')[0]}; played again`);
    }
  }
}

// Throws OutOfTime in place of Error when the game started at StartedAt (the page's clock)
// has ended by its time: the steps it failed at came too late, at What.
async function outOfTimeOr(game, startedAt, what, error) {
  const elapsed = await game.evaluate(() => performance.now()) - startedAt;
  if (elapsed > GameLengthMs && await game.resultOpen())
    throw new OutOfTime(`the game's 15 s ran out at ${what} (${error.message.split('\n')[0]})`);
  throw error;
}

// Plays the strokes of a game started at StartedAt (the page's clock), checking the bar and
// the count after each once the piece cut off has left the bar's rows, and at the end that
// every piece has left the field; answers the last bar. Throws OutOfTime when the game ended
// before its last stroke had been checked.
async function playStrokes(game, strokes, startedAt) {
  let bar = FullBar;
  for (const stroke of strokes) {
    try {
      bar = await playStroke(game, stroke);
    } catch (error) {
      await outOfTimeOr(game, startedAt, stroke.what, error);
    }
  }
  await game.expectBar(bar, 'once every piece has left the field');
  return bar;
}

// One stroke of a game under way, checked; answers the bar after it.
async function playStroke(game, stroke) {
  assert.equal(await game.resultOpen(), false, `the game ended before ${stroke.what}`);
  const [left, length] = stroke.bar;
  if (stroke.flies)
    await watchPiece(game, { left, length }, stroke.flies, stroke.count);
  await game.stroke(stroke.press, stroke.release);
  if (stroke.flies)
    await pieceFlies(game, stroke.flies, stroke.what);
  else
    await game.ticks(3);
  await game.expectBarRows({ left, length }, stroke.what);
  assert.equal(await game.announced(), stroke.count ? `Count:${stroke.count}` : '', `${stroke.what}: the count`);
  return { left, length };
}

// A few frames of the browser with no change to the playfield, and the box still open.
async function staysOpen(game, what) {
  const frame = await game.digest();
  await game.frames(5);
  assert.equal(await game.resultOpen(), true, `${what}: the result dialog is still open`);
  assert.equal(await game.digest(), frame, `${what}: the playfield did not change`);
}

describe('a game', { concurrency: true }, () => {
  it('counts the strokes that cut, by the bounds of a cut, and its result takes no input but its own', { timeout: 3 * TestTimeout }, t => playInTime(t, () => withGame(browser, {}, async game => {
    const resetFrame = await game.digest();
    await game.clickStart();
    await until('START! hidden', () => game.startHidden());
    const startedAt = await game.startedAt();
    const bar = await playStrokes(game, BoundsGame.strokes, startedAt);
    t.diagnostic(`the strokes took ${((await game.evaluate(() => performance.now()) - startedAt) / 1000).toFixed(1)} s of the game's 15`);

    assert.equal(await game.result(startedAt), BoundsGame.result);
    assert.equal(await game.barVerdict(bar), true, 'the last frame shows the last bar');

    // Esc does not close the result; nor does the window under it take input.
    await game.page.keyboard.press('Escape');
    await staysOpen(game, 'after Esc');
    await game.page.keyboard.press('Control+r');
    await staysOpen(game, 'after Ctrl+R');
    await game.page.keyboard.press('Alt+s');
    await staysOpen(game, 'after Alt+S');
    const system = await game.box('.menubar button[data-access-key="s"]');
    await game.page.mouse.click(system.x + system.width / 2, system.y + system.height / 2);
    await staysOpen(game, 'after a click on システム');
    assert.equal(await game.evaluate(() => [...document.querySelectorAll('.popup')].every(popup => popup.hidden)), true, 'no menu opened');
    assert.equal(await game.startHidden(), true, 'START! stays hidden');
    const ctrlR = (await game.events('key handled')).filter(entry => entry.key === 'r' && entry.ctrl);
    assert.ok(ctrlR.length === 1 && ctrlR[0].prevented, `Ctrl+R under the dialog kept from the browser: ${JSON.stringify(ctrlR)}`);

    await game.page.keyboard.press('Enter');
    await until('Enter closed the result dialog', async () => !(await game.resultOpen()), { timeout: 1000 });
    await until('START! shown again', async () => !(await game.startHidden()), { timeout: 1000 });
    assert.equal(await game.barVerdict(FullBar), true, 'the full bar again');
    assert.equal(await game.digest(), resetFrame, 'the frame of a fresh page');
    await game.frames(5);
    assert.equal(await game.digest(), resetFrame, 'no game runs');
    assert.equal((await game.events('start hidden')).filter(entry => entry.value).length, 1, 'one game was started, no more');
  })));

  it('splits the bar by the rule of the shorter piece, and ends with the count', { timeout: 3 * TestTimeout }, t => playInTime(t, () => withGame(browser, {}, async game => {
    await game.clickStart();
    await until('START! hidden', () => game.startHidden());
    const startedAt = await game.startedAt();
    const bar = await playStrokes(game, SplitGame.strokes, startedAt);
    t.diagnostic(`the strokes took ${((await game.evaluate(() => performance.now()) - startedAt) / 1000).toFixed(1)} s of the game's 15`);
    assert.equal(await game.result(startedAt), SplitGame.result);
    assert.equal(await game.barVerdict(bar), true, 'the last frame shows the last bar');
    await game.page.keyboard.press('Enter');
    await until('Enter closed the result dialog', async () => !(await game.resultOpen()), { timeout: 1000 });
    await game.expectBar(FullBar, 'after the result');
  })));

  it('ends a game of no cuts with 0, started by Enter; Shift+Enter keeps the dialog, Space closes it', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    const resetFrame = await game.digest();
    await game.page.mouse.click(5, 5); // the focus away from START!, to the page
    await game.page.keyboard.press('Enter');
    await until('START! hidden by Enter', () => game.startHidden());
    assert.equal(await game.result(await game.startedAt()), '0切れでした！');

    await game.page.keyboard.press('Shift+Enter');
    await staysOpen(game, 'after Shift+Enter');
    await game.page.keyboard.press('Space');
    await until('Space closed the result dialog', async () => !(await game.resultOpen()), { timeout: 1000 });
    await until('START! shown again', async () => !(await game.startHidden()), { timeout: 1000 });
    assert.equal(await game.digest(), resetFrame, 'the frame of a fresh page');
  }));

  it('opens the result where it was moved to in the game before; × closes it', { timeout: 2 * TestTimeout }, () => withGame(browser, {}, async game => {
    const viewport = game.page.viewportSize();
    await game.clickStart();
    await until('START! hidden', () => game.startHidden());
    assert.equal(await game.result(await game.startedAt()), '0切れでした！');
    const first = await game.box('#result');
    assert.ok(Math.abs(first.x + first.width / 2 - viewport.width / 2) <= 1
      && Math.abs(first.y + first.height / 2 - viewport.height / 2) <= 1, `centred at first: ${JSON.stringify(first)}`);

    await game.dragTitle('result', -150, -100);
    const moved = await game.box('#result');
    assert.deepEqual(moved, { ...first, x: first.x - 150, y: first.y - 100 }, 'moved by the drag');
    const close = await game.box('#result [data-close]');
    await game.page.mouse.click(close.x + close.width / 2, close.y + close.height / 2);
    await until('× closed the result dialog', async () => !(await game.resultOpen()), { timeout: 1000 });
    await until('START! shown again', async () => !(await game.startHidden()), { timeout: 1000 });

    await game.clickStart();
    await until('START! hidden for the second game', () => game.startHidden());
    assert.equal(await game.result(await game.startedAt()), '0切れでした！');
    assert.deepEqual(await game.box('#result'), moved, 'the second result opens where the first was left');
    const ok = await game.box('#result [data-ok]');
    await game.page.mouse.click(ok.x + ok.width / 2, ok.y + ok.height / 2);
    await until('OK closed the result dialog', async () => !(await game.resultOpen()), { timeout: 1000 });
  }));

  it('restarts by Ctrl+R during a game: the full bar, the count goes on, 15 s from the restart', { timeout: 3 * TestTimeout }, t => playInTime(t, () => withGame(browser, {}, async game => {
    await game.clickStart();
    await until('START! hidden', () => game.startHidden());
    const startedAt = await game.startedAt();
    try {
      await game.stroke([300, 150], [300, 210]);
      await game.expectBar({ left: 96, length: 204 }, 'after the cut at 300');
      // Late enough that an end counted from START! would stand out.
      await until('a second into the game', async () => (await game.evaluate(() => performance.now())) > startedAt + 1000 || 'not yet');
      await game.page.keyboard.press('Control+r');
      await game.expectBar(FullBar, 'restarted by Ctrl+R', 1000);
    } catch (error) {
      await outOfTimeOr(game, startedAt, 'the restart', error);
    }
    const restartedAt = (await game.events('keydown')).filter(entry => entry.key === 'r' && entry.ctrl).at(-1).t;
    await game.stroke([150, 150], [150, 210]);
    await game.expectBar({ left: 150, length: 246 }, 'after the cut at 150 on the new bar');
    assert.equal(await game.announced(), 'Count:2', 'the count goes on over the restart');

    assert.equal(await game.result(restartedAt), '2切れでした！');
    await game.page.keyboard.press('Enter');
    await until('Enter closed the result dialog', async () => !(await game.resultOpen()), { timeout: 1000 });
  })));

  it('ends a game whose tab is hidden and frozen past its end as soon as the tab is back', { timeout: 3 * TestTimeout }, t => playInTime(t, async () => {
    const loaded = pageLoading();
    let tabs = null;
    try {
      tabs = await launchWithRealTabs();
      const game = await GamePage.open(tabs.context, await tabs.context.newPage());
      loaded();
      await allPagesLoaded();
      await game.finish(async () => {
        assert.equal(await game.evaluate(() => document.visibilityState), 'visible');
        await game.clickStart();
        await until('START! hidden', () => game.startHidden());
        const startedAt = await game.startedAt();
        const startedNear = Date.now();
        await game.stroke([300, 150], [300, 210]);
        await until('the cut counted', async () => (await game.announced()) === 'Count:1' || 'not yet');

        // Another tab over it in the same window hides it; then the browser freezes it.
        const cover = await tabs.context.newPage();
        await until('the game hidden under the other tab', () => game.evaluate(() => document.hidden));
        const cdp = await game.cdp();
        await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
        // The one wait on the test's clock: the game's time passes while the page is frozen.
        await until('16 s past START!', () => Date.now() - startedNear >= 16000 || 'not yet', { timeout: 20000, interval: 100 });
        await cdp.send('Page.setWebLifecycleState', { state: 'active' });
        await game.page.bringToFront();
        await until('the result dialog open once the tab is back', () => game.resultOpen(), { timeout: BackSlackMs });
        assert.equal(await game.evaluate(() => document.getElementById('result-text').textContent), '1切れでした！');

        const log = await game.probeLog();
        const find = what => log.find(entry => entry.what === what);
        assert.ok(find('freeze'), 'the page was frozen');
        const resumed = find('resume').t;
        const opened = log.find(entry => entry.what === 'result open' && entry.value).t;
        if (opened < find('freeze').t)
          throw new OutOfTime(`the game's 15 s ran out before the page was frozen, ${((find('freeze').t - startedAt) / 1000).toFixed(1)} s after START!`);
        // The tab is back once it runs and is shown again (the driver shows it after resuming
        // it, and a tab not shown gets its timers late); the result comes within a second of
        // that, later only by as long as the machine then held the page up.
        const shown = log.find(entry => entry.what === 'visibility' && entry.value === 'visible' && entry.t >= resumed)?.t ?? resumed;
        const back = Math.max(resumed, shown);
        const heldUp = await game.heldUp(back, opened);
        assert.ok(opened >= resumed && opened - back <= BackSlackMs + heldUp,
          `the result opened ${(opened - back).toFixed(0)} ms after the tab was back, not within ${BackSlackMs} ms`
          + (heldUp ? ` and the ${heldUp.toFixed(0)} ms the page was held up` : ''));
        assert.ok(opened - startedAt > GameLengthMs + 1000, 'while frozen the game did not end');
        await cover.close();
      });
    } finally {
      loaded();
      await tabs?.close();
    }
  }));
});
