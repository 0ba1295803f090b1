// Runs the WebAssembly build of page_frame_bench in headless Chromium and prints what it
// printed: node bench/page_frame_bench.mjs DIR [ARG...], DIR holding page_frame_bench.js and
// .wasm. The files are handed to the browser through request interception, on a made-up
// origin, so no server is needed.
import { readFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { launchChromium } from './page_browser.mjs';

const [dir, ...args] = process.argv.slice(2);
if (!dir) {
  console.error('usage: node bench/page_frame_bench.mjs DIR [ARG...]');
  process.exit(2);
}
const origin = 'http://page-bench.invalid';
const types = { '.js': 'text/javascript', '.wasm': 'application/wasm' };
const html = `<!DOCTYPE html><meta charset="utf-8"><title>page frame bench</title>
<script type="module">
import createPageFrameBench from './page_frame_bench.js';
const lines = [];
await createPageFrameBench({ arguments: ${JSON.stringify(args)}, print: line => lines.push(line),
  printErr: line => lines.push(line) });
window.benchOutput = lines; // main has run to its end inside the module's start
</script>`;

const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.route(`${origin}/**`, async route => {
    const name = new URL(route.request().url()).pathname.slice(1);
    if (name === '')
      return route.fulfill({ contentType: 'text/html', body: html });
    const type = types[name.slice(name.lastIndexOf('.'))];
    if (!type || name.includes('/'))
      return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ contentType: type, body: await readFile(join(resolve(dir), name)) });
  });
  page.on('pageerror', error => { console.error(`page_frame_bench: ${error.message}`); process.exitCode = 1; });
  await page.goto(`${origin}/`);
  const handle = await page.waitForFunction(() => window.benchOutput, null, { timeout: 300000 });
  console.log([...await handle.jsonValue(), `page frame: in Chromium ${browser.version()}`].join('\n'));
} finally {
  await browser.close();
}
