// The page's service worker: keeps every file of one build for playing offline. The build
// (web/pack.mjs) writes above this: Build, a hash of all the page's files; Files, their names;
// Script, the name of the page's script in this build.
//
// Each build has its own cache, named after Build and filled whole before this worker takes
// over; the worker of a new build then deletes the old one. Since every file but the page
// itself and its manifest carries a hash of its content in its name, a page only ever asks
// for the files of its own build; a page already open has everything it needs and plays on.
//
// The page itself is asked of the network first, so that a new build is taken at the next
// load, and from this cache when the network cannot be had.
const CacheName = `zorbel-${Build}`;

self.addEventListener('install', event => {
  event.waitUntil((async () => {
    const cache = await caches.open(CacheName);
    try {
      // The content-named files never change: the browser's HTTP cache may answer. The page
      // and the manifest are asked of the server again.
      const responses = await Promise.all(Files.map(async file => {
        const named = /\.[0-9a-f]{10}\.\w+$/.test(file);
        const response = await fetch(file, { cache: named ? 'default' : 'no-cache' });
        if (!response.ok)
          throw new Error(`${file}: ${response.status}`);
        return [file, response];
      }));
      // A server that has been given a newer build meanwhile must not give this worker its
      // page: the page would ask for files this cache does not have.
      const [, page] = responses.find(([file]) => file === './');
      if (!(await page.clone().text()).includes(Script))
        throw new Error('the page on the server is of another build');
      await Promise.all(responses.map(([file, response]) => cache.put(file, response)));
    } catch (error) {
      await caches.delete(CacheName); // nothing half-stored; the build before stays
      throw error;
    }
    await self.skipWaiting();
  })());
});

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
  const cache = await caches.open(CacheName);
  return (await cache.match('./')) ?? fetch(request);
}

async function stored(request) {
  const cache = await caches.open(CacheName);
  return (await cache.match(request, { ignoreVary: true })) ?? fetch(request);
}
