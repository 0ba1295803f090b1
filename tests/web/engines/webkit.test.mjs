// The page in WebKitGTK's MiniBrowser under WebKitWebDriver, on the X server in DISPLAY. The
// browser takes its language from the system's locale: C.UTF-8 gives the page the tag "C",
// and German comes from a de_DE.UTF-8 compiled into a scratch folder (LOCPATH).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe } from 'node:test';
import { WidePhone } from './checks.mjs';
import { defineSuite } from './suite.mjs';
import { launchWebKit } from './tabs.mjs';

const CLocale = { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: '' };
const locales = mkdtempSync(join(tmpdir(), 'zorbel-locales-'));
execFileSync('localedef', ['-i', 'de_DE', '-f', 'UTF-8', join(locales, 'de_DE.UTF-8')], { stdio: 'ignore' });
const German = { LOCPATH: locales, LANG: 'de_DE.UTF-8', LC_ALL: 'de_DE.UTF-8', LANGUAGE: '' };

describe('the page in WebKit', { concurrency: true }, () => {
  const close = defineSuite({
    name: 'WebKit',
    launch: ({ env = CLocale } = {}) => launchWebKit({ env }),
    phone: WidePhone,
    languages: [
      { language: 'C', options: { env: CLocale }, comma: false },
      { language: 'de-DE', options: { env: German }, comma: true },
    ],
    // GTK's scale: a screen of twice the density for real, where the page must count the
    // canvas's device pixels itself.
    densities: [{ ratio: 2, options: { env: { ...CLocale, GDK_SCALE: '2' } } }],
    knownLimits: 'touch is tested in Chromium: WebKitGTK\'s WebDriver sends touch actions as mouse events; '
      + "WebKitGTK is built without manifest support and logs \"Unrecognized Content-Security-Policy directive 'manifest-src'\"",
  });
  after(async () => {
    await close();
    rmSync(locales, { recursive: true, force: true });
  });
});
