// The page as an installed app: Chromium finds it installable (in a profile on disk, as a
// user's browser is), its service worker stores every file of the build at the first load,
// the page then loads and plays with the server gone, and a new build on the server takes
// the old one's place whole: a page already open plays on with what it started with and
// takes the new build at its next load. Each test serves a folder of its own.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { appendFile, cp, mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import { Colour, fieldPixels, launch, launchPersistent, servePage, until } from './helpers.mjs';

const PageDir = process.env.ZORBEL_PAGE_DIR;
if (!PageDir)
  throw new Error('ZORBEL_PAGE_DIR is not set: run the tests through tests/web/run.sh PAGE_DIR');
const Root = resolve(new URL('../..', import.meta.url).pathname);
const TestTimeout = 90000;

let browser;
before(async () => { browser = await launch(); });
after(() => browser?.close());

// A build's id and its files, as its service worker names them.
async function buildOf(dir) {
  const worker = await readFile(join(dir, 'sw.js'), 'utf8');
  return {
    id: /^const Build = '(\w+)';$/m.exec(worker)[1],
    files: JSON.parse(/^const Files = (\[.*\]);$/m.exec(worker)[1]),
    script: /^const Script = '([^']+)';$/m.exec(worker)[1],
  };
}

// Loads the page and waits for its first frame.
async function load(page, url) {
  await page.goto(url);
  await waitForFirstFrame(page);
}

function waitForFirstFrame(page) {
  return page.waitForFunction(() => performance.getEntriesByName('zorbel-first-frame').length > 0, null, { timeout: 15000 });
}

// The service worker in control, and the caches: their names and each one's files, relative
// to the page's folder.
function stored(page) {
  return page.evaluate(async () => {
    const base = new URL('./', location.href).href;
    const caches_ = {};
    for (const name of await caches.keys())
      caches_[name] = (await (await caches.open(name)).keys()).map(request => request.url.replace(base, './').replace(/^\.\/(?=.)/, '')).sort();
    return { controlled: Boolean(navigator.serviceWorker.controller), caches: caches_ };
  });
}

async function untilStored(page, build, what) {
  const want = JSON.stringify({ controlled: true, caches: { [`zorbel-${build.id}`]: [...build.files].sort() } });
  await until(`${what}: the build ${build.id} stored whole, alone, and its worker in control`, async () => {
    const now = JSON.stringify(await stored(page));
    return now === want || now;
  }, { timeout: 15000, interval: 100 });
}

// The page's own files as it loaded them: its script and its style sheet.
const ownFiles = page => page.evaluate(() => [document.querySelector('script[type="module"]').getAttribute('src'),
  document.querySelector('link[rel="stylesheet"]').getAttribute('href')]);

// A game started and a cut at 300 by the mouse; the bar ends at 299.
async function startAndCut(page, [press, release, last] = [[300, 150], [300, 210], 299]) {
  const game = { evaluate: (fn, arg) => page.evaluate(fn, arg) };
  const field = await page.locator('#playfield').boundingBox();
  const at = ([x, y]) => [field.x + (x + 0.5) * field.width / 500, field.y + (y + 0.5) * field.height / 356];
  if (!(await page.evaluate(() => document.getElementById('start').hidden))) {
    const start = await page.locator('#start').boundingBox();
    await page.mouse.click(start.x + start.width / 2, start.y + start.height / 2);
    await until('the game under way', () => page.evaluate(() => document.getElementById('start').hidden));
  }
  await page.mouse.move(...at(press));
  await page.mouse.down();
  await page.mouse.move(...at(release), { steps: 2 });
  await page.mouse.up();
  await until(`the bar cut to end at ${last}`, async () => {
    const [end, past] = await fieldPixels(game, [[last, 180], [last + 1, 180]]);
    return (end.join() === Colour.bar.join() && past.join() === Colour.background.join()) || `${end} / ${past}`;
  });
}

function watchErrors(page, errors) {
  page.on('console', message => message.type() === 'error' && errors.push(message.text()));
  page.on('pageerror', error => errors.push(`page error: ${error.message}`));
}

