// The same tests for every engine, with their figures written for run.sh's table: each test
// a tab of its own, failing on any error the page reported besides those it expects.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { it } from 'node:test';
import { PageUrl, tabHeldUpLately, whileWatched } from '../helpers.mjs';
import { coreMissing, playGameAtEverySize, playInLanguage, reloadOffline, storeAtDensity, useTheMenus } from './checks.mjs';

const TestTimeout = 120000;

// Run(tab) in a new tab of Browser (its waits widened by the time the machine held the tab's
// page up, where its heartbeat runs); then the tab's errors: none.
async function inTab(browser, run) {
  const tab = await browser.newTab();
  try {
    const result = await whileWatched({ heldUpLately: ms => tabHeldUpLately(tab, ms) }, () => run(tab));
    assert.deepEqual(await tab.problems(), [], `${browser.name}: the page reported errors`);
    return result;
  } finally {
    await tab.close();
  }
}

// Engine: { name, launch(options) -> browser } where options.language is the browser's
// language ('ja' unless told); languages: [{ language, options, comma }] the languages to
// play the page in, besides its own.
export function defineSuite({ name, launch, languages, densities = [], knownLimits, phone }) {
  const figures = { engine: name };
  let browser;
  const browserReady = (async () => {
    browser = await launch({});
    return browser;
  })();

  it(`${name}: a game by the mouse against the rules at the desktop's size and scaled down, its result and keys`, { timeout: TestTimeout }, async t => {
    const ready = await browserReady;
    try {
      await inTab(ready, tab => playGameAtEverySize(tab, PageUrl, (key, value) => { figures[key] = value; }, phone));
    } finally {
      // Known once a tab is open (WebKit's, from its session).
      figures.version = ready.version;
    }
    t.diagnostic(JSON.stringify(figures));
  });

  it(`${name}: the menus, the version box and 終了 in a small window`, { timeout: TestTimeout }, async () => {
    await inTab(await browserReady, tab => useTheMenus(tab, PageUrl));
  });

  it(`${name}: played offline after one load`, { timeout: TestTimeout }, async () => {
    await inTab(await browserReady, tab => reloadOffline(tab));
  });

  it(`${name}: the error box when the core cannot be loaded`, { timeout: TestTimeout }, async () => {
    // Nothing reported but the box: the page fetches the file once and tries nothing else.
    figures.error = await inTab(await browserReady, tab => coreMissing(tab));
  });

  for (const { language, options, comma } of languages) {
    it(`${name}: under ${language}, the time's separator and the scoreboard's face`, { timeout: TestTimeout }, async () => {
      const other = await launch(options);
      try {
        figures[`rows ${language}`] = await inTab(other, tab => playInLanguage(tab, PageUrl, { language, comma }));
      } finally {
        await other.close();
      }
    });
  }

  for (const { ratio, options } of densities) {
    it(`${name}: at ${ratio} device pixels a CSS pixel, the store exact and a stroke under the pointer`, { timeout: TestTimeout }, async () => {
      const other = options ? await launch(options) : await browserReady;
      try {
        figures[`ratio ${ratio}`] = await inTab(other, tab => storeAtDensity(tab, PageUrl, ratio));
      } finally {
        if (options)
          await other.close();
      }
    });
  }

  it(`${name}: known limits`, { todo: knownLimits }, () => {});

  return async () => {
    await browser?.close();
    if (process.env.ZORBEL_FIGURES_DIR)
      await writeFile(join(process.env.ZORBEL_FIGURES_DIR, `${name}.json`), JSON.stringify(figures, null, 1));
  };
}
