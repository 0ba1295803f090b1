// The page's start in Chromium when something fails on the way, and under language tags
// that Intl refuses: every failure ends in the error box with its reason, never a blank
// field; a refused service worker costs nothing but offline play; a tag like "C" plays; the
// core is compiled as it streams in where the server names its type.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { StartButton, coreFileIn, launch, textRows, until, withStart } from './helpers.mjs';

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
async function separatorSeen(page) {
  const { count, time } = await textRows(page);
  return time.bottom - count.bottom >= 2 ? ',' : '.';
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

  // The core's WebAssembly compiled as it streams in when the server names its type, read
  // whole first when the server names another, and in both the page plays with a quiet
  // console: nothing is tried twice.
  const coreTypes = [
    // [the server's type, how the engine was handed the WebAssembly]
    ['application/wasm', null, ['streamed']],
    ['application/octet-stream', async route => route.fulfill({
      status: 200, contentType: 'application/octet-stream', body: await readFile(join(process.env.ZORBEL_PAGE_DIR, await coreFileIn())),
    }), ['whole']],
  ];
  for (const [type, answer, compiled] of coreTypes) {
    it(`plays with its core served as ${type}, handed to the engine ${compiled}`, { timeout: TestTimeout }, () => withStart(
      browser,
      async page => {
        await page.addInitScript(() => {
          window.zorbelCompiles = [];
          const { instantiate, instantiateStreaming } = WebAssembly;
          WebAssembly.instantiateStreaming = (...args) => {
            window.zorbelCompiles.push('streamed');
            return instantiateStreaming(...args);
          };
          WebAssembly.instantiate = (what, ...rest) => {
            window.zorbelCompiles.push(what instanceof WebAssembly.Module ? 'module' : 'whole');
            return instantiate(what, ...rest);
          };
        });
        if (answer)
          await page.route(/zorbel-core\.[0-9a-f]+\.wasm$/, answer);
      },
      async (page, errors) => {
        await plays(page);
        assert.deepEqual(await page.evaluate(() => window.zorbelCompiles), compiled);
        assert.deepEqual(errors, []);
      }));
  }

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
