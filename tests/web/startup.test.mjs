// The page's start in Chromium when something fails on the way, and under language tags
// that Intl refuses: every failure ends in the error box with its reason, never a blank
// field; a refused service worker costs nothing but offline play; a tag like "C" plays.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Colour, StartButton, launch, until, withStart } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => browser?.close());

const TestTimeout = 60000;
const LoadTimeoutMs = 15000;

const errorBoxText = async page => {
  await page.waitForSelector('#error[open]', { timeout: LoadTimeoutMs });
  return page.textContent('#error-text');
};

// The first frame shown, START! in its place and no error box.
async function plays(page) {
  await page.waitForFunction(() => performance.getEntriesByName('zorbel-first-frame').length > 0, null, { timeout: LoadTimeoutMs });
  assert.equal(await page.evaluate(() => document.getElementById('error').open), false, 'no error box');
  const field = await page.locator('#playfield').boundingBox();
  const start = await page.locator('#start').boundingBox();
  assert.deepEqual([start.x - field.x, start.y - field.y], [StartButton.left, StartButton.top]);
}

// The navigator's languages as an engine may give them.
function languagesAre(page, tags) {
  return page.addInitScript(tags => {
    Object.defineProperty(Navigator.prototype, 'language', { get: () => tags[0] });
    Object.defineProperty(Navigator.prototype, 'languages', { get: () => tags });
  }, tags);
}

// The time's separator on the scoreboard: a comma reaches below the baseline, where none of
// the other characters of the two texts does.
function separatorSeen(page) {
  return page.evaluate(([red, green, blue]) => {
    const canvas = document.getElementById('playfield');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, 160).data;
    const bottom = { count: -1, time: -1 };
    for (let y = 0; y < 160; ++y)
      for (let x = 0; x < canvas.width; ++x) {
        const at = (y * canvas.width + x) * 4;
        if (data[at] !== red || data[at + 1] !== green || data[at + 2] !== blue)
          bottom[x < 380 ? 'count' : 'time'] = y;
      }
    return bottom.time - bottom.count >= 2 ? ',' : '.';
  }, Colour.background);
}

describe('the page\'s start', { concurrency: true }, () => {
  const failures = [
    // [what, setup, the reason the box must give]
    ['its style sheet missing', page => page.route(/zorbel(\.[0-9a-f]+)?\.css$/, route => route.fulfill({ status: 404, body: '' })),
      /^ゾルベルを読み込めませんでした（zorbel(\.[0-9a-f]+)?\.css）$/],
    ['the browser\'s number formats failing', page => page.addInitScript(() => {
      Intl.NumberFormat = function NumberFormat() { throw new RangeError('no number formats here'); };
    }), /no number formats here/],
    ['a step of the start throwing', page => page.addInitScript(() => {
      window.ResizeObserver = function ResizeObserver() { throw new TypeError('no observers here'); };
    }), /no observers here/],
  ];
  for (const [what, setup, reason] of failures) {
    it(`shows the error box with its reason: ${what}`, { timeout: TestTimeout }, () => withStart(browser, setup, async page => {
      assert.match(await errorBoxText(page), reason);
      assert.equal(await page.textContent('#error-title'), 'ゾルベル');
      await page.keyboard.press('Enter');
      await until('Enter closed the box', async () => !(await page.evaluate(() => document.getElementById('error').open)));
    }));
  }

  it('plays online, without an error box, where the service worker is refused', { timeout: TestTimeout }, () => withStart(
    browser,
    page => page.addInitScript(() => {
      ServiceWorkerContainer.prototype.register = () => Promise.reject(new DOMException('refused in a private window', 'SecurityError'));
    }),
    async (page, errors) => {
      await plays(page);
      await page.click('#start');
      await until('START! hidden', () => page.evaluate(() => document.getElementById('start').hidden));
      assert.deepEqual(errors, [], 'nothing but a warning');
    }));

  // [the engine's languages, the separator to see]; every other tag is in locale.test.mjs,
  // which needs no browser.
  const tags = [[['C'], '.'], [[''], '.'], [['de_DE.UTF-8'], ','], [['C', 'de-DE'], ',']];
  for (const [languages, separator] of tags) {
    it(`plays under the language tags ${JSON.stringify(languages)}, writing the time with "${separator}"`, { timeout: TestTimeout }, () => withStart(
      browser,
      page => languagesAre(page, languages),
      async (page, errors) => {
        await plays(page);
        assert.equal(await separatorSeen(page), separator);
        assert.deepEqual(errors, []);
      }));
  }
});
