// The page's frames in Chromium, read in the page as each one is painted, each with the
// tick that made it (the page's own count of its ticks' frames): a cut piece's
// flight frame by frame against the game's own flight table, a stroke that overshoots the
// canvas, the scoreboard's texts in their cells, and the time's decimal separator under
// the browser's language. Independent pages run side by side.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { BarBottom, BarTop, Colour, FieldHeight, FieldWidth, FullBar, closeBrowser, launch, textRows, until, withGame } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => closeBrowser(browser));

const TestTimeout = 60000;

// A chip's top row after each tick of its flight, from its launch on row 160: the rules'
// table (speed -12 pixels a tick, 2.5 more every tick, at most 30, each step truncated);
// on the 20th tick it has left the field and is drawn no more.
const FlightRows = [148, 139, 132, 128, 126, 126, 129, 134, 142, 152, 165, 180, 198, 218, 241, 266, 294, 324, 354];
const ChipHeight = 40;

// The green that a frame shows: for each row that has any, its runs of columns ("a..b"),
// from the bar and from the chips [x, y, width], each clipped to the field.
function expectedGreen(bar, chips) {
  const rows = {};
  for (let y = 0; y < FieldHeight; ++y) {
    const green = new Uint8Array(FieldWidth);
    const paint = (left, end) => green.fill(1, Math.max(0, left), Math.min(FieldWidth, end));
    if (y >= BarTop && y < BarBottom)
      paint(bar.left, bar.left + bar.length);
    for (const [x, top, width] of chips) {
      if (y >= top && y < top + ChipHeight)
        paint(x, x + width);
    }
    const runs = [];
    for (let x = 0; x < FieldWidth; ++x) {
      if (green[x] && (x === 0 || !green[x - 1]))
        runs.push(`${x}..`);
      if (green[x] && (x === FieldWidth - 1 || !green[x + 1]))
        runs[runs.length - 1] += x;
    }
    if (runs.length)
      rows[y] = runs.join(' ');
  }
  return rows;
}

// The first row in which two frames' green differ, or true.
function sameGreen(seen, expected) {
  for (let y = 0; y < FieldHeight; ++y) {
    if ((seen[y] ?? '') !== (expected[y] ?? ''))
      return `row ${y} has green in ${seen[y] ?? 'no column'}, not in ${expected[y] ?? 'none'}`;
  }
  return true;
}

// Installed in the page: every frame painted on the playfield while recording, read right
// after it is composed (in the same task, before the browser could paint another), with
// whether a release of the pointer composed it and how many of the game's ticks had made a
// frame by then, as its green rows (from the game's pixels on the playfield canvas) and a
// digest of the count's layer of the scoreboard.
// zorbelFrames.countDigest() reads that digest now.
function installFrameRecorder([red, green, blue]) {
  const canvas = document.getElementById('playfield');
  const context = canvas.getContext('2d');
  const scoreboard = document.getElementById('scoreboard');
  const timeLayer = document.getElementById('scoreboard-time');
  const recorder = { on: false, frames: [] };
  window.zorbelFrames = recorder;
  let releasing = false;
  let queued = false;
  addEventListener('pointerup', () => { releasing = true; }, true);
  addEventListener('pointerup', () => { releasing = false; });
  const greenRows = () => {
    const { width, height } = canvas;
    const data = context.getImageData(0, 0, width, height).data;
    const rows = {};
    for (let y = 0; y < height; ++y) {
      const runs = [];
      let start = -1;
      for (let x = 0; x <= width; ++x) {
        const at = (y * width + x) * 4;
        const same = x < width && data[at] === red && data[at + 1] === green && data[at + 2] === blue;
        if (same && start < 0) {
          start = x;
        } else if (!same && start >= 0) {
          runs.push(`${start}..${x - 1}`);
          start = -1;
        }
      }
      if (runs.length)
        rows[y] = runs.join(' ');
    }
    return rows;
  };
  // The count's text lies left of the time's cell.
  recorder.countDigest = () => {
    const data = scoreboard.getContext('2d').getImageData(0, 0, Math.floor(380 * scoreboard.width / 500), scoreboard.height).data;
    let hash = 0x811c9dc5;
    for (let at = 0; at < data.length; ++at)
      hash = Math.imul(hash ^ data[at], 0x01000193);
    return hash >>> 0;
  };
  // A frame is painted when its game pixels are put on the playfield or its texts drawn on
  // their layer (a frame that changes only the count puts no game pixel), both in the same
  // task: read once it is done.
  const record = context => {
    if ([canvas, scoreboard, timeLayer].includes(context.canvas) && recorder.on && !queued) {
      queued = true;
      const byRelease = releasing;
      queueMicrotask(() => {
        queued = false;
        recorder.frames.push({ byRelease, tick: window.zorbelTicks.frames, rows: greenRows(), count: recorder.countDigest() });
      });
    }
  };
  for (const name of ['putImageData', 'fillText']) {
    const draw = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      const result = draw.apply(this, args);
      record(this);
      return result;
    };
  }
}

