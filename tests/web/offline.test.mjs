// The page as an installed app: Chromium finds it installable (in a profile on disk, as a
// user's browser is), its service worker stores every file of the build at the first load,
// the page then loads and plays with the server gone, and a new build on the server takes
// the old one's place whole: a page already open plays on with what it started with and
// takes the new build at its next load. Each test serves a folder of its own.
import assert from 'node:assert/strict';
import { appendFile, cp, mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { createServer, request as httpRequest } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Colour, fieldPixels, launch, launchPersistent, makeBuild, packPage, servePage, until, watchErrors } from './helpers.mjs';

const PageDir = process.env.ZORBEL_PAGE_DIR;
if (!PageDir)
  throw new Error('ZORBEL_PAGE_DIR is not set: run the tests through tests/web/run.sh PAGE_DIR');
const Root = resolve(new URL('../..', import.meta.url).pathname);
const TestTimeout = 90000;

let browser;
before(async () => { browser = await launch(); });
after(() => browser?.close());

// A build's id and its files, as its service worker names them, and the script and the style
// sheet among them.
async function buildOf(dir) {
  const worker = await readFile(join(dir, 'sw.js'), 'utf8');
  const files = Object.keys(JSON.parse(/^const Files = (\{.*\});$/m.exec(worker)[1]));
  return {
    id: /^const Build = '(\w+)';$/m.exec(worker)[1],
    files,
    script: files.find(file => file.endsWith('.js')),
    style: files.find(file => file.endsWith('.css')),
  };
}

const Changes = {
  style: source => appendFile(join(source, 'zorbel.css'), '\n.next-build { color: red }\n'),
  script: source => appendFile(join(source, 'js/main.js'), "\nglobalThis.zorbelNextBuild = 'next';\n"),
  otherScript: source => appendFile(join(source, 'js/main.js'), "\nglobalThis.zorbelFurtherBuild = 'further';\n"),
  worker: source => appendFile(join(source, 'sw.js'), '\n// the next worker\n'),
};

