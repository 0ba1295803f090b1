// The same checks in Debian's Chromium (driven by puppeteer over the DevTools protocol), so
// that the table beside Firefox's and WebKit's figures has Chromium's, measured alike. The
// page's own Chromium suite (tests/web/*.test.mjs) tests much more there, touch included.
import { after, describe } from 'node:test';
import { defineSuite } from './suite.mjs';
import { launchChromium } from './tabs.mjs';

describe('the page in Chromium, checked as in the other engines', { concurrency: true }, () => {
  const close = defineSuite({
    name: 'Chromium',
    launch: () => launchChromium(),
    languages: [],
    knownLimits: "the locales, touch and pixel ratios are tested in tests/web's own Chromium suite",
    only: ['game'],
  });
  after(close);
});
