// The game's ticks under a finger, on a phone: a touch that begins makes the browser hold the
// page's timeouts back for a while, so that the page can answer the touch first (in Chromium
// about a tenth of a second while the finger rests); the game's ticks keep to their
// deadlines all the same.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { closeBrowser, launch, until, withGame } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => closeBrowser(browser));

const TestTimeout = 60000;
const TickMs = 33;
const HoldMs = 600;
const DisplayFrameMs = 1000 / 60;
const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// Installed in the page: at every display frame (which no touch holds back), the page's
// clock and how many ticks have run since the game began.
function installTickWatch() {
  const seen = [];
  window.zorbelTickWatch = seen;
  const watch = () => {
    seen.push({ at: performance.now(), ticks: window.zorbelTicks.frames, startedAt: window.zorbelTicks.startedAt });
    requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}

// The ticks that ran between two display frames, against the grid deadlines that passed
// between them; a stall of the whole page (display frames missed too) excuses the deadlines
// it covered.
function tickVerdict(seen, from, to) {
  const [first, last] = [seen[from], seen[to]];
  const deadlines = Math.floor((last.at - first.startedAt) / TickMs) - Math.floor((first.at - first.startedAt) / TickMs);
  let excused = 0;
  for (let index = from + 1; index <= to; ++index)
    excused += Math.max(0, Math.ceil((seen[index].at - seen[index - 1].at - 2 * DisplayFrameMs) / TickMs));
  return { deadlines, ran: last.ticks - first.ticks, excused };
}

describe('the ticks under a finger', { concurrency: true }, () => {
  it('keep to their deadlines while a finger rests on the playfield', { timeout: TestTimeout }, t => withGame(browser, Phone, async game => {
    await game.evaluate(installTickWatch);
    const box = await game.page.locator('#start').boundingBox();
    await game.tap([box.x + box.width / 2, box.y + box.height / 2]);
    await until('the game under way', () => game.evaluate(() => window.zorbelTicks.frames > 3));
    const cdp = await game.cdp();
    const [x, y] = game.client(50, 100); // left of the bar: the stroke cuts nothing
    const pageNow = () => game.evaluate(() => performance.now());
    const touchedAt = await pageNow();
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 1 }] });
    await until(`the finger held for ${HoldMs} ms`, async () => (await pageNow()) > touchedAt + HoldMs || 'not yet',
      { timeout: HoldMs + 5000 });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const liftedAt = await pageNow();
    const seen = await game.evaluate(() => window.zorbelTickWatch);
    const from = seen.findIndex(entry => entry.at >= touchedAt);
    const to = seen.findLastIndex(entry => entry.at <= liftedAt);
    assert.ok(from >= 0 && to > from, `display frames while the finger was down: ${to - from}`);
    assert.ok(seen.slice(from, to + 1).every(entry => entry.startedAt === seen[from].startedAt), 'the game restarted');
    const { deadlines, ran, excused } = tickVerdict(seen, from, to);
    t.diagnostic(`${ran} ticks ran for ${deadlines} deadlines in ${(seen[to].at - seen[from].at).toFixed(0)} ms; stalls excuse ${excused}`);
    // One deadline may fall between a display frame and the tick that it brings.
    assert.ok(ran >= deadlines - 1 - excused, `${ran} ticks ran while ${deadlines} came due under the finger`);
    assert.equal(await game.announced(), '', 'a finger that did not cross the bar cut nothing');
  }));
});