// A server in front of the page's servers, on an origin of its own: Choose(request) answers
// which of them serves each request, or a status to answer with instead, or a promise of
// either (a request held back). { url, stop() }; stopping it is the network gone.
async function frontServer(choose) {
  const server = createServer(async (request, response) => {
    const upstream = await choose(request);
    if (typeof upstream === 'number') {
      response.writeHead(upstream).end();
      return;
    }
    const forwarded = httpRequest(new URL(request.url, upstream.url), { method: request.method, headers: request.headers }, answer => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    forwarded.on('error', () => response.destroy());
    request.pipe(forwarded);
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    stop: () => new Promise(resolve => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// The states the next worker to be found goes through, recorded in the page: call before the
// browser checks for an update.
const watchNextWorker = page => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  window.zorbelNextWorker = [];
  registration.addEventListener('updatefound', () => {
    const worker = registration.installing;
    window.zorbelNextWorker.push(worker.state);
    worker.addEventListener('statechange', () => window.zorbelNextWorker.push(worker.state));
  }, { once: true });
});

// Has the browser check the server for a new worker now, as it does at a load.
const checkForUpdate = page => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  await registration.update().catch(() => {}); // a failed install is what some tests want
});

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

// The page loaded is of this build, its name and every file it loaded (besides the worker).
async function expectLoadedWhole(page, build, what) {
  const seen = await page.evaluate(() => ({
    build: document.querySelector('meta[name="zorbel-build"]')?.content,
    loaded: performance.getEntriesByType('resource').map(entry => new URL(entry.name).pathname.slice(1)),
    // The window is placed by the style sheet alone; without it, it would stay in the flow.
    styled: getComputedStyle(document.querySelector('.window')).position,
  }));
  assert.deepEqual(await ownFiles(page), [build.script, build.style], `${what}: the page's script and style sheet`);
  assert.equal(seen.build, build.id, `${what}: the page names its build`);
  assert.deepEqual(seen.loaded.filter(file => !build.files.includes(file) && file !== 'sw.js'), [],
    `${what}: every file loaded is of the build ${build.id}`);
  assert.equal(seen.styled, 'fixed', `${what}: the style sheet applies`);
}

// The network gone (the server stopped and the browser offline), the page reloaded: one build
// whole, and it plays.
async function expectOfflineReload(page, context, server, build, what) {
  await server.stop();
  await context.setOffline(true);
  await page.reload();
  await waitForFirstFrame(page);
  await expectLoadedWhole(page, build, `${what}, reloaded offline`);
  await startAndCut(page);
}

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
      await packPage(source, next);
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
  // A new worker that cannot store its build whole stores nothing of it, and the build before
  // stays in control with every file. Rows: the server given a further build between the
  // browser's fetch of sw.js and the install's fetches (as a deploy that lands meanwhile; the
  // server keeps the worker's build's content-named files, as a server may), that build
  // changing the script, or the style sheet alone; and a build that changes the worker alone
  // whose install finds a file missing (the manifest, which the browser's cache cannot give).
  const failedUpdates = [
    { what: 'a deploy switched after sw.js, to a build with another script', next: 'script', then: 'otherScript' },
    { what: 'a deploy switched after sw.js, to a build with another style sheet alone', next: 'script', then: 'style' },
    { what: 'a new worker alone, a file of it missing at its install', next: 'worker', missing: /\.webmanifest$/ },
  ];
  for (const { what, next, then, missing } of failedUpdates) {
    it(`keeps the build before whole after ${what}`, { timeout: TestTimeout }, async () => {
      const work = await mkdtemp(join(tmpdir(), 'zorbel-refused-'));
      const servers = [];
      const context = await browser.newContext();
      const errors = [];
      try {
        const nextDir = await makeBuild(work, 'next', Changes[next]);
        let thenDir = null;
        if (then) {
          thenDir = await makeBuild(work, 'then', async source => {
            await Changes[next](source);
            await Changes[then](source);
          });
          // The further build's folder keeps the next build's content-named files.
          for (const file of (await buildOf(nextDir)).files.filter(file => /\.[0-9a-f]{10}\./.test(file)))
            await cp(join(nextDir, file), join(thenDir, file), { recursive: true }).catch(() => {});
        }
        const [first, second] = [await buildOf(PageDir), await buildOf(nextDir)];
        assert.notEqual(first.id, second.id);
        if (thenDir)
          assert.notEqual((await buildOf(thenDir)).id, second.id);
        const [firstServer, nextServer, thenServer] = await Promise.all([PageDir, nextDir, thenDir ?? nextDir].map(dir => servePage(dir)));
        servers.push(firstServer, nextServer, thenServer);
        let deployed = false;
        const front = await frontServer(request => {
          if (!deployed)
            return firstServer;
          const path = new URL(request.url, 'http://front').pathname;
          if (path === '/sw.js')
            return nextServer;
          if (missing?.test(path))
            return 404;
          return thenDir ? thenServer : nextServer;
        });
        servers.push(front);

        const page = await context.newPage();
        watchErrors(page, errors);
        await load(page, front.url);
        await untilStored(page, first, 'the first build');
        await watchNextWorker(page);
        deployed = true;
        await checkForUpdate(page);
        await until('the next worker given up', async () => {
          const states = await page.evaluate(() => window.zorbelNextWorker);
          return states.at(-1) === 'redundant' || `its states: ${states.join(', ') || 'none yet'}`;
        }, { timeout: 15000, interval: 100 });
        await untilStored(page, first, `after ${what}`);
        await expectLoadedWhole(page, first, 'the page open');
        await expectOfflineReload(page, context, front, first, what);
        assert.deepEqual(errors, [], 'the page reported no error');
      } finally {
        await context.close();
        await Promise.all(servers.map(server => server.stop().catch(() => {})));
        await rm(work, { recursive: true, force: true });
      }
    });
  }

  // A worker that answers a fetch once its cache is gone, as an old build's worker may after
  // a newer one has deleted it (Chromium lets the old worker finish the fetches under way
  // first, but a fetch queued while the old worker was starting again comes later): it
  // answers from the network and never makes the cache again. Then the next build takes over
  // whole. The page's load is answered 503 once, which sends the worker to its cache.
  it('never makes a deleted cache again, and the next build then takes over whole', { timeout: TestTimeout }, async () => {
    const work = await mkdtemp(join(tmpdir(), 'zorbel-late-'));
    const servers = [];
    const context = await browser.newContext();
    const errors = [];
    try {
      const nextDir = await makeBuild(work, 'next', Changes.style);
      const [first, second] = [await buildOf(PageDir), await buildOf(nextDir)];
      const [firstServer, nextServer] = await Promise.all([servePage(PageDir), servePage(nextDir)]);
      servers.push(firstServer, nextServer);
      let deployed = false;
      let refuseLoad = false;
      const front = await frontServer(request => {
        if (refuseLoad && request.headers['sec-fetch-mode'] === 'navigate') {
          refuseLoad = false;
          return 503;
        }
        return deployed ? nextServer : firstServer;
      });
      servers.push(front);

      const page = await context.newPage();
      watchErrors(page, errors);
      await load(page, front.url);
      await untilStored(page, first, 'the first build');
      const fetched = await page.evaluate(async ([cacheName, style]) => {
        await caches.delete(cacheName);
        return (await fetch(style)).status;
      }, [`zorbel-${first.id}`, first.style]);
      assert.equal(fetched, 200, 'the style sheet fetched through the worker');
      refuseLoad = true;
      await load(page, front.url);
      assert.equal(refuseLoad, false, "the page's load was answered 503 once");
      await expectLoadedWhole(page, first, 'the page loaded after its cache was deleted');
      assert.deepEqual(await page.evaluate(() => caches.keys()), [], 'no cache made again');

      deployed = true;
      await checkForUpdate(page);
      await untilStored(page, second, 'the next build');
      await expectOfflineReload(page, context, front, second, 'the next build');
      assert.deepEqual(errors, [], 'the page reported no error');
    } finally {
      await context.close();
      await Promise.all(servers.map(server => server.stop().catch(() => {})));
      await rm(work, { recursive: true, force: true });
    }
  });
});
