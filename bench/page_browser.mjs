// What the page's benchmarks share: Debian's Chromium, headless, launched through the
// playwright-core that tests/web pins (npm ci there installs it).
import { createRequire } from 'node:module';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// The median and the p-th percentile (nearest rank) of some numbers.
export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(p / 100 * sorted.length) - 1)];
}

// A load's first frame (the page's 'zorbel-first-frame' mark) and first contentful paint, in
// milliseconds from the navigation's start. Awaited through the DevTools protocol with a
// few lines of the page's own JavaScript: a wait of playwright's would first put its
// injected script into the page, whose compilation (about 100 ms of the main thread at 6x
// CPU throttling) would lie on the way to the very frame being measured.
const FirstFrameTimes = `new Promise(resolve => {
  const times = () => {
    const [frame] = performance.getEntriesByName('zorbel-first-frame');
    const [paint] = performance.getEntriesByName('first-contentful-paint');
    if (frame && paint) {
      observer.disconnect();
      resolve({ frame: frame.startTime, paint: paint.startTime });
    }
  };
  const observer = new PerformanceObserver(times);
  observer.observe({ entryTypes: ['mark', 'paint'] });
  times();
})`;

export async function firstFrame(page, timeoutMs = 60000) {
  const cdp = await page.context().newCDPSession(page);
  let timer;
  try {
    const evaluated = cdp.send('Runtime.evaluate', { expression: FirstFrameTimes, awaitPromise: true, returnByValue: true });
    const timedOut = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`no first frame within ${timeoutMs} ms`)), timeoutMs);
    });
    const { result, exceptionDetails } = await Promise.race([evaluated, timedOut]);
    if (exceptionDetails)
      throw new Error(`the first frame's times: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  } finally {
    clearTimeout(timer);
    await cdp.detach().catch(() => {});
  }
}