describe('the page installed and offline', { concurrency: true }, () => {
  it('is installable, stores its files at the first load and plays with the network gone', { timeout: TestTimeout }, async () => {
    const server = await servePage(PageDir);
    const user = await launchPersistent();
    const errors = [];
    try {
      const page = await user.context.newPage();
      watchErrors(page, errors);
      await load(page, server.url);
      const build = await buildOf(PageDir);
      await untilStored(page, build, 'after the first load');

      const cdp = await user.context.newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, [], 'the manifest parses without an error');
      const data = JSON.parse(manifest.data);
      assert.equal(data.name, 'ゾルベル');
      assert.equal(data.short_name, 'ゾルベル');
      assert.equal(data.display, 'standalone');
      assert.equal(new URL(data.start_url, manifest.url).href, server.url);
      assert.equal(new URL(data.scope, manifest.url).href, server.url);
      assert.deepEqual(data.icons.map(icon => `${icon.sizes} ${icon.purpose}`).sort(),
        ['192x192 any', '512x512 any', '512x512 maskable']);
      for (const icon of data.icons) {
        const response = await page.request.get(new URL(icon.src, manifest.url).href);
        const png = await response.body();
        // A PNG's width and height stand at bytes 16 and 20 of its header.
        assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, `${icon.src} is ${icon.sizes}`);
      }
      await until('no installability error', async () => {
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        return installabilityErrors.length === 0 || JSON.stringify(installabilityErrors);
      }, { timeout: 10000, interval: 200 });

      // The network gone: the server stopped and the browser offline.
      await server.stop();
      await user.context.setOffline(true);
      await page.reload();
      await waitForFirstFrame(page);
      assert.deepEqual(await ownFiles(page), [build.script, build.files.find(file => file.endsWith('.css'))]);
      await startAndCut(page);
      assert.deepEqual(errors, [], 'the page reported no error');
    } finally {
      await user.close();
      await server.stop().catch(() => {});
    }
  });

  it('takes a new build whole; a page already open plays on with its own', { timeout: TestTimeout }, async () => {
    const work = await mkdtemp(join(tmpdir(), 'zorbel-update-'));
    const served = join(work, 'served');
    await cp(PageDir, served, { recursive: true });
    const server = await servePage(served);
    const context = await browser.newContext();
    const errors = [];
    try {
      // A new build: the same page with a change to its style sheet, made by the same build
      // step from the page's sources and the core built beside the page.
      const source = join(work, 'source');
      const next = join(work, 'next');
      await cp(join(Root, 'web/page'), source, { recursive: true });
      await appendFile(join(source, 'zorbel.css'), '\n/* the next build */\n');
      await promisify(execFile)(process.execPath, [join(Root, 'web/pack.mjs'), source, join(PageDir, '../core'),
        join(Root, 'data/icons/32x32/io.github.zorbel.Zorbel.png'), next]);
      const [first, second] = [await buildOf(PageDir), await buildOf(next)];
      assert.notEqual(first.id, second.id);

      const open = await context.newPage();
      watchErrors(open, errors);
      await load(open, server.url);
      await untilStored(open, first, 'the first build');

      // The new build put on the server in place of the first.
      for (const file of await readdir(served))
        await rm(join(served, file), { recursive: true });
      await cp(next, served, { recursive: true });

      // A new tab loads the new build and its worker stores it, alone.
      const fresh = await context.newPage();
      watchErrors(fresh, errors);
      await load(fresh, server.url);
      assert.deepEqual(await ownFiles(fresh), [second.script, second.files.find(file => file.endsWith('.css'))]);
      await untilStored(fresh, second, 'the second build');

      // The page opened before plays on with the first build's files.
      assert.deepEqual(await ownFiles(open), [first.script, first.files.find(file => file.endsWith('.css'))]);
      await startAndCut(open);
      await startAndCut(open, [[250, 150], [259, 210], 253]);

      // Its next load is the new build, also with the network gone.
      await open.reload();
      await waitForFirstFrame(open);
      assert.deepEqual(await ownFiles(open), [second.script, second.files.find(file => file.endsWith('.css'))]);
      await server.stop();
      await open.reload();
      await waitForFirstFrame(open);
      assert.deepEqual(await ownFiles(open), [second.script, second.files.find(file => file.endsWith('.css'))]);
      const loaded = await open.evaluate(() => performance.getEntriesByType('resource').map(entry => new URL(entry.name).pathname.slice(1)));
      assert.deepEqual(loaded.filter(file => !second.files.includes(file) && file !== 'sw.js'), [],
        'every file loaded is of the new build');
      await startAndCut(open);
      assert.deepEqual(errors, [], 'the pages reported no error');
    } finally {
      await context.close();
      await server.stop().catch(() => {});
      await rm(work, { recursive: true, force: true });
    }
  });
});
