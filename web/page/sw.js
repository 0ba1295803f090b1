// The page's service worker: keeps every file of one build for playing offline. The build
// (web/pack.mjs) writes above this: Build, a hash of all the page's files and of this code;
// Files, each file's name and the SHA-256 of its content.
//
// Each build has its own cache, named after Build and filled whole before this worker takes
// over; the worker of a new build then deletes the old one. Since every file but the page
// itself and its manifest carries a hash of its content in its name, a page only ever asks
// for the files of its own build; a page already open has everything it needs and plays on.
// A server may be given a new build at any moment, between the browser's fetch of this
// worker and the install's fetches too: the install stores a build only when every file the
// server gave it is this build's, byte for byte, and otherwise stores nothing, so that the
// build before stays in control with all its files.
//
// Only the install creates a cache, this build's own. Everything else reads it with
// caches.match, which never creates one: a worker that still answers a fetch after a newer
// one has deleted its cache must not make the deleted cache again.
//
// The page itself is asked of the network first, so that a new build is taken at the next
// load, and from this cache when the network cannot be had.
const CacheName = `zorbel-${Build}`;
// The files named after their content (zorbel.0123456789.js) never change: the browser's HTTP
// cache may answer for them. The page and the manifest are asked of the server again.
const ContentNamed = /\.[0-9a-f]{10}\.\w+$/;

self.addEventListener('install', event => {
  event.waitUntil((async () => {
    const responses = await Promise.all(Object.entries(Files).map(([file, sha256]) => fetchOfThisBuild(file, sha256)));
    const cache = await caches.open(CacheName);
    try {
      await Promise.all(responses.map(([file, response]) => cache.put(file, response)));
    } catch (error) {
      await caches.delete(CacheName); // nothing half-stored; the build before stays
      throw error;
    }
    await self.skipWaiting();
  })());
});

// The server's answer for one of this build's files, when it is that file.
async function fetchOfThisBuild(file, sha256) {
  const response = await fetch(file, { cache: ContentNamed.test(file) ? 'default' : 'no-cache' });
  if (!response.ok)
    throw new Error(`${file}: ${response.status}`);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
  if (Array.from(digest, byte => byte.toString(16).padStart(2, '0')).join('') !== sha256)
    throw new Error(`${file}: the server has it of another build`);
  return [file, response];
}

self.addEventListener('activate', event => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names.filter(name => name.startsWith('zorbel-') && name !== CacheName).map(name => caches.delete(name)));
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', event => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin)
    return;
  if (request.mode === 'navigate')
    event.respondWith(page(request));
  else
    event.respondWith(stored(request));
});

async function page(request) {
  try {
    const response = await fetch(request);
    if (response.ok)
      return response;
  } catch {
    // no network: the stored page
  }
  return (await caches.match('./', { cacheName: CacheName })) ?? fetch(request);
}

async function stored(request) {
  return (await caches.match(request, { cacheName: CacheName, ignoreVary: true })) ?? fetch(request);
}
