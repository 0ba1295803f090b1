// Every control of the page under a finger, on a phone held upright and sideways: real
// taps spread over each control's hit area, its edges included, press that control and no
// other; a tap just outside presses nothing (or the neighbour there); START!, OK and the
// close button take a finger over 44 by 44 CSS pixels around their centres, the menu
// titles over at least 24 pixels of height that stop where the playfield begins, an open
// menu's rows are 44 pixels tall; a tap does what a click does, once; a finger that slides
// off START! presses nothing; a stroke begun on the playfield's top row still cuts. With a
// mouse the controls take no more than they show and the menu's rows keep their 22 pixels.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Colour, GameLengthMs, closeBrowser, fieldPixels, launch, until, withGame } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => closeBrowser(browser));

const TestTimeout = 90000;
// A finger's touch target, CSS pixels: the least a control takes around its centre, and the
// least height of a menu title.
const Finger = 44;
const TitleHeight = 24;
// The window's desktop size of a menu row.
const MouseRow = 22;
// Where taps land: EdgeInset inside an edge ("on the edge"), and Outside beyond one. A
// browser hands a touch to the control nearest the finger within the area it touches (its
// touch adjustment; some 8 pixels around the driver's finger in Chromium): beside an edge
// where something else takes input the finger is then the browser's to share out, so taps
// on that edge land TouchReach inside it; beside one where nothing does, a tap just outside
// still presses the control, so the one that presses nothing lands TouchReach beyond.
const EdgeInset = 2;
const Outside = 3;
const TouchReach = 12;