// A tick's frame that the page never painted, since the next tick came before the browser
// drew the page (a busy machine): as many as a few may be missed in a flight of 20.
const MissedTickFrames = 4;

// Cuts with the stroke, and checks the frame of the release and each tick's frame after it
// until the chip has gone: the bar after the cut, and the chip [x, width, step] launched.
// The chip at its launch covers just the piece that was cut off, so the release's own frame
// differs from the one before it only by the count, which it shows raised at once.
async function checkFlight(game, what, press, release, bar, [chipX, chipWidth, step]) {
  const countBefore = await game.evaluate(() => window.zorbelFrames.countDigest());
  await game.evaluate(() => { window.zorbelFrames.frames = []; window.zorbelFrames.on = true; });
  await game.stroke(press, release);
  let frames = [];
  const releaseFrame = () => frames.find(frame => frame.byRelease);
  await until(`${what}: the release's frame and 20 ticks' after it`, async () => {
    frames = await game.evaluate(() => window.zorbelFrames.frames);
    const released = releaseFrame();
    return (released && frames.at(-1).tick >= released.tick + 20) || `${frames.length} frames, the release's ${released ? 'among them' : 'not yet'}`;
  }, { timeout: 5000, interval: 50 });
  await game.evaluate(() => { window.zorbelFrames.on = false; });
  const released = releaseFrame();
  assert.equal(frames.filter(frame => frame.byRelease).length, 1, `${what}: one frame composed by the release`);
  assert.notEqual(released.count, countBefore, `${what}: the release's frame shows the new count`);
  const after = frames.slice(frames.indexOf(released) + 1);
  assert.ok(after.every((frame, index) => frame.tick > (index ? after[index - 1].tick : released.tick)),
    `${what}: each frame after the release's is a later tick's: ${after.map(frame => frame.tick).join(' ')}`);
  const missed = [];
  for (let tick = 0; tick <= 20; ++tick) {
    const frame = tick === 0 ? released : after.find(each => each.tick === released.tick + tick);
    const frameName = tick === 0 ? "the release's frame" : `tick ${tick}'s frame`;
    if (!frame) {
      missed.push(tick);
      continue;
    }
    if (tick > 0)
      assert.equal(frame.count, released.count, `${what}: ${frameName} shows the count of the release's`);
    const chips = tick === 0 ? [[chipX, BarTop, chipWidth]] : tick < 20 ? [[chipX + tick * step, FlightRows[tick - 1], chipWidth]] : [];
    assert.equal(sameGreen(frame.rows, expectedGreen(bar, chips)), true, `${what}: ${frameName}`);
  }
  assert.ok(missed.length <= MissedTickFrames, `${what}: the frames of ticks ${missed.join(', ')} never painted`);
  return missed;
}

