// Makes the page's folder for the web server from its hand-written files and the core that
// emscripten built:
//   node web/pack.mjs PAGE_SOURCE CORE_DIR ICON OUT_DIR
// PAGE_SOURCE is web/page, CORE_DIR holds zorbel-core.js and zorbel-core.wasm, ICON is the
// small icon of the title bar and the browser's tab. OUT_DIR is emptied and then holds:
// - index.html, asking at once for everything the first frame needs: the style sheet, one
//   script (the page's modules and the core's loader bundled and minified by esbuild) and
//   the WebAssembly; it names its build;
// - those files and the icons under names that carry a hash of their content
//   (zorbel.0123456789.js), so that a server may let browsers keep them for good;
// - manifest.webmanifest (the page as an installable app) and sw.js, the service worker
//   that keeps this build's files for playing offline; the build is named after a hash of
//   them all and of the worker's own code;
// - beside every file that compresses, its .gz and .br for a server to send as they are.
// Besides Node's own modules it needs only esbuild (Debian's package); what is here is what no
// bundler does.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cp, mkdir, mkdtemp, readFile, readdir, rename, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, posix } from 'node:path';
import { promisify } from 'node:util';
import { brotliCompressSync, constants as zlibConstants, gzipSync } from 'node:zlib';

const [source, coreDir, iconFile, out] = process.argv.slice(2);
if (!source || !coreDir || !iconFile || !out) {
  console.error('usage: node web/pack.mjs PAGE_SOURCE CORE_DIR ICON OUT_DIR');
  process.exit(2);
}

const CoreLoader = 'zorbel-core.js';
const CoreBinary = 'zorbel-core.wasm';
const files = new Map(); // name in the page's folder -> content

function fail(message) {
  console.error(`pack: ${message}`);
  process.exit(1);
}

const hashOf = content => createHash('sha256').update(content).digest('hex').slice(0, 10);

// A content-named file: zorbel.css -> zorbel.0123456789.css.
function addHashed(name, content) {
  const dot = name.lastIndexOf('.');
  const hashed = `${name.slice(0, dot)}.${hashOf(content)}${name.slice(dot)}`;
  files.set(hashed, content);
  return hashed;
}

// Replaces each of the texts, which must each occur exactly as often as told.
function replaceAll(text, what, replacements) {
  for (const [from, to, times = 1] of replacements) {
    const found = text.split(from).length - 1;
    if (found !== times)
      fail(`${what}: "${from}" found ${found} times, not ${times}`);
    text = text.split(from).join(to);
  }
  return text;
}

// ---- the script: the page's modules and the core's loader, bundled by esbuild

// esbuild (Debian's package) bundles and minifies the modules as they are written. It runs in a
// scratch folder that holds the modules and the core's loader side by side as the page's
// source names them, with relative paths only, so that nothing of the folders the build ran
// in can reach the script.
const Esbuild = 'esbuild';
const EsbuildOptions = ['--bundle', '--format=esm', '--minify', '--charset=utf8', '--legal-comments=none',
  '--log-level=warning'];

async function bundle(entry, loaderText) {
  const scratch = await mkdtemp(join(tmpdir(), 'zorbel-pack-'));
  try {
    await cp(join(source, 'js'), join(scratch, 'js'), { recursive: true });
    await writeFile(join(scratch, CoreLoader), loaderText);
    const { stdout, stderr } = await promisify(execFile)(Esbuild, [entry, ...EsbuildOptions],
      { cwd: scratch, encoding: 'buffer', maxBuffer: 64 << 20 })
      .catch(error => fail(`${Esbuild}: ${error.stderr?.toString().trim() || error.message}`));
    if (stderr.length)
      fail(`${Esbuild} warned:\n${stderr.toString().trim()}`);
    return stdout;
  } finally {
    await rm(scratch, { recursive: true, force: true });
  }
}

// ---- the folder

await rm(out, { recursive: true, force: true });
await mkdir(out, { recursive: true });

const wasm = await readFile(join(coreDir, CoreBinary)).catch(() => fail(`no ${CoreBinary} in ${coreDir}`));
const wasmName = addHashed(CoreBinary, wasm);
let loader = await readFile(join(coreDir, CoreLoader), 'utf8').catch(() => fail(`no ${CoreLoader} in ${coreDir}`));
// The loader finds its WebAssembly by name beside itself; the script that holds it lies in
// the same folder.
loader = loader.replaceAll(`"${CoreBinary}"`, `"${wasmName}"`);
if (!loader.includes(wasmName))
  fail(`the core's loader does not name ${CoreBinary}`);