const phone = (width, height) => ({ viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
const Phones = [
  { name: 'a phone held upright (390 x 844)', options: phone(390, 844) },
  { name: 'a phone held sideways (844 x 390)', options: phone(844, 390) },
];

// In the page: which control every pointerdown and click reached, by name ('nothing' for
// none), and, while swallow is set, the input kept from the page, so that a control is
// found by the browser's hit testing without being pressed.
function installTapLog() {
  const log = { clicks: [], downs: [], swallow: false };
  window.zorbelTaps = log;
  const name = target => {
    const button = target instanceof Element ? target.closest('button') : null;
    if (!button)
      return 'nothing';
    if (button.id)
      return button.id;
    if (button.dataset.command)
      return button.dataset.command;
    if (button.dataset.accessKey)
      return `menu ${button.dataset.accessKey}`;
    return `${button.closest('dialog').id} ${'ok' in button.dataset ? 'ok' : 'close'}`;
  };
  for (const type of ['pointerdown', 'mousedown', 'click']) {
    addEventListener(type, event => {
      if (type === 'click')
        log.clicks.push(name(event.target));
      else if (type === 'pointerdown')
        log.downs.push(name(event.target));
      if (log.swallow)
        event.stopImmediatePropagation();
    }, true);
  }
}

const swallow = (game, on) => game.evaluate(on => { window.zorbelTaps.swallow = on; }, on);
const clicks = game => game.evaluate(() => window.zorbelTaps.clicks.slice());
const rect = (game, selector) => game.evaluate(selector => document.querySelector(selector).getBoundingClientRect().toJSON(), selector);

// A tap, and the controls its touch and its click reached (every tap clicks something, the
// page at least): { down, click }.
async function tapSees(game, point) {
  const seen = (await clicks(game)).length;
  await game.tap(point);
  await until(`the click of a tap at (${point[0].toFixed(1)}, ${point[1].toFixed(1)})`, async () => (await clicks(game)).length > seen
    || 'no click yet');
  const now = await clicks(game);
  assert.equal(now.length, seen + 1, `one click for one tap at (${point})`);
  return { down: await game.evaluate(() => window.zorbelTaps.downs.at(-1)), click: now.at(-1) };
}

// What a control takes around its centre: its own box, grown to Finger square.
function fingerArea(box) {
  const [cx, cy] = [box.x + box.width / 2, box.y + box.height / 2];
  return { left: Math.min(box.left, cx - Finger / 2), right: Math.max(box.right, cx + Finger / 2),
    top: Math.min(box.top, cy - Finger / 2), bottom: Math.max(box.bottom, cy + Finger / 2) };
}

// Taps at 5 by 5 places spread over the area, its edges included, each pressing Control;
// then one outside the middle of each edge (on the screen), reaching what Beyond names for
// that side (something else that takes input there: a neighbour, 'nothing' for the
// playfield; null for a gap between two controls, left out), else, beyond the browser's
// touch adjustment, nothing.
async function checkArea(game, control, area, what, beyond = {}) {
  const fractions = [0, 0.25, 0.5, 0.75, 1];
  const inset = side => (side in beyond ? TouchReach : EdgeInset);
  const along = (from, to, f, low, high) => from + inset(low) + f * (to - from - inset(low) - inset(high));
  const missed = [];
  for (const fy of fractions) {
    for (const fx of fractions) {
      const point = [along(area.left, area.right, fx, 'left', 'right'), along(area.top, area.bottom, fy, 'above', 'below')];
      const { down, click } = await tapSees(game, point);
      if (down !== control || click !== control)
        missed.push(`(${point.map(v => v.toFixed(1))}) touched ${down}, pressed ${click}`);
    }
  }
  assert.deepEqual(missed, [], `${what}: every tap over ${JSON.stringify(area)} presses ${control}`);
  const [mx, my] = [(area.left + area.right) / 2, (area.top + area.bottom) / 2];
  const out = side => (side in beyond ? Outside : TouchReach);
  const sides = { left: [area.left - out('left'), my], right: [area.right + out('right'), my],
    above: [mx, area.top - out('above')], below: [mx, area.bottom + out('below')] };
  const screen = await game.evaluate(() => [innerWidth, innerHeight]);
  for (const [side, point] of Object.entries(sides)) {
    if (beyond[side] === null || point[0] < 0 || point[1] < 0 || point[0] >= screen[0] || point[1] >= screen[1])
      continue;
    const wanted = beyond[side] ?? 'nothing';
    assert.deepEqual(await tapSees(game, point), { down: wanted, click: wanted },
      `${what}: a touch ${out(side)} px ${side === 'left' || side === 'right' ? `${side} of` : side} it`);
  }
}

// The centre of a box, or a corner of an area pulled in by EdgeInset.
const centre = box => [box.x + box.width / 2, box.y + box.height / 2];
const corner = (area, [h, v]) => [h === 'left' ? area.left + EdgeInset : area.right - EdgeInset, v === 'top' ? area.top + EdgeInset : area.bottom - EdgeInset];

const openMenus = game => game.evaluate(() => [...document.querySelectorAll('.popup')].filter(popup => !popup.hidden)
  .map(popup => popup.getAttribute('aria-label')));

// The menu titles, each down to the playfield's top and up through the title bar above it;
// an open menu's rows; a tap on the other title while a menu is open.
async function checkMenus(game, what) {
  const titleBar = await rect(game, '#main-window .titlebar');
  const field = await rect(game, '#playfield');
  const titles = { 'menu s': await rect(game, '[data-access-key="s"][aria-haspopup]'), 'menu h': await rect(game, '[data-access-key="h"][aria-haspopup]') };
  const neighbours = { 'menu s': { right: 'menu h', below: 'nothing' }, 'menu h': { left: 'menu s', below: 'nothing' } };
  for (const [control, box] of Object.entries(titles)) {
    const area = { left: box.left, right: box.right, top: titleBar.top, bottom: box.bottom };
    assert.ok(area.bottom - area.top >= TitleHeight, `${what}: ${control} taken over ${area.bottom - area.top} px of height`);
    assert.ok(area.bottom <= field.top + 0.001, `${what}: ${control} stops where the playfield begins`);
    await checkArea(game, control, area, `${what}: ${control}`, neighbours[control]);
  }

  // Opened by a tap, once (a second action would close it again).
  await swallow(game, false);
  await game.tap(centre(titles['menu s']));
  await until(`${what}: the system menu opened by a tap`, async () => (await openMenus(game)).join() === 'システム' || JSON.stringify(await openMenus(game)));
  await swallow(game, true);
  // Above the first row, the menu's frame and its title; between the two, the separator:
  // the browser's to share out; right and below, the playfield.
  const rowNeighbours = { start: { above: null, below: null, right: 'nothing' }, exit: { above: null, right: 'nothing', below: 'nothing' } };
  for (const command of ['start', 'exit']) {
    const row = await rect(game, `[data-command="${command}"]`);
    assert.ok(row.height >= Finger - 0.001, `${what}: the row of ${command} is ${row.height} px tall`);
    await checkArea(game, command, row, `${what}: the menu's ${command}`, rowNeighbours[command]);
  }
  assert.deepEqual(await openMenus(game), ['システム'], `${what}: the menu still open`);
  await swallow(game, false);
  await game.tap(centre(titles['menu h']));
  await until(`${what}: the help menu opened by a tap while the system menu was open`, async () => (await openMenus(game)).join() === 'ヘルプ'
    || JSON.stringify(await openMenus(game)));
  await game.tap(centre(titles['menu h']));
  await until(`${what}: the help menu closed by a tap on its title`, async () => (await openMenus(game)).length === 0 || JSON.stringify(await openMenus(game)));
  await swallow(game, true);
}

describe('every control under a finger', { concurrency: true }, () => {
  for (const { name, options } of Phones) {
    it(`on ${name}`, { timeout: TestTimeout }, () => withGame(browser, options, async game => {
      await game.evaluate(installTapLog);
      await swallow(game, true);
      await checkMenus(game, name);
      const start = fingerArea(await rect(game, '#start'));
      await checkArea(game, 'start', start, `${name}: START!`, { left: 'nothing', right: 'nothing', above: 'nothing', below: 'nothing' });

      // A finger that slides off START! presses nothing; a tap on its hit area's corner
      // starts a game, once.
      await swallow(game, false);
      const before = (await clicks(game)).length;
      await game.swipe(centre(await rect(game, '#start')), [start.left + (start.right - start.left) / 2, start.bottom + 60]);
      await game.tap(corner(start, ['left', 'top']));
      await until(`${name}: START! tapped`, () => game.startHidden());
      const pressed = (await clicks(game)).slice(before);
      assert.ok(pressed.at(-1) === 'start' && pressed.filter(seen => seen === 'start').length === 1,
        `${name}: pressed once, by the tap alone, not by the finger slid off: ${pressed}`);
      const startedAt = await game.startedAt();

      await until(`${name}: the result`, () => game.resultOpen(), { timeout: GameLengthMs + 10000, interval: 100 });
      assert.ok((await game.evaluate(() => performance.now())) - startedAt > GameLengthMs);
      await swallow(game, true);
      const ok = fingerArea(await rect(game, '#result [data-ok]'));
      const close = fingerArea(await rect(game, '#result [data-close]'));
      await checkArea(game, 'result ok', ok, `${name}: the result's OK`);
      await checkArea(game, 'result close', close, `${name}: the result's close button`);
      assert.ok(await game.resultOpen(), `${name}: the result still open`);

      // Closed by a tap on the bottom edge of OK's hit area, outside the box's frame; then
      // the version box, closed by a tap on its close button's hit area's corner.
      await swallow(game, false);
      const realTaps = (await clicks(game)).length;
      await game.tap(corner(ok, ['right', 'bottom']));
      await until(`${name}: the result closed by its OK`, async () => !(await game.resultOpen()) && !(await game.startHidden()));
      await game.tap(centre(await rect(game, '[data-access-key="h"][aria-haspopup]')));
      await game.tap(centre(await rect(game, '[data-command="version"]')));
      await until(`${name}: the version box open`, () => game.versionOpen());
      await game.tap(corner(fingerArea(await rect(game, '#version [data-close]')), ['right', 'top']));
      await until(`${name}: the version box closed`, async () => !(await game.versionOpen()));
      assert.deepEqual((await clicks(game)).slice(realTaps), ['result ok', 'menu h', 'version', 'version close'],
        `${name}: each tap pressed one control, once`);
    }));
  }

  // Strokes begun on the playfield's top row, right under ヘルプ (the bar lies under it), cut.
  for (const { name, options } of Phones) {
    it(`on ${name}, a stroke from the playfield's top row cuts`, { timeout: TestTimeout }, () => withGame(browser, options, async game => {
      await game.tap(centre(await rect(game, '#start')));
      await until(`${name}: START! tapped`, () => game.startHidden());
      for (const column of [110, 125, 140]) {
        await game.touchStroke([column, 0], [column, 210]);
        await until(`${name}: cut at ${column} by a stroke from row 0`, async () => {
          const [before, first] = await fieldPixels(game, [[column - 1, 180, -1], [column, 180, 1]]);
          return (before.join() === Colour.background.join() && first.join() === Colour.bar.join()) || `columns ${column - 1}, ${column}: ${before} / ${first}`;
        });
      }
    }));
  }

  it('with a mouse, the controls take what they show and the menu keeps its rows', { timeout: TestTimeout }, () => withGame(browser, { viewport: { width: 1280, height: 720 } }, async game => {
    await game.evaluate(installTapLog);
    const click = async point => {
      const seen = (await clicks(game)).length;
      await game.page.mouse.click(...point);
      await until('the click', async () => (await clicks(game)).length > seen || 'none yet');
      return (await clicks(game)).at(-1);
    };
    await swallow(game, true);
    const start = await rect(game, '#start');
    assert.equal(await click([start.x + start.width / 2, start.top - Outside]), 'nothing', 'just above START!');
    assert.equal(await click([start.x + start.width / 2, start.top + EdgeInset]), 'start', 'START!\'s top edge');
    const title = await rect(game, '[data-access-key="s"][aria-haspopup]');
    assert.equal(await click([title.x + title.width / 2, title.top - Outside]), 'nothing', 'the title bar above システム');
    await swallow(game, false);
    await game.page.mouse.click(...centre(title));
    await until('the system menu open', async () => (await openMenus(game)).join() === 'システム');
    for (const command of ['start', 'exit'])
      assert.equal((await rect(game, `[data-command="${command}"]`)).height, MouseRow, `the row of ${command}`);
  }));
});
