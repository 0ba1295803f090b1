// The page in Debian's Firefox ESR over WebDriver BiDi.
import { after, describe } from 'node:test';
import { defineSuite } from './suite.mjs';
import { launchFirefox } from './tabs.mjs';

describe('the page in Firefox', { concurrency: true }, () => {
  const close = defineSuite({
    name: 'Firefox',
    launch: ({ language } = {}) => launchFirefox({ language }),
    languages: [
      { language: 'de-DE', options: { language: 'de-DE' }, comma: true },
      { language: 'en-US', options: { language: 'en-US' }, comma: false },
    ],
    densities: [{ ratio: 3 }], // emulated by the viewport
    knownLimits: "touch is tested in Chromium: Firefox's BiDi touches bypass its gestures (touch-action)",
  });
  after(close);
});
