// The engine's locale data loaded on another thread while the page starts. The first use of
// a number format in a browser's process loads that data (its locales, their formats): about
// 20 ms of a desktop's main thread, well over 100 ms of a slow phone's, and the page needs it
// for the clock's separator before its first frame. The data is the process's, shared by its
// threads: a worker that formats one number takes the load off the main thread, whose own
// lookup then finds it loaded. Where there are no workers, or an engine keeps its data per
// thread, the main thread's lookup is only as slow as before.
const WarmUp = `try {
  Intl.NumberFormat.supportedLocalesOf(['en']);
  new Intl.NumberFormat(navigator.language).formatToParts(1.5);
} catch {
  // a tag that Intl refuses: the default's data was loaded all the same
}
postMessage(null);
close();`;
// A worker starts only once the main thread has a moment for it, and the page waits for it
// no longer than the lookup itself would take a slow phone.
const LongestWaitMs = 300;

// Resolves once the worker has loaded the data, has failed, or has taken too long; never
// rejects.
export function warmLocaleData() {
  return new Promise(resolve => {
    let url = null;
    let timer = null;
    const done = () => {
      clearTimeout(timer);
      if (url)
        URL.revokeObjectURL(url);
      url = null;
      resolve();
    };
    try {
      url = URL.createObjectURL(new Blob([WarmUp], { type: 'text/javascript' }));
      const worker = new Worker(url);
      worker.addEventListener('message', done);
      worker.addEventListener('error', event => {
        event.preventDefault(); // a worker refused is only a slower start
        done();
      });
      timer = setTimeout(done, LongestWaitMs);
    } catch {
      done(); // no workers here (a policy, an old engine)
    }
  });
}
