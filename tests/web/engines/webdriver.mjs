// A small client of the W3C WebDriver protocol over plain HTTP (Node's own fetch), for
// WebKitGTK's WebKitWebDriver: a session, its commands, and the driver process itself.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { setTimeout as delay } from 'node:timers/promises';

const DriverStartMs = 10000;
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

// Starts Executable (a WebDriver server) with Env added to this process's environment and
// waits until it answers: { url, stop() }.
export async function startDriver(executable, env = {}) {
  const port = await freePort();
  const child = spawn(executable, [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', chunk => { log += chunk; });
  const exited = new Promise(resolve => child.once('exit', resolve));
  const url = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + DriverStartMs;
  for (;;) {
    try {
      const status = await (await fetch(`${url}/status`)).json();
      if (status.value?.ready !== undefined)
        break;
    } catch {
      // not listening yet
    }
    if (child.exitCode !== null || Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`${executable} did not start on port ${port}:\n${log}`);
    }
    await delay(50);
  }
  return {
    url,
    log: () => log,
    async stop() {
      child.kill('SIGTERM');
      const stopped = await Promise.race([exited.then(() => true), delay(StopWaitMs).then(() => false)]);
      if (!stopped) {
        child.kill('SIGKILL');
        await exited;
      }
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

  send(method, path, body) { return command(method, `${this.#base}${path}`, body); }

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
