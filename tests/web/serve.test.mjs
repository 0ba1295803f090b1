// The page's own server (web/serve.mjs) while the page is rebuilt into the folder it serves,
// and at requests it cannot answer: every request gets an answer (a file whole, of one build
// or the other, or 404 while it is not there; 500 for a file that cannot be read; a cut
// connection for a client gone), each failure a line on its standard error, and it serves
// on: the new build, whole, once the rebuild is done. No browser: plain HTTP requests.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { appendFile, cp, mkdir, mkdtemp, readFile, readdir, rm, symlink, writeFile } from 'node:fs/promises';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { it } from 'node:test';
import { promisify } from 'node:util';
import { makeBuild, packPage, servePage, until } from './helpers.mjs';

const Rebuilds = 3; // odd: the last from the second build's sources
const Clients = 4;
const Encodings = [['identity', ''], ['br', '.br'], ['gzip', '.gz']];
// Far more than a client's first read: one that leaves after its first bytes leaves most of
// the answer unread (which resets its connection).
const LargeFileBytes = 4 << 20;

// One request: { status, headers, body }, or { error } when it got no whole answer.
function ask(base, path, { method = 'GET', encoding = 'identity', tag } = {}) {
  return new Promise(resolve => {
    const headers = { 'Accept-Encoding': encoding, ...(tag ? { 'If-None-Match': tag } : {}) };
    const asked = request(new URL(path, base), { method, headers, agent: false }, response => {
      const chunks = [];
      response.on('data', chunk => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
      response.on('aborted', () => resolve({ error: new Error('the answer was cut short') }));
    });
    asked.on('error', error => resolve({ error }));
    asked.end();
  });
}

// A client that asks for Path and goes away at its first bytes of the answer.
function askAndLeave(port, path) {
  return new Promise(resolve => {
    const socket = connect(port, '127.0.0.1', () => socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`));
    socket.once('data', () => socket.destroy());
    socket.on('error', () => {});
    socket.on('close', resolve);
  });
}

// The files a build's folder holds, each by the path a browser asks for it under ('/' for the
// page), with its content in each encoding that the build writes.
async function contentOf(dir) {
  const files = new Map();
  for (const name of await readdir(dir, { recursive: true })) {
    if (/\.(br|gz)$/.test(name) || !/\.\w+$/.test(name))
      continue;
    const forms = {};
    for (const [encoding, suffix] of Encodings)
      forms[encoding] = await readFile(join(dir, name + suffix)).catch(() => null);
    files.set(name === 'index.html' ? '/' : `/${name}`, forms);
  }
  return files;
}

it('answers every request while the page is rebuilt into its folder, then serves the new build', { timeout: 120000 }, async () => {
  const work = await mkdtemp(join(tmpdir(), 'zorbel-serve-'));
  let server = null;
  try {
    // Two builds of the page apart from the folder served: the page under test, and one made
    // from its sources with a change to its style sheet (other names for it, another page and
    // worker).
    const first = process.env.ZORBEL_PAGE_DIR;
    const second = await makeBuild(work, 'second', source => appendFile(join(source, 'zorbel.css'), '\n/* the second build */\n'));
    const builds = [await contentOf(first), await contentOf(second)];
    assert.notDeepEqual([...builds[0].keys()].sort(), [...builds[1].keys()].sort(), 'the two builds name their files apart');
    const paths = [...new Set([...builds[0].keys(), ...builds[1].keys()])];

    const served = join(work, 'served');
    await cp(first, served, { recursive: true });
    server = await servePage(served);

    // Requests of every file of either build, in every encoding, GET and HEAD, from a few
    // clients at once, for as long as the page is rebuilt, from one build's sources and the
    // other's in turn.
    const seen = [];
    let rebuilding = true;
    const client = async index => {
      for (let turn = index; rebuilding; ++turn) {
        const path = paths[turn % paths.length];
        const [encoding] = Encodings[turn % Encodings.length];
        const method = turn % 5 === 0 ? 'HEAD' : 'GET';
        seen.push({ path, encoding, method, ...await ask(server.url, path, { method, encoding }) });
      }
    };
    const clients = Array.from({ length: Clients }, (_, index) => client(index));
    for (let rebuild = 1; rebuild <= Rebuilds; ++rebuild)
      await packPage(rebuild % 2 ? join(work, 'second-source') : new URL('../../web/page', import.meta.url).pathname, served);
    rebuilding = false;
    await Promise.all(clients);

    assert.equal(server.exit, null, `the server ended while the page was rebuilt:\n${server.stderr()}`);
    const failures = seen.filter(answer => answer.error || ![200, 404].includes(answer.status));
    assert.deepEqual(failures.map(({ path, encoding, method, status, error }) => `${method} ${path} (${encoding}): ${error?.message ?? status}`), [],
      'while rebuilt, each request answered by a file or 404');
    // Each file answered is whole and of one build: its content as one build or the other wrote it.
    for (const { path, encoding, method, status, headers, body } of seen.filter(answer => answer.status === 200)) {
      const sent = headers['content-encoding'] ?? 'identity';
      const candidates = builds.map(build => build.get(path)?.[sent]).filter(Boolean);
      assert.ok(candidates.length > 0, `${path} (${sent}) is of no build`);
      if (method === 'GET')
        assert.ok(candidates.some(content => content.equals(body)), `${method} ${path} (${encoding}, sent as ${sent}): ${body.length} bytes, whole, of one build`);
      else
        assert.ok(candidates.some(content => content.length === Number(headers['content-length'])), `HEAD ${path}: the length of one build's file`);
    }
    assert.ok(seen.filter(answer => answer.status === 200).length > paths.length, `requests answered during the rebuilds: ${seen.length}`);

    // After it: the second build, every file of it whole in every encoding it has.
    for (const [path, forms] of builds[1]) {
      for (const [encoding] of Encodings) {
        if (!forms[encoding])
          continue;
        const answer = await ask(server.url, path, { encoding });
        assert.equal(answer.status, 200, `${path} (${encoding}) after the rebuilds: ${answer.error?.message ?? answer.status}`);
        assert.ok(answer.body.equals(forms[encoding]), `${path} (${encoding}) after the rebuilds: the second build's`);
      }
    }
    for (const path of builds[0].keys())
      if (!builds[1].has(path))
        assert.equal((await ask(server.url, path)).status, 404, `${path} of the first build is gone`);

    // Files it cannot answer with: a link that loops (unreadable), a folder and a named pipe
    // under a file's name, and a large file whose client goes away after its first bytes.
    await symlink('loop.js', join(served, 'loop.js'));
    await mkdir(join(served, 'folder.css'));
    await promisify(execFile)('mkfifo', [join(served, 'pipe.js')]);
    await writeFile(join(served, 'large.wasm'), Buffer.alloc(LargeFileBytes, 7));
    assert.equal((await ask(server.url, '/loop.js')).status, 500, 'a file that cannot be read');
    assert.equal((await ask(server.url, '/folder.css')).status, 404, 'a folder');
    assert.equal((await ask(server.url, '/pipe.js')).status, 404, 'a named pipe');
    for (let leaving = 0; leaving < 3; ++leaving)
      await askAndLeave(server.port, '/large.wasm');
    const page = await ask(server.url, '/');
    assert.equal(page.status, 200, 'the page still served');
    assert.ok(page.body.equals(builds[1].get('/').identity), 'the second build\'s page');
    assert.equal(server.exit, null, 'the server still runs');
    // Its standard error comes through a pipe, a little later.
    for (const line of ['GET /loop.js: 500', 'GET /folder.css: 404', 'GET /pipe.js: 404', 'GET /large.wasm: the client went away'])
      await until(`the server's log says "${line}"`, () => server.stderr().includes(line) || server.stderr().split('\n').slice(-8).join('\n'));
  } finally {
    await server?.stop();
    await rm(work, { recursive: true, force: true });
  }
});