// Installed in the page: the time of every tick's frame painted on the playfield, read in
// the page as it happens (the page's clock, not its timer), with the tick that made it and
// when that tick ran; a frame that no tick made (a cut's, the start's) is none of them. A
// frame is painted when its game pixels are put on the playfield or its texts drawn on
// their layer (a tick that changes only the time changes no game pixel), whichever first.
function installFrameClock() {
  const layers = ['playfield', 'scoreboard', 'scoreboard-time'].map(id => document.getElementById(id));
  const frames = [];
  window.zorbelTickFrames = frames;
  const mark = context => {
    const marks = window.zorbelTicks;
    if (layers.includes(context.canvas) && marks.frames > 0 && marks.frames !== frames.at(-1)?.tick)
      frames.push({ at: performance.now(), tick: marks.frames, ranAt: marks.at, startedAt: marks.startedAt });
  };
  for (const name of ['putImageData', 'fillText']) {
    const draw = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      mark(this);
      return draw.apply(this, args);
    };
  }
}

const TickMs = 33;
const GridSeconds = 5;
// The share of ticks whose frame must come within a period of its deadline: the rest is
// room for a renderer that a busy machine stalls now and then (each stall makes one tick
// late and skips the deadlines it covered). A tick scheduled a period after the last one ran
// instead drifts, on any machine: its frames fall a whole period behind within about a
// second, and the share they keep is about half.
const OnGridShare = 0.75;

// Each tick's frame against the deadline its tick was due for: on the grid start + 33 k,
// the next one at once when a tick ran late by less than a period, and after a longer stall
// the first grid deadline not yet passed. A tick whose frame was never painted (the next one
// came before the browser drew the page) is taken as on time. Answers the lateness of each
// frame, in milliseconds.
function tickLateness(startedAt, frames) {
  const lateness = [];
  let due = startedAt + TickMs;
  let tick = 1;
  let ranAt = null; // when the tick due now ran, if its frame was painted
  for (const frame of frames) {
    for (; tick < frame.tick; ++tick) {
      const next = due + TickMs;
      due = ranAt === null || ranAt - next < TickMs ? next : startedAt + Math.ceil((ranAt - startedAt) / TickMs) * TickMs;
      ranAt = null;
    }
    ranAt = frame.ranAt;
    lateness.push(frame.at - due);
  }
  return lateness;
}

