// The page in Firefox and in WebKitGTK, behind one small interface that the checks use
// (checks.mjs): a tab of the page, its script, real input (the pointer and the keys through
// each engine's driver), its viewport, a screenshot and the errors it reported.
// - Firefox (firefox-esr) over WebDriver BiDi, driven by puppeteer-core; each tab a context
//   of its own (a user context: cookies, storage and service workers apart).
// - WebKitGTK's MiniBrowser under WebKitWebDriver, over plain W3C WebDriver; each tab a
//   session of its own (a browser of its own), on the X server in DISPLAY.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import puppeteer from 'puppeteer-core';
import { Session, startDriver } from './webdriver.mjs';

const FirefoxPath = '/usr/bin/firefox-esr';
const WebKitDriverPath = '/usr/bin/WebKitWebDriver';
const MiniBrowserPath = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const ProtocolTimeoutMs = 60000;
const ViewportTries = 20;
const CloseWaitMs = 10000;
// A new Firefox tab's viewport until a check sets its own: puppeteer's default.
const DefaultViewport = { width: 800, height: 600 };

// Keys by their names, as WebDriver's actions write them.
const WebDriverKeys = { Enter: '\uE007', Escape: '\uE00C', Control: '\uE009', Alt: '\uE00A', Shift: '\uE008', ' ': ' ' };

// Installed at once in every document of a WebKit tab (WebDriver has no console to read):
// the page's errors as they come, and its console errors.
function watchErrors() {
  if (window.zorbelErrors)
    return;
  const errors = [];
  window.zorbelErrors = errors;
  addEventListener('error', event => errors.push(`page error: ${event.message}`));
  addEventListener('unhandledrejection', event => errors.push(`unhandled rejection: ${event.reason}`));
  const error = console.error.bind(console);
  console.error = (...args) => {
    errors.push(`console error: ${args.join(' ')}`);
    error(...args);
  };
}

// ---- Firefox

