// A small client of the W3C WebDriver protocol over plain HTTP (Node's own fetch), for
// WebKitGTK's WebKitWebDriver: a session, its commands, and the driver process itself.
import { spawn } from 'node:child_process';
import { readFile, readdir, readlink } from 'node:fs/promises';
import { createServer } from 'node:net';
import { setTimeout as delay } from 'node:timers/promises';

const DriverStartMs = 10000;
// Drivers started at once may be given the same free port; the one that loses it tries again.
const DriverTries = 3;
// A command that the driver never answers (a browser gone astray) fails after this long,
// rather than holding the tests for good.
const CommandTimeoutMs = 60000;
const StopWaitMs = 5000;
const ScriptTries = 3;

// A free port on 127.0.0.1, for a driver that cannot be told to take one itself.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The drivers' process groups not yet stopped: should this process end first (a failure,
// the check's time limit), they end with it.
const liveGroups = new Set();
process.once('SIGTERM', () => process.exit(143));
process.once('exit', () => {
  for (const group of liveGroups) {
    try {
      process.kill(-group, 'SIGKILL');
    } catch {
      // ended already
    }
  }
});

// Whether process Pid holds the socket that listens on 127.0.0.1:Port (Linux's /proc).
async function listensOn(pid, port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  const Listen = '0A';
  const sockets = (await readFile('/proc/net/tcp', 'utf8')).split('\n').slice(1)
    .map(line => line.trim().split(/\s+/))
    .filter(fields => fields[1] === local && fields[3] === Listen)
    .map(fields => `socket:[${fields[9]}]`);
  if (sockets.length === 0)
    return false;
  for (const fd of await readdir(`/proc/${pid}/fd`).catch(() => [])) {
    if (sockets.includes(await readlink(`/proc/${pid}/fd/${fd}`).catch(() => '')))
      return true;
  }
  return false;
}

// Starts Executable (a WebDriver server) with Env added to this process's environment and
// waits until it answers: { url, log(), stop() }. The driver leads a process group of its
// own, which its browser and the browser's helpers join: stop() ends them all, since a
// browser left behind by a driver that died would hold the driver's stderr, and with it
// this process, open for good.
export async function startDriver(executable, env = {}) {
  for (let tried = 1; ; ++tried) {
    const driver = await tryDriver(executable, env);
    if (driver.started)
      return driver.started;
    if (tried >= DriverTries)
      throw new Error(driver.failure);
  }
}

// One try on a port found free: { started } once the driver answers on it itself, or
// { failure } (the port was taken in the meantime, by another driver started at once, or
// the driver did not start).
async function tryDriver(executable, env) {
  const port = await freePort();
  const child = spawn(executable, [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'], detached: true,
  });
  let log = '';
  child.stderr.on('data', chunk => { log += chunk; });
  let ended = '';
  const exited = new Promise(resolve => child.once('exit', (code, signal) => {
    ended = signal ? `killed by ${signal}` : `exited with ${code}`;
    resolve();
  }));
  const killGroup = signal => {
    try {
      process.kill(-child.pid, signal);
    } catch {
      // the group has ended already
    }
  };
  liveGroups.add(child.pid);
  const url = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + DriverStartMs;
  for (;;) {
    // Another driver that took the port would answer as well: the answer counts once this
    // driver is the one listening.
    try {
      const status = await (await fetch(`${url}/status`)).json();
      if (status.value?.ready !== undefined && await listensOn(child.pid, port))
        break;
    } catch {
      // not listening yet
    }
    if (child.exitCode !== null || Date.now() > deadline) {
      killGroup('SIGKILL');
      child.stderr.destroy();
      liveGroups.delete(child.pid);
      return { failure: `${executable} did not start on port ${port}:\n${log}` };
    }
    await delay(50);
  }
  return {
    started: {
      url,
      // What the driver and its browser printed, and how the driver ended if it has.
      log: () => (ended ? `${log}[${executable} ${ended}]\n` : log),
      async stop() {
        killGroup('SIGTERM');
        const stopped = await Promise.race([exited.then(() => true), delay(StopWaitMs).then(() => false)]);
        // The browser may outlive its driver's SIGTERM; nothing of the group stays.
        killGroup('SIGKILL');
        if (!stopped)
          await exited;
        child.stderr.destroy();
        liveGroups.delete(child.pid);
      },
    },
  };
}

export class WebDriverError extends Error {}

// One session of a WebDriver server.
export class Session {
  #base;

  static async create(driverUrl, capabilities) {
    const answer = await command('POST', `${driverUrl}/session`, { capabilities: { alwaysMatch: capabilities } });
    return new Session(`${driverUrl}/session/${answer.sessionId}`, answer.capabilities);
  }

  constructor(base, capabilities) {
    this.#base = base;
    this.capabilities = capabilities;
  }

  // What the driver printed, shown with a failure that lost the session (a browser that
  // crashed or hung); set by whoever started the driver.
  describeLoss = () => '';

  async send(method, path, body) {
    try {
      return await command(method, `${this.#base}${path}`, body);
    } catch (error) {
      if (error instanceof WebDriverError && /invalid session id/.test(error.message))
        error.message += `\n--- the driver's log:\n${this.describeLoss()}`;
      throw error;
    }
  }

  navigate(url) { return this.send('POST', '/url', { url }); }
  refresh() { return this.send('POST', '/refresh', {}); }

  // Runs Fn (a function, sent as its source) in the page with Args; a promise it answers is
  // awaited. Answers what it answers, as JSON.
  // WebKitWebDriver now and then answers a script with "Could not parse script result" (as a
  // modal box opens, under load); the script is then run again, a few times at most.
  async evaluate(fn, ...args) {
    const script = `return (${fn}).apply(null, arguments);`;
    for (let tried = 1; ; ++tried) {
      try {
        return await this.send('POST', '/execute/sync', { script, args });
      } catch (error) {
        if (tried >= ScriptTries || !/Could not parse script result/.test(error.message))
          throw error;
      }
    }
  }

  windowRect() { return this.send('GET', '/window/rect'); }
  setWindowRect(rect) { return this.send('POST', '/window/rect', rect); }

  // Input actions: one source (pointer or key) and its actions, then the input state released.
  async perform(sources) {
    await this.send('POST', '/actions', { actions: sources });
  }

  releaseActions() { return this.send('DELETE', '/actions'); }

  async screenshot() {
    return Buffer.from(await this.send('GET', '/screenshot'), 'base64');
  }

  close() { return this.send('DELETE', ''); }
}

async function command(method, url, body) {
  const response = await fetch(url, {
    method,
    signal: AbortSignal.timeout(CommandTimeoutMs),
    headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    throw new WebDriverError(`${method} ${url}: ${response.status} ${text.slice(0, 200)}`);
  }
  if (!response.ok || answer.value?.error)
    throw new WebDriverError(`${method} ${url}: ${answer.value?.error ?? response.status}: ${answer.value?.message ?? text.slice(0, 200)}`);
  return answer.value;
}
