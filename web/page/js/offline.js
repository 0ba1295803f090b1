// The page played offline: its service worker (sw.js, beside the page) keeps the files of the
// build that was loaded and serves them when the network cannot be had. Registered once the
// first frame is on the screen, so that its own downloads never delay it.
export function keepForOffline() {
  if (!('serviceWorker' in navigator))
    return;
  navigator.serviceWorker.register('sw.js').catch(error => {
    // A browser that refuses workers (a private window, a policy) still plays online.
    console.warn(`ゾルベル: offline play unavailable (${error instanceof Error ? error.message : error})`);
  });
}
