// The page's keys and boxes in Chromium, with real key presses: Enter presses START!
// however the last menu was closed, Esc leaves a menu's title active as the desktop's menu
// bar does, Ctrl+R and the access keys on other keyboard layouts, a held key, the focus in
// the result dialog, and boxes closed by the browser itself. Independent pages run side by
// side; the ones that wait for a game's end play one game each.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  FullBar, GameLengthMs, clickOn, closeBrowser, focusName, launch, openMenus, pressOnLayout, until, withGame,
} from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => closeBrowser(browser));

const TestTimeout = 60000;
const SystemTitle = '.menubar button[data-access-key="s"]';
const HelpTitle = '.menubar button[data-access-key="h"]';
const Exit = '[data-command="exit"]';

// The texts of the titles and items, as the focus shows them.
const SystemName = 'システム(S)';
const HelpName = 'ヘルプ(H)';
const StartItemName = 'ゲーム開始(G)Ctrl+R';

// Ends the game under way by 終了 with the mouse; START! is back.
async function abandon(game, what) {
  await clickOn(game, SystemTitle);
  await clickOn(game, Exit);
  await until(`${what}: START! back after 終了`, async () => !(await game.startHidden()), { timeout: 2000 });
}

// Enter presses START! and no menu opens.
async function enterStarts(game, what) {
  assert.deepEqual(await openMenus(game), [], `${what}: no menu open before Enter`);
  assert.equal(await game.startHidden(), false, `${what}: START! shown before Enter`);
  await game.page.keyboard.press('Enter');
  await until(`${what}: Enter pressed START!`, () => game.startHidden(), { timeout: 2000 });
  assert.deepEqual(await openMenus(game), [], `${what}: Enter opened no menu`);
}

// The ways a menu can be closed. Each begins with the focus where the page left it after
// the game before (START!, which the page focuses), or on the page itself; closed, the menu
// bar gives the focus back to where it was, unless a click put it elsewhere.
const MenuClosings = [
  { what: 'a click on its own title', run: async game => {
    await clickOn(game, SystemTitle);
    assert.deepEqual(await openMenus(game), ['システム']);
    await clickOn(game, SystemTitle);
  } },
  { what: 'a click on its own title, the focus on the page before', fromPage: true, run: async game => {
    await clickOn(game, HelpTitle);
    await clickOn(game, HelpTitle);
  } },
  { what: 'a click elsewhere on the page', focusAfter: 'body', run: async game => {
    await clickOn(game, HelpTitle);
    await game.page.mouse.click(5, 5);
  } },
  { what: 'a click on the playfield (which takes no focus)', run: async game => {
    await clickOn(game, SystemTitle);
    await game.page.mouse.click(...game.client(20, 300));
  } },
  { what: 'its item 終了 by the mouse', run: async game => {
    await clickOn(game, SystemTitle);
    await clickOn(game, Exit);
  } },
  { what: 'its item 終了 by its access key', run: async game => {
    await game.page.keyboard.press('Alt+s');
    await game.page.keyboard.press('x');
  } },
  { what: 'Esc in the menu, then Esc on its title', run: async game => {
    await game.page.keyboard.press('Alt+h');
    await game.page.keyboard.press('Escape');
    assert.equal(await focusName(game), HelpName, 'after one Esc the title keeps the focus');
    await game.page.keyboard.press('Escape');
  } },
  { what: 'Esc in the menu, then a click elsewhere', focusAfter: 'body', run: async game => {
    await game.page.keyboard.press('Alt+s');
    await game.page.keyboard.press('Escape');
    await game.page.mouse.click(5, 5);
  } },
  { what: 'the right arrow into the other menu, then Esc twice', fromPage: true, run: async game => {
    await game.page.keyboard.press('Alt+s');
    await game.page.keyboard.press('ArrowRight');
    assert.deepEqual(await openMenus(game), ['ヘルプ']);
    await game.page.keyboard.press('Escape');
    await game.page.keyboard.press('Escape');
  } },
];

// One key press with the Ctrl key on another layout: [what, key, code, virtual-key code,
// whether it is Ctrl+R]. The typed letter counts where it is Latin; the key's place counts
// only where it is not.
const CtrlKeysOnLayouts = [
  ['Ctrl+к on a Russian layout', 'к', 'KeyR', 0x52, true],
  ['Ctrl+ρ on a Greek layout', 'ρ', 'KeyR', 0x52, true],
  ['Ctrl+R on a Dvorak layout, R at the place of O', 'r', 'KeyO', 0x52, true],
  ['Ctrl+P on a Dvorak layout, at the place of R', 'p', 'KeyR', 0x50, false],
];
const Alt = 1;
const Ctrl = 2;

