// The game's core: emscripten's loader (zorbel-core.js) with its WebAssembly fetched,
// compiled and instantiated here. The page does that step itself so that it goes the same
// with every emscripten that builds the page, and so that a core that cannot be had ends in
// the page's own reason, the file's name, as a missing style sheet does. Left to itself the
// loader would give its own words for it, which change from one emscripten to the next, and
// would first fetch the file a second time as a plain download, writing each step to the
// console as an error.
import createZorbelCore from '../zorbel-core.js';

// The module, once its WebAssembly is instantiated and its runtime started. Rejects with
// the file's name when the file cannot be had, otherwise with the engine's error.
export function loadCore() {
  let failed;
  const failure = new Promise((resolve, reject) => { failed = reject; });
  const loading = createZorbelCore({
    instantiateWasm(imports, receive) {
      instantiate(imports).then(({ instance, module }) => receive(instance, module)).catch(failed);
      return {}; // the exports come later, through receive
    },
  });
  // On a failure here the loader waits for good: its promise never settles.
  return Promise.race([loading, failure]);
}

// The WebAssembly that index.html asked for at once, fetched as the preload was (the same
// address, mode and credentials), so that this fetch takes the preload's response.
function coreFile() {
  return document.querySelector('link[rel="preload"][type="application/wasm"]').getAttribute('href');
}

async function instantiate(imports) {
  const file = coreFile();
  const response = await fetch(file, { credentials: 'same-origin' }).catch(() => null);
  if (!response?.ok)
    throw new Error(file);
  // The engine compiles the file as it streams in only when the server names its type; a
  // server that names another one (a plain static server may) gets it read whole first.
  const type = response.headers.get('Content-Type')?.split(';')[0].trim().toLowerCase();
  if (type === 'application/wasm')
    return WebAssembly.instantiateStreaming(response, imports);
  return WebAssembly.instantiate(await response.arrayBuffer(), imports);
}
