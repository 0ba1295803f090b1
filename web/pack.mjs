// Makes the page's folder for the web server from its hand-written files and the core that
// emscripten built:
//   node web/pack.mjs PAGE_SOURCE CORE_DIR ICON OUT_DIR
// PAGE_SOURCE is web/page, CORE_DIR holds zorbel-core.js and zorbel-core.wasm, ICON is the
// small icon of the title bar and the browser's tab. OUT_DIR is emptied and then holds:
// - index.html, asking at once for everything the first frame needs: the style sheet, one
//   script (the page's modules and the core's loader joined) and the WebAssembly;
// - those files and the icons under names that carry a hash of their content
//   (zorbel.0123456789.js), so that a server may let browsers keep them for good;
// - manifest.webmanifest (the page as an installable app) and sw.js, the service worker
//   that keeps this build's files for playing offline, named after a hash of them all;
// - beside every file that compresses, its .gz and .br for a server to send as they are.
// Only Node's own modules: the page needs no packages to build.
import { createHash } from 'node:crypto';
import { mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { basename, dirname, join, posix, resolve } from 'node:path';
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

// ---- the script: the core's loader and the page's modules in one file

// The page's modules are written in one plain style, which is all this understands:
// `import { A, B as C } from './x.js';`, `import D from '../zorbel-core.js';` and `export`
// before a class, function, const or let. Each module becomes a function of its own, so that
// their names stay apart; the entry module stays at the top level, where its top-level await
// and its errors behave as in a module of their own.
const ImportNamed = /^import\s*\{([^}]*)\}\s*from\s*'([^']+)';\s*$/;
const ImportDefault = /^import\s+(\w+)\s+from\s*'([^']+)';\s*$/;
const Export = /^export\s+((?:async\s+)?function\*?|class|const|let)\s+(\w+)/;

async function joinModules(entry, loaderText) {
  const order = [];
  const parsed = new Map();
  const visit = async (file, trail) => {
    if (parsed.has(file))
      return;
    if (trail.includes(file))
      fail(`modules import each other in a circle: ${[...trail, file].join(' -> ')}`);
    const text = await readFile(file, 'utf8').catch(() => fail(`no module ${file}`));
    const module = { imports: [], exports: [], lines: [] };
    for (const line of text.split('\n')) {
      let found;
      if ((found = ImportNamed.exec(line))) {
        module.imports.push({ names: found[1], from: resolve(dirname(file), found[2]) });
      } else if ((found = ImportDefault.exec(line))) {
        module.imports.push({ default: found[1], from: resolve(dirname(file), found[2]) });
      } else if ((found = Export.exec(line))) {
        module.exports.push(found[2]);
        module.lines.push(line.replace(/^export\s+/, ''));
      } else if (/^\s*(import|export)\b/.test(line) || /\bimport\s*\(/.test(line)) {
        fail(`${file}: an import or export this build does not understand: ${line.trim()}`);
      } else if (!/^\s*\/\//.test(line)) {
        module.lines.push(line); // whole-line comments are for the source's readers only
      }
    }
    for (const dependency of module.imports) {
      if (basename(dependency.from) === CoreLoader) {
        dependency.core = true;
        if (!dependency.default)
          fail(`${file}: the core's loader has only its default export`);
      } else {
        await visit(dependency.from, [...trail, file]);
      }
    }
    parsed.set(file, module);
    order.push(file);
  };
  await visit(entry, []);

  const variable = file => `module_${basename(file, '.js').replace(/\W/g, '_')}`;
  const importLines = module => module.imports.map(dependency => {
    if (dependency.core)
      return dependency.default === 'createZorbelCore' ? '' : `const ${dependency.default} = createZorbelCore;`;
    if (dependency.default)
      fail(`${dependency.from}: the page's modules have no default exports`);
    const names = dependency.names.split(',').map(name => name.trim()).filter(Boolean)
      .map(name => name.replace(/^(\w+)\s+as\s+(\w+)$/, '$1: $2'));
    return `const { ${names.join(', ')} } = ${variable(dependency.from)};`;
  }).filter(Boolean);

  const parts = [`// The page's script, joined by web/pack.mjs from web/page/js and the core's loader.`, loaderText];
  for (const file of order) {
    const module = parsed.get(file);
    const body = [...importLines(module), ...module.lines].join('\n').trim();
    if (file === entry)
      parts.push(`// ---- ${basename(file)}\n${body}`);
    else
      parts.push(`// ---- ${basename(file)}\nconst ${variable(file)} = (() => {\n${body}\nreturn { ${module.exports.join(', ')} };\n})();`);
  }
  return parts.join('\n\n') + '\n';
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
loader = replaceAll(loader, CoreLoader, [['export default createZorbelCore;', '']]).trim();
const scriptName = addHashed('zorbel.js', Buffer.from(await joinModules(resolve(source, 'js/main.js'), loader)));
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
files.set('index.html', Buffer.from(html));

// The build: a hash of every file the page is made of. The service worker's cache is named
// after it, so that a new build is stored beside the old one and takes its place whole.
const build = hashOf([...files].sort(([a], [b]) => (a < b ? -1 : 1)).map(([name, content]) => `${name}:${hashOf(content)}`).join('\n'));
const stored = ['./', ...[...files.keys()].filter(name => name !== 'index.html').sort()];
const worker = await readFile(join(source, 'sw.js'), 'utf8');
files.set('sw.js', Buffer.from(`// Written by web/pack.mjs: this build and its files.\n`
  + `const Build = '${build}';\nconst Files = ${JSON.stringify(stored)};\nconst Script = '${scriptName}';\n\n${worker}`));

const Compressible = /\.(html|js|css|wasm|webmanifest)$/;
for (const [name, content] of files) {
  const path = join(out, name);
  await mkdir(dirname(path), { recursive: true });
  await writeFile(path, content);
  if (!Compressible.test(name))
    continue; // the images are compressed already
  await writeFile(`${path}.gz`, gzipSync(content, { level: 9 }));
  await writeFile(`${path}.br`, brotliCompressSync(content, {
    params: { [zlibConstants.BROTLI_PARAM_QUALITY]: 11, [zlibConstants.BROTLI_PARAM_SIZE_HINT]: content.length },
  }));
}
const written = await readdir(out, { recursive: true });
console.log(`pack: ${files.size} files (${written.length} with the compressed ones) in ${out}, build ${build}`);