describe('the keys', { concurrency: true }, () => {
  it('press START! with Enter however the last menu was closed', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    for (const closing of MenuClosings) {
      if (closing.fromPage) {
        await game.page.mouse.click(5, 5);
        assert.equal(await focusName(game), 'body', `${closing.what}: the focus on the page`);
      } else {
        assert.equal(await focusName(game), 'start', `${closing.what}: the focus on START!`);
      }
      await closing.run(game);
      assert.equal(await focusName(game), closing.focusAfter ?? (closing.fromPage ? 'body' : 'start'), `${closing.what}: the focus after`);
      await enterStarts(game, `after ${closing.what}`);
      await abandon(game, closing.what);
    }
  }));

  it('leave the title active after Esc in a menu, as the desktop\'s menu bar does', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    const keys = game.page.keyboard;
    await keys.press('Alt+s');
    await keys.press('Escape');
    assert.deepEqual(await openMenus(game), []);
    assert.equal(await focusName(game), SystemName);
    // Enter there opens the menu again (START! is not pressed), the arrows move between the
    // titles, a title's access key opens its menu.
    await keys.press('Enter');
    assert.deepEqual(await openMenus(game), ['システム'], 'Enter on the active title opens its menu');
    assert.equal(await focusName(game), StartItemName);
    assert.equal(await game.startHidden(), false);
    await keys.press('Escape');
    await keys.press('ArrowRight');
    assert.deepEqual(await openMenus(game), [], 'the arrow moves to the next title without opening it');
    assert.equal(await focusName(game), HelpName);
    await keys.press('ArrowLeft');
    assert.equal(await focusName(game), SystemName);
    await keys.press('h');
    assert.deepEqual(await openMenus(game), ['ヘルプ'], 'an access key opens its menu');
    await keys.press('Escape');
    await keys.press('ArrowDown');
    assert.deepEqual(await openMenus(game), ['ヘルプ'], 'the down arrow opens the menu');
    await keys.press('a');
    await until('the version box opened by A', () => game.versionOpen());
    await keys.press('Enter');
    await until('Enter closed the version box', async () => !(await game.versionOpen()));
    // Out of the menu bar the focus is where it was before: START!, which Enter presses.
    assert.equal(await focusName(game), 'start');
    await enterStarts(game, 'after the version box');
  }));

  it('take Ctrl+R and the access keys on other keyboard layouts', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    await game.evaluate(() => { window.zorbelMarker = 'not reloaded'; });
    for (const [what, key, code, keyCode, isCtrlR] of CtrlKeysOnLayouts) {
      const before = (await game.events('key handled')).length;
      await pressOnLayout(game, { key, code, keyCode, modifiers: Ctrl });
      const handled = (await game.events('key handled')).slice(before).filter(entry => entry.key === key && entry.ctrl);
      assert.equal(handled.length, 1, `${what}: the page saw the key once`);
      if (isCtrlR) {
        await until(`${what} started a game`, () => game.startHidden(), { timeout: 2000 });
        assert.equal(handled[0].prevented, true, `${what}: kept from the browser's reload`);
        await abandon(game, what);
      } else {
        await game.frames(3);
        assert.equal(await game.startHidden(), false, `${what}: no game`);
        assert.equal(handled[0].prevented, false, `${what}: left to the browser`);
      }
    }

    // The menus by their access keys on a Russian layout: Alt+ы is Alt+S, п G, ч X, р H, ф A.
    await pressOnLayout(game, { key: 'ы', code: 'KeyS', keyCode: 0x53, modifiers: Alt });
    assert.deepEqual(await openMenus(game), ['システム'], 'Alt+ы opens システム');
    await pressOnLayout(game, { key: 'п', code: 'KeyG', keyCode: 0x47 });
    await until('п ran ゲーム開始', () => game.startHidden(), { timeout: 2000 });
    await pressOnLayout(game, { key: 'ы', code: 'KeyS', keyCode: 0x53, modifiers: Alt });
    await pressOnLayout(game, { key: 'ч', code: 'KeyX', keyCode: 0x58 });
    await until('ч ran 終了', async () => !(await game.startHidden()), { timeout: 2000 });
    await pressOnLayout(game, { key: 'р', code: 'KeyH', keyCode: 0x48, modifiers: Alt });
    assert.deepEqual(await openMenus(game), ['ヘルプ'], 'Alt+р opens ヘルプ');
    await pressOnLayout(game, { key: 'ф', code: 'KeyA', keyCode: 0x41 });
    await until('ф opened the version box', () => game.versionOpen(), { timeout: 2000 });
    await game.page.keyboard.press('Enter');
    await until('Enter closed the version box', async () => !(await game.versionOpen()));
    assert.equal(await game.evaluate(() => window.zorbelMarker), 'not reloaded');
  }));

  it('never close the result and start a game by a held Enter; Enter closes it after Tab', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    const keys = game.page.keyboard;
    const held = async (count, what) => {
      for (let repeat = 0; repeat < count; ++repeat) {
        await keys.down('Enter'); // pressed again while down: a repeat
        await game.frames(2);
      }
      assert.equal((await game.events('keydown')).filter(entry => entry.key === 'Enter').length > count, true, `${what}: the repeats arrived`);
    };
    // Enter pressed on START! and held down through the whole game and its end.
    assert.equal(await focusName(game), 'start');
    await keys.down('Enter');
    await until('START! pressed by Enter', () => game.startHidden(), { timeout: 2000 });
    const startedAt = await game.startedAt();
    await until('the result dialog open under the held Enter', async () => {
      if (await game.resultOpen())
        return true;
      await keys.down('Enter');
      await game.frames(3);
      return 'not yet';
    }, { timeout: GameLengthMs + 10000, interval: 0 });
    await held(10, 'held over the result');
    assert.equal(await game.resultOpen(), true, 'the held Enter left the result open');
    await keys.up('Enter');
    assert.equal(await game.result(startedAt), '0切れでした！');

    // After Tab the focus is still on OK; a new press closes it; held on, it starts no game.
    await keys.press('Tab');
    await keys.press('Shift+Tab');
    assert.equal(await focusName(game), 'OK', 'OK keeps the focus under Tab');
    await keys.down('Enter');
    await until('the new press closed the result', async () => !(await game.resultOpen()), { timeout: 1000 });
    await held(10, 'held after the result');
    await keys.up('Enter');
    assert.equal(await game.startHidden(), false, 'START! still shown: no game started');
    assert.equal((await game.events('start hidden')).filter(entry => entry.value).length, 1, 'one game, no more');
    await game.expectBar(FullBar, 'the playfield reset');
  }));

  it('restart a game once for a held Ctrl+R, whose repeats never reach the browser', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    const keys = game.page.keyboard;
    await game.evaluate(() => { window.zorbelMarker = 'not reloaded'; });
    await game.clickStart();
    await until('START! hidden', () => game.startHidden());
    await game.stroke([300, 150], [300, 210]);
    await game.expectBarRows({ left: 96, length: 204 }, 'after the cut at 300');
    await keys.down('Control');
    await keys.down('r');
    await game.expectBarRows(FullBar, 'restarted by Ctrl+R');
    await game.stroke([300, 150], [300, 210]);
    await game.expectBarRows({ left: 96, length: 204 }, 'after the cut at 300 on the new bar');
    for (let repeat = 0; repeat < 5; ++repeat) {
      await keys.down('r'); // pressed again while down: a repeat
      await game.frames(2);
    }
    await game.ticks(2);
    assert.equal(await game.barVerdict({ left: 96, length: 204 }, { barRowsOnly: true }), true, 'the repeats did not restart the game');
    await keys.up('r');
    await keys.up('Control');
    assert.equal((await game.events('keydown')).filter(entry => entry.key === 'r' && entry.ctrl).length, 6, 'the key and its repeats arrived');
    assert.equal(await game.evaluate(() => window.zorbelMarker), 'not reloaded');
  }));

  // Enter after Tab is the held Enter's test.
  it('keep the focus on OK in the result dialog under Tab and Shift+Tab; Space closes it then', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    await game.clickStart();
    await until('START! hidden', () => game.startHidden());
    assert.equal(await game.result(await game.startedAt()), '0切れでした！');
    assert.equal(await focusName(game), 'OK', 'OK has the focus from the opening');
    // Nor does a click on the dialog's text or its title bar take the focus from OK.
    for (const selector of ['#result-text', '#result-title']) {
      await clickOn(game, selector);
      assert.equal(await focusName(game), 'OK', `after a click on ${selector}`);
    }
    for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
      await game.page.keyboard.press(key);
      assert.equal(await focusName(game), 'OK', `after ${key}`);
    }
    assert.equal(await game.resultOpen(), true);
    await game.page.keyboard.press('Space');
    await until('Space closed the result dialog', async () => !(await game.resultOpen()), { timeout: 1000 });
    await until('START! shown again', async () => !(await game.startHidden()), { timeout: 1000 });
  }));

  // A box that the browser closes itself (its close watcher: a phone's back gesture, an Esc
  // that it no longer lets the page refuse) gets a close event and nothing else the page
  // could act on; dialog.close() stands in for it, as no driver can send those here.
  it('end a box closed by the browser as its close button does', { timeout: TestTimeout }, () => withGame(browser, {}, async game => {
    const resetFrame = await game.digest();
    const closeById = id => game.evaluate(id => document.getElementById(id).close(), id);
    await game.clickStart();
    await until('START! hidden', () => game.startHidden());
    const startedAt = await game.startedAt();

    // The version box over the game: it just closes, the game goes on.
    await game.page.keyboard.press('Alt+h');
    await game.page.keyboard.press('a');
    await until('the version box open', () => game.versionOpen());
    await closeById('version');
    await until('the version box closed by the browser', async () => !(await game.versionOpen()), { timeout: 1000 });
    assert.equal(await game.startHidden(), true, 'the game goes on');
    await game.ticks(2);

    assert.equal(await game.result(startedAt), '0切れでした！');
    await closeById('result');
    await until('the result closed by the browser', async () => !(await game.resultOpen()), { timeout: 1000 });
    await until('START! back', async () => !(await game.startHidden()), { timeout: 1000 });
    assert.equal(await game.digest(), resetFrame, 'the frame of a fresh page');
    // And the next game starts.
    await game.page.keyboard.press('Enter');
    await until('Enter started the next game', () => game.startHidden(), { timeout: 1000 });
    await game.ticks(2);
  }));
});
