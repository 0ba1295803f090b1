// Every control of the page under a finger, on a phone held upright and sideways: real
// taps spread over each control's hit area, its edges included, press that control and no
// other; a tap outside presses nothing (or the neighbour there); START!, the version box's
// OK and close button take a finger over 44 by 44 CSS pixels around their centres (the
// result dialog's are checked on every screen in screens.test.mjs), the menu titles over at
// least 24 pixels of height that stop where the playfield begins, an open menu's rows are
// 44 pixels tall; a tap does what a click does, once; a finger that slides off START!
// presses nothing; a stroke begun on the playfield's top row under a menu title still cuts.
// With a mouse the controls take no more than they show and the menu's rows keep their 22
// pixels.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  EdgeInset, Finger, Outside, TitleHeight, centre, checkArea, clicks, corner, fingerArea, installTapLog, rect, swallow,
} from './fingers.mjs';
import { Colour, closeBrowser, fieldPixels, launch, until, withGame } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => closeBrowser(browser));

const TestTimeout = 90000;
// The window's desktop size of a menu row.
const MouseRow = 22;

const phone = (width, height) => ({ viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
const Phones = [
  { name: 'a phone held upright (390 x 844)', options: phone(390, 844) },
  { name: 'a phone held sideways (844 x 390)', options: phone(844, 390) },
];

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

      // The version box, opened by taps: its OK and close button under a finger; closed by a
      // tap on the corner of the close button's hit area, then opened again and closed by
      // one on the corner of OK's, both outside the box's frame.
      await swallow(game, false);
      const pressed = [];
      const tapOnce = async point => {
        const taps = (await clicks(game)).length;
        await game.tap(point);
        await until(`${name}: the click of a tap at (${point})`, async () => (await clicks(game)).length > taps || 'none yet');
        pressed.push(...(await clicks(game)).slice(taps));
      };
      const openVersion = async () => {
        await tapOnce(centre(await rect(game, '[data-access-key="h"][aria-haspopup]')));
        await tapOnce(centre(await rect(game, '[data-command="version"]')));
        await until(`${name}: the version box open`, () => game.versionOpen());
      };
      await openVersion();
      await swallow(game, true);
      const ok = fingerArea(await rect(game, '#version [data-ok]'));
      const close = fingerArea(await rect(game, '#version [data-close]'));
      await checkArea(game, 'version ok', ok, `${name}: the version box's OK`);
      await checkArea(game, 'version close', close, `${name}: the version box's close button`);
      await swallow(game, false);
      await tapOnce(corner(close, ['right', 'top']));
      await until(`${name}: the version box closed by its close button`, async () => !(await game.versionOpen()));
      await openVersion();
      await tapOnce(corner(ok, ['left', 'bottom']));
      await until(`${name}: the version box closed by its OK`, async () => !(await game.versionOpen()));
      // (A second click of a tap would show among the next tap's; of the last, by now.)
      const all = (await clicks(game)).length;
      await game.frames(2);
      assert.equal((await clicks(game)).length, all, `${name}: no click after the last tap's`);
      assert.deepEqual(pressed, ['menu h', 'version', 'version close', 'menu h', 'version', 'version ok'], `${name}: each tap pressed one control, once`);

      // A finger that slides off START! presses nothing; a tap on its hit area's corner
      // starts a game, once.
      const before = (await clicks(game)).length;
      await game.swipe(centre(await rect(game, '#start')), [(start.left + start.right) / 2, start.bottom + 60]);
      await game.tap(corner(start, ['left', 'top']));
      await until(`${name}: START! tapped`, () => game.startHidden());
      const started = (await clicks(game)).slice(before);
      assert.ok(started.at(-1) === 'start' && started.filter(seen => seen === 'start').length === 1,
        `${name}: pressed once, by the tap alone, not by the finger slid off: ${started}`);

      // Strokes begun on the playfield's top row, right under ヘルプ (the bar lies under it),
      // cut: the touch is the playfield's, not the title's.
      for (const column of [110, 125, 140]) {
        await game.touchStroke([column, 0], [column, 210]);
        await until(`${name}: cut at ${column} by a stroke from row 0`, async () => {
          const [left, first] = await fieldPixels(game, [[column - 1, 180, -1], [column, 180, 1]]);
          return (left.join() === Colour.background.join() && first.join() === Colour.bar.join()) || `columns ${column - 1}, ${column}: ${left} / ${first}`;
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
