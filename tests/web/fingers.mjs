// Taps of a finger on the page's controls, shared by fingers.test.mjs and screens.test.mjs:
// a log in the page of which control each touch and each click reached, taps spread over a
// control's hit area and just outside it, and the hit area that a control should have.
import assert from 'node:assert/strict';
import { until } from './helpers.mjs';

// A finger's touch target, CSS pixels: the least a control takes around its centre, and the
// least height of a menu title.
export const Finger = 44;
export const TitleHeight = 24;
// Where taps land: EdgeInset inside an edge ("on the edge"), and Outside beyond one. A
// browser hands a touch to the control nearest the finger within the area it touches (its
// touch adjustment; some 8 pixels around the driver's finger in Chromium): beside an edge
// where something else takes input the finger is then the browser's to share out, so taps
// on that edge land TouchReach inside it; beside one where nothing does, a tap just outside
// still presses the control, so the one that presses nothing lands TouchReach beyond.
export const EdgeInset = 2;
export const Outside = 3;
export const TouchReach = 12;

// In the page: which control every pointerdown and click reached, by name ('nothing' for
// none), and, while swallow is set, the input kept from the page, so that a control is
// found by the browser's hit testing without being pressed.
export function installTapLog() {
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

export const swallow = (game, on) => game.evaluate(on => { window.zorbelTaps.swallow = on; }, on);
export const clicks = game => game.evaluate(() => window.zorbelTaps.clicks.slice());
export const rect = (game, selector) => game.evaluate(selector => document.querySelector(selector).getBoundingClientRect().toJSON(), selector);

// A tap, and the controls its touch and its click reached (every tap clicks something, the
// page at least): { down, click }.
export async function tapSees(game, point) {
  const seen = (await clicks(game)).length;
  await game.tap(point);
  await until(`the click of a tap at (${point[0].toFixed(1)}, ${point[1].toFixed(1)})`, async () => (await clicks(game)).length > seen
    || 'no click yet');
  const now = await clicks(game);
  assert.equal(now.length, seen + 1, `one click for one tap at (${point})`);
  return { down: await game.evaluate(() => window.zorbelTaps.downs.at(-1)), click: now.at(-1) };
}

// What a control takes around its centre: its own box, grown to Finger square.
export function fingerArea(box) {
  const [cx, cy] = [box.x + box.width / 2, box.y + box.height / 2];
  return { left: Math.min(box.left, cx - Finger / 2), right: Math.max(box.right, cx + Finger / 2),
    top: Math.min(box.top, cy - Finger / 2), bottom: Math.max(box.bottom, cy + Finger / 2) };
}

// Taps at 5 by 5 places spread over the area, its edges included, each pressing Control;
// then one outside the middle of each edge (on the screen), reaching what Beyond names for
// that side (something else that takes input there: a neighbour, 'nothing' for the
// playfield; null for a gap between two controls, left out), else, beyond the browser's
// touch adjustment, nothing.
export async function checkArea(game, control, area, what, beyond = {}) {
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
export const centre = box => [box.x + box.width / 2, box.y + box.height / 2];
export const corner = (area, [h, v]) => [h === 'left' ? area.left + EdgeInset : area.right - EdgeInset, v === 'top' ? area.top + EdgeInset : area.bottom - EdgeInset];

// The result dialog under a finger: its OK and its close button each pressed by taps all
// over their hit areas and by none just outside; the dialog stays open.
export async function checkResultUnderFinger(game, what) {
  await game.evaluate(installTapLog);
  await swallow(game, true);
  await checkArea(game, 'result ok', fingerArea(await rect(game, '#result [data-ok]')), `${what}: the result's OK`);
  await checkArea(game, 'result close', fingerArea(await rect(game, '#result [data-close]')), `${what}: the result's close button`);
  await swallow(game, false);
  assert.ok(await game.resultOpen(), `${what}: the result still open`);
}