export async function launchFirefox({ language = 'ja' } = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'zorbel-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: FirefoxPath,
    headless: true,
    userDataDir: profile,
    protocolTimeout: ProtocolTimeoutMs,
    // Each tab's viewport is set by the tab itself (FirefoxTab.viewport), as every Firefox
    // ESR that Debian carries can.
    defaultViewport: null,
    extraPrefsFirefox: {
      'intl.accept_languages': language,
      'intl.locale.requested': language,
      // No first-run pages, no updates, no telemetry: a quiet browser for the tests.
      'browser.shell.checkDefaultBrowser': false,
      'app.update.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
    },
  });
  return {
    name: 'Firefox',
    version: await browser.version(),
    async newTab() {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const tab = new FirefoxTab(context, page);
      await tab.viewport(DefaultViewport.width, DefaultViewport.height);
      return tab;
    },
    // A browser that does not close in time (stuck on a busy machine) is killed.
    async close() {
      const closed = await Promise.race([browser.close().then(() => true, () => false), delay(CloseWaitMs).then(() => false)]);
      if (!closed)
        browser.process()?.kill('SIGKILL');
      await rm(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

class FirefoxTab {
  #context;
  #page;
  #problems = [];

  constructor(context, page) {
    this.#context = context;
    this.#page = page;
    page.on('console', message => {
      if (message.type() === 'error')
        this.#problems.push(`console error: ${message.text()}`);
    });
    page.on('pageerror', error => this.#problems.push(`page error: ${error.message ?? error}`));
  }

  async goto(url) { await this.#page.goto(url, { waitUntil: 'load' }); }
  async reload() { await this.#page.reload({ waitUntil: 'load' }); }
  evaluate(fn, ...args) { return this.#page.evaluate(fn, ...args); }
  // The viewport's size and pixel ratio by BiDi's browsingContext.setViewport alone.
  // Puppeteer's setViewport also sends emulation.setScreenOrientationOverride, which Firefox
  // ESR 140 (Debian 12's main suite) does not know ("unknown command"); the page reads no
  // screen orientation, so the state it sees is the same.
  async viewport(width, height, ratio = 1) {
    await this.#page.mainFrame().browsingContext.setViewport({ viewport: { width, height }, devicePixelRatio: ratio });
  }
  problems() { return Promise.resolve([...this.#problems]); }

  async stroke(points) {
    const mouse = this.#page.mouse;
    await mouse.move(...points[0]);
    await mouse.down();
    for (const point of points.slice(1))
      await mouse.move(...point);
    await mouse.up();
  }

  async click([x, y]) { await this.#page.mouse.click(x, y); }

  // Key, with the modifiers held: press('Enter'), press('r', ['Control']).
  async press(key, modifiers = []) {
    const keyboard = this.#page.keyboard;
    for (const modifier of modifiers)
      await keyboard.down(modifier);
    await keyboard.press(key);
    for (const modifier of [...modifiers].reverse())
      await keyboard.up(modifier);
  }

  async screenshot() { return Buffer.from(await this.#page.screenshot({ type: 'png' })); }
  async close() { await this.#context.close().catch(() => {}); }
}

// ---- WebKit

// WebKitWebDriver with the environment given (the locale the browser is to take it from):
// each tab a driver of its own, since one driver holds one session at a time.
export async function launchWebKit({ env = {} } = {}) {
  const tabs = new Set();
  let version = '';
  return {
    name: 'WebKit',
    get version() { return version; },
    async newTab() {
      const driver = await startDriver(WebKitDriverPath, env);
      let session;
      try {
        session = await Session.create(driver.url, {
          'webkitgtk:browserOptions': { binary: MiniBrowserPath, args: ['--automation'] },
        });
      } catch (error) {
        await driver.stop();
        throw error;
      }
      session.describeLoss = () => driver.log();
      version = `MiniBrowser ${session.capabilities.browserVersion}`;
      const tab = new WebKitTab(session, async () => {
        tabs.delete(tab);
        await session.close().catch(() => {});
        await driver.stop();
      });
      tabs.add(tab);
      return tab;
    },
    async close() {
      await Promise.all([...tabs].map(tab => tab.close()));
    },
  };
}

class WebKitTab {
  #session;
  #closed;
  #earlier = []; // errors of documents since left

  constructor(session, closed) {
    this.#session = session;
    this.#closed = closed;
  }

  async goto(url) {
    await this.#keepErrors();
    await this.#session.navigate(url);
    await this.#session.evaluate(watchErrors);
  }

  async reload() {
    await this.#keepErrors();
    await this.#session.refresh();
    await this.#session.evaluate(watchErrors);
  }

  async #keepErrors() {
    const errors = await this.#session.evaluate(() => window.zorbelErrors ?? []).catch(() => []);
    this.#earlier.push(...errors);
  }

  evaluate(fn, ...args) { return this.#session.evaluate(fn, ...args); }

  // The browser's window is sized until the page's viewport is as asked: the window's
  // toolbar takes its share, which only the page can tell.
  async viewport(width, height) {
    let rect = { width, height };
    for (let tried = 0; tried < ViewportTries; ++tried) {
      await this.#session.setWindowRect({ x: 0, y: 0, ...rect });
      const inner = await this.#session.evaluate(() => [innerWidth, innerHeight]);
      if (inner[0] === width && inner[1] === height)
        return;
      // The toolbar never takes a negative share: a viewport read before the window took its
      // new size (a busy machine) would otherwise ask for a window of no size.
      rect = { width: Math.max(width, rect.width + width - inner[0]), height: Math.max(height, rect.height + height - inner[1]) };
      await delay(20);
    }
    throw new Error(`WebKit: no window whose viewport is ${width} x ${height}`);
  }

  async problems() {
    const now = await this.#session.evaluate(() => window.zorbelErrors ?? []).catch(error => [`unreadable: ${error.message}`]);
    return [...this.#earlier, ...now];
  }

  async stroke(points) {
    const [first, ...rest] = points;
    await this.#session.perform([{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x: first[0], y: first[1], duration: 0 },
        { type: 'pointerDown', button: 0 },
        ...rest.map(([x, y]) => ({ type: 'pointerMove', x, y, duration: 0 })),
        { type: 'pointerUp', button: 0 },
      ],
    }]);
  }

  async click([x, y]) {
    await this.#session.perform([{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x, y, duration: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    }]);
  }

  async press(key, modifiers = []) {
    const value = name => WebDriverKeys[name] ?? name;
    await this.#session.perform([{
      type: 'key', id: 'keyboard',
      actions: [
        ...modifiers.map(name => ({ type: 'keyDown', value: value(name) })),
        { type: 'keyDown', value: value(key) },
        { type: 'keyUp', value: value(key) },
        ...[...modifiers].reverse().map(name => ({ type: 'keyUp', value: value(name) })),
      ],
    }]);
    await this.#session.releaseActions();
  }

  screenshot() { return this.#session.screenshot(); }

  close() { return this.#closed(); }
}