describe('the frames', { concurrency: true }, () => {
  it(`come on the 33 ms grid of the game's start for ${GridSeconds} s, with no lag building up`, { timeout: TestTimeout }, t => withGame(browser, {}, async game => {
    await game.evaluate(installFrameClock);
    await game.clickStart();
    await until('START! hidden', () => game.startHidden());
    const clickedAt = await game.startedAt();
    let frames = [];
    await until(`${GridSeconds} s of the game`, async () => {
      frames = await game.evaluate(() => window.zorbelTickFrames);
      return frames.at(-1)?.at > clickedAt + GridSeconds * 1000 || `${frames.length} frames`;
    }, { timeout: GridSeconds * 1000 + 5000, interval: 200 });
    // The game's own start: when the page armed its tick, on the click that started it.
    const { startedAt } = frames[0];
    assert.ok(startedAt >= clickedAt && startedAt - clickedAt < TickMs,
      `the game started ${(startedAt - clickedAt).toFixed(2)} ms after the click on START!`);
    const ticks = frames.filter(frame => frame.at <= startedAt + GridSeconds * 1000);
    assert.ok(ticks.every(frame => frame.startedAt === startedAt), 'the game restarted while it was watched');
    const lateness = tickLateness(startedAt, ticks);
    const sorted = [...lateness].sort((a, b) => a - b);
    const onGrid = lateness.filter(late => late < TickMs).length;
    t.diagnostic(`${ticks.length} ticks' frames of ${ticks.at(-1).tick} ticks; lateness median ${sorted[sorted.length >> 1].toFixed(2)} ms, max ${sorted.at(-1).toFixed(2)} ms, `
      + `the last tick ${lateness.at(-1).toFixed(2)} ms; ${onGrid} within a period`);
    assert.ok(ticks.length >= GridSeconds * 1000 / TickMs / 2, `${ticks.length} ticks in ${GridSeconds} s`);
    assert.ok(sorted[0] >= 0, `a tick's frame came ${(-sorted[0]).toFixed(2)} ms before its deadline`);
    assert.ok(onGrid >= lateness.length * OnGridShare,
      `${lateness.length - onGrid} of ${lateness.length} ticks' frames a period or more behind their deadlines: ${lateness.map(late => late.toFixed(0)).join(' ')}`);
  }));

  it("show a cut piece at its launch, then at every row of its flight, tick by tick, until it has left", { timeout: TestTimeout }, t => withGame(browser, {}, async game => {
    await game.evaluate(installFrameRecorder, Colour.bar);
    await game.clickStart();
    await until('START! hidden', () => game.startHidden());
    await game.ticks(2);
    // At 300 the right piece, 96 wide, flies to the right; then at 150 the left piece of
    // the bar that is left, 54 wide, flies to the left.
    for (const [what, press, release, bar, chip] of [
      ['a cut at 300', [300, 150], [300, 210], { left: 96, length: 204 }, [300, 96, 1]],
      ['a cut at 150', [150, 150], [150, 210], { left: 150, length: 150 }, [96, 54, -1]]]) {
      const missed = await checkFlight(game, what, press, release, bar, chip);
      t.diagnostic(`${what}: the frames of ticks ${missed.join(', ') || 'none'} were never painted`);
    }
  }));

  it('cut by a mouse stroke that goes past the canvas before its release', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    await game.clickStart();
    await until('START! hidden', () => game.startHidden());
    const box = game.canvasBox;
    const [, releaseY] = game.client(300, 420);
    assert.ok(releaseY > box.y + box.height, 'the release lies under the canvas');
    await game.stroke([300, 150], [300, 420]);
    await game.expectBarRows({ left: 96, length: 204 }, 'after the cut released under the canvas');
    assert.equal(await game.announced(), 'Count:1');
  }));

  it('draw the scoreboard with the top of each text\'s cell on row 8', { timeout: TestTimeout }, t => withGame(browser, {}, async game => {
    const inks = await textRows(game);
    t.diagnostic(`the texts' rows: ${JSON.stringify(inks)}`);
    for (const [what, rows] of Object.entries(inks)) {
      assert.ok(rows, `${what}: the text is drawn`);
      // The cell's top on row 8: no ink above it; capitals and digits begin within the
      // cell's leading and accent room below it, and the 24-pixel text ends within its cell.
      assert.ok(rows.top >= 8 && rows.top <= 8 + 12, `${what}: the glyphs begin on row ${rows.top}, not within rows 8 to 20`);
      assert.ok(rows.bottom < 8 + 36, `${what}: the glyphs end on row ${rows.bottom}, above row 44`);
    }
  }));

  // A comma reaches below the baseline, where none of the other characters of the two texts
  // does: under German the time text ends lower than the count, under English not.
  for (const [locale, separator] of [['de-DE', 'a comma'], ['en-US', 'a full stop']]) {
    it(`write the time with ${separator} under ${locale}`, { timeout: TestTimeout }, t => withGame(browser, { locale }, async game => {
      assert.equal(await game.evaluate(() => navigator.language), locale);
      const { count, time } = await textRows(game);
      t.diagnostic(`the texts' rows: count ${JSON.stringify(count)}, time ${JSON.stringify(time)}`);
      const below = time.bottom - count.bottom;
      if (separator === 'a comma')
        assert.ok(below >= 2, `the time text reaches ${below} rows below the count's last row, not 2 or more`);
      else
        assert.ok(Math.abs(below) <= 1, `the time text ends ${below} rows off the count's last row`);
    }));
  }
});