// Most of the script runs before the first frame, and the rest is small: V8 compiles all of
// it as the script streams in, on a thread of its own, rather than each function on the main
// thread at its first call (an engine that knows no such hint reads a comment).
const CompileAllHint = '//# allFunctionsCalledOnLoad\n';
const scriptName = addHashed('zorbel.js', Buffer.concat([Buffer.from(CompileAllHint), await bundle('js/main.js', loader)]));
const styleName = addHashed('zorbel.css', await readFile(join(source, 'zorbel.css')));
const iconName = addHashed('icon.png', await readFile(iconFile));

const appIcons = [
  { file: 'icon-192.png', sizes: '192x192', purpose: 'any' },
  { file: 'icon-512.png', sizes: '512x512', purpose: 'any' },
  { file: 'icon-maskable-512.png', sizes: '512x512', purpose: 'maskable' },
];
for (const icon of appIcons)
  icon.src = addHashed(posix.join('icons', icon.file), await readFile(join(source, 'icons', icon.file)));
// The icon of an iPhone's home screen, which reads no manifest's.
const TouchIcon = 'icons/apple-touch-icon.png';
const touchIconName = addHashed(TouchIcon, await readFile(join(source, TouchIcon)));

// The page's colours: the desktop behind the window, and its title bar.
const manifest = {
  name: 'ゾルベル',
  short_name: 'ゾルベル',
  description: '緑の棒を、上から下へ素早くなぞって切るゲーム',
  lang: 'ja',
  id: './',
  start_url: './',
  scope: './',
  display: 'standalone',
  background_color: '#d8dde4',
  theme_color: '#3c5a8c',
  icons: appIcons.map(({ src, sizes, purpose }) => ({ src, sizes, type: 'image/png', purpose })),
};
files.set('manifest.webmanifest', Buffer.from(JSON.stringify(manifest, null, 2) + '\n'));

let html = await readFile(join(source, 'index.html'), 'utf8');
// The modules' preloads go with the modules themselves: one script holds them all.
const preloads = html.match(/^<link rel="modulepreload" href="[^"]*">\n/gm) ?? [];
html = replaceAll(html, 'index.html', [
  ...preloads.map(line => [line, '']),
  ['href="zorbel.css"', `href="${styleName}"`],
  ['src="js/main.js"', `src="${scriptName}"`],
  [`href="${CoreBinary}"`, `href="${wasmName}"`],
  ['"icon.png"', `"${iconName}"`, 2],
  [`"${TouchIcon}"`, `"${touchIconName}"`],
]);

// The build: a hash of everything that makes the page, the worker's code and the page's
// text included, so that any change of any file served, sw.js too, is a build of its own. Its
// service worker's cache is named after it, so that a new build is stored beside the old one
// and takes its place whole, and a new worker's failed install never touches the cache of
// the one in control. The page names its build; the worker lists each file with the SHA-256
// of its content and stores nothing of a server that answers with a file of another build.
const worker = await readFile(join(source, 'sw.js'), 'utf8');
const build = hashOf([...files, ['index.html', html], ['sw.js', worker]]
  .sort(([a], [b]) => (a < b ? -1 : 1)).map(([name, content]) => `${name}:${hashOf(content)}`).join('\n'));
files.set('index.html', Buffer.from(replaceAll(html, 'index.html', [
  ['<meta charset="utf-8">\n', `<meta charset="utf-8">\n<meta name="zorbel-build" content="${build}">\n`],
])));
const digest = content => createHash('sha256').update(content).digest('hex');
const stored = Object.fromEntries([['./', digest(files.get('index.html'))],
  ...[...files].filter(([name]) => name !== 'index.html').sort(([a], [b]) => (a < b ? -1 : 1))
    .map(([name, content]) => [name, digest(content)])]);
files.set('sw.js', Buffer.from(`// Written by web/pack.mjs: this build, and its files with the SHA-256 of each.\n`
  + `const Build = '${build}';\nconst Files = ${JSON.stringify(stored)};\n\n${worker}`));

// Each file written under a scratch name beside it and renamed into place: a server that
// serves the folder while the page is rebuilt (./run.sh --web) finds a file whole or not at all.
async function writeWhole(path, content) {
  const scratch = `${path}.${process.pid}.part`;
  await writeFile(scratch, content);
  await rename(scratch, path);
}

const Compressible = /\.(html|js|css|wasm|webmanifest)$/;
for (const [name, content] of files) {
  const path = join(out, name);
  await mkdir(dirname(path), { recursive: true });
  await writeWhole(path, content);
  if (!Compressible.test(name))
    continue; // the images are compressed already
  await writeWhole(`${path}.gz`, gzipSync(content, { level: 9 }));
  await writeWhole(`${path}.br`, brotliCompressSync(content, {
    params: { [zlibConstants.BROTLI_PARAM_QUALITY]: 11, [zlibConstants.BROTLI_PARAM_SIZE_HINT]: content.length },
  }));
}
const written = await readdir(out, { recursive: true });
console.log(`pack: ${files.size} files (${written.length} with the compressed ones) in ${out}, build ${build}`);
