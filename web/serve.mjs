// Serves the built page on this machine only: node web/serve.mjs DIR [PORT] [--log]. Port 0 takes a
// free port. Prints the address once it listens, and serves until stopped. The page's own
// Content-Security-Policy (from its index.html) goes out as a header too, with the one rule
// that a <meta> cannot give: no other site may frame the page. As a static host should
// (README, "The page on a web server"):
// - a file's .br or .gz beside it, which the build writes, goes out in its place when the
//   browser takes that encoding (Content-Encoding, and Vary: Accept-Encoding);
// - a file whose name carries a hash of its content (zorbel.0123456789.js) is kept by the
//   browser for good (immutable); every other one (the page, its manifest, the service
//   worker) is asked for again at each use, answered by 304 when unchanged (ETag).
// No request ends the server: each file is read once per answer, its content and its time of
// change from one open handle, so a page rebuilt into the folder while it serves is answered
// file by file, old or new, or 404 while a file is not there; a file that cannot be read is
// answered 500, a client gone mid-answer loses its connection; each says so on stderr.
import { createServer } from 'node:http';
import { constants as fsConstants } from 'node:fs';
import { open, readFile } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
};
// Encodings by preference, each with the suffix of its file.
const Encodings = [['br', '.br'], ['gzip', '.gz']];
const ContentNamed = /\.[0-9a-f]{10}\.\w+$/;

// --log writes a line for every response to the standard error: its status, its path, the
// bytes of its body and of its header (bench/page_load.mjs counts what a load costs).
const args = process.argv.slice(2);
const log = args.includes('--log');
const [root = '', portText = '8080'] = args.filter(arg => arg !== '--log');
const port = Number(portText);
if (!root || !Number.isInteger(port) || port < 0 || port > 65535) {
  console.error('usage: node web/serve.mjs DIR [PORT] [--log]   (PORT 0 to 65535, 8080 unless given)');
  process.exit(2);
}
const base = resolve(root);
const page = await readFile(join(base, 'index.html'), 'utf8').catch(() => null);
if (page === null) {
  console.error(`serve: no page in ${base} (build it first: web/build.sh)`);
  process.exit(1);
}
const policy = /http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(page)?.[1];
if (!policy) {
  console.error('serve: the page has no Content-Security-Policy');
  process.exit(1);
}

// The file a request names, or null when it names none of the page's files.
function fileOf(url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (path.endsWith('/'))
    path += 'index.html';
  const file = resolve(base, '.' + path);
  return file.startsWith(base + sep) && Types[extname(file)] ? file : null;
}

// The encodings the request takes (q above 0), from its Accept-Encoding.
function accepted(request) {
  const taken = new Set();
  for (const part of (request.headers['accept-encoding'] ?? '').split(',')) {
    const [name, ...parameters] = part.trim().toLowerCase().split(';');
    const q = parameters.map(p => /^\s*q=([\d.]+)\s*$/.exec(p)).find(Boolean);
    if (name && (!q || Number(q[1]) > 0))
      taken.add(name);
  }
  return taken;
}

// A file's content and its time of change, both from one open handle: a file replaced while
// it is read (the page rebuilt into the folder) is answered whole, the old one or the new one,
// never half of each. A file written to in place meanwhile is a failure (Changed).
const NotThere = new Set(['ENOENT', 'ENOTDIR', 'EISDIR']);
// Opened without waiting (O_NONBLOCK): a named pipe in the folder is no file to wait on.
const OpenFlags = fsConstants.O_RDONLY | fsConstants.O_NONBLOCK;
async function readWhole(path) {
  const handle = await open(path, OpenFlags);
  try {
    const before = await handle.stat();
    if (!before.isFile())
      throw Object.assign(new Error(`${path} is not a file`), { code: 'EISDIR' });
    const body = await handle.readFile();
    const after = await handle.stat();
    if (after.size !== body.length || after.mtimeMs !== before.mtimeMs)
      throw Object.assign(new Error(`${path} changed while it was read`), { code: 'Changed' });
    return { body, modified: before.mtimeMs };
  } finally {
    await handle.close();
  }
}

// The body to send for a file: its first compressed form that the request takes, else the
// file itself. Rejects when none is there (a code of NotThere) or one cannot be read.
async function bodyOf(file, request) {
  const taken = accepted(request);
  for (const [encoding, suffix] of Encodings) {
    if (!taken.has(encoding))
      continue;
    try {
      return { ...await readWhole(file + suffix), encoding };
    } catch (error) {
      if (!NotThere.has(error.code))
        throw error;
    }
  }
  return { ...await readWhole(file), encoding: null };
}

function commonHeaders() {
  return {
    'Content-Security-Policy': `${policy}; frame-ancestors 'none'`,
    'X-Content-Type-Options': 'nosniff',
  };
}

function notFound(response) {
  response.writeHead(404, { ...commonHeaders(), 'Cache-Control': 'no-cache', 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
}

async function answer(request, response) {
  const headers = commonHeaders();
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { ...headers, 'Cache-Control': 'no-cache', Allow: 'GET, HEAD' }).end();
    return;
  }
  const file = fileOf(request.url);
  if (!file) {
    notFound(response);
    return;
  }
  const { body, encoding, modified } = await bodyOf(file, request);
  const tag = `"${Math.round(modified).toString(36)}-${body.length.toString(36)}${encoding ? `-${encoding}` : ''}"`;
  Object.assign(headers, {
    'Cache-Control': ContentNamed.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
    ETag: tag,
    Vary: 'Accept-Encoding',
  });
  if (request.headers['if-none-match']?.split(',').some(value => value.trim() === tag)) {
    response.writeHead(304, headers).end();
    return;
  }
  if (encoding)
    headers['Content-Encoding'] = encoding;
  response.writeHead(200, { ...headers, 'Content-Type': Types[extname(file)], 'Content-Length': body.length });
  response.end(request.method === 'HEAD' ? undefined : body);
}

// A request that could not be answered ends with 404 (its file is not there, or went while it
// was asked for) or 500, or, when its answer had begun, with its connection closed; each says
// so on the standard error, and the server serves on.
function failed(request, response, error) {
  const status = NotThere.has(error.code) ? 404 : 500;
  const begun = response.headersSent;
  console.error(`serve: ${request.method} ${request.url}: ${begun ? 'cut short' : status} (${error.message})`);
  if (begun) {
    response.destroy();
  } else if (status === 404) {
    notFound(response);
  } else {
    response.writeHead(500, { ...commonHeaders(), 'Cache-Control': 'no-cache', 'Content-Type': 'text/plain; charset=utf-8' }).end('cannot read the file\n');
  }
}

// A client that goes away before it has the whole answer: its connection closed before the
// answer was written, or reset (a client that closes with some of the answer unread resets
// its connection, which may come after the system has taken all of the answer). Each says so
// with the request last asked on the connection.
const lastAsked = new WeakMap();
function watchClient(request, response) {
  lastAsked.set(request.socket, `${request.method} ${request.url}`);
  response.on('close', () => {
    if (!response.writableFinished)
      console.error(`serve: ${request.method} ${request.url}: the client went away before the whole answer (its connection closed)`);
  });
}

const server = createServer((request, response) => {
  if (log)
    response.on('finish', () => {
      const header = response._header ?? '';
      const sent = request.method === 'HEAD' ? 0 : Number(/^content-length: *(\d+)/im.exec(header)?.[1] ?? 0);
      console.error(`${response.statusCode} ${request.url} ${sent} ${Buffer.byteLength(header)}`);
    });
  watchClient(request, response);
  request.on('error', error => console.error(`serve: ${request.method} ${request.url}: ${error.message}`));
  response.on('error', error => console.error(`serve: ${request.method} ${request.url}: ${error.message}`));
  answer(request, response)
    .catch(error => failed(request, response, error))
    .catch(error => {
      console.error(`serve: ${request.method} ${request.url}: ${error.message}`);
      response.destroy();
    });
});

server.on('connection', socket => socket.on('error', error => {
  console.error(`serve: ${lastAsked.get(socket) ?? 'a connection'}: the client went away before the whole answer (${error.code ?? error.message})`);
}));
server.on('error', error => {
  console.error(`serve: ${error.message}`);
  process.exit(1);
});
server.listen(port, '127.0.0.1', () => {
  console.log(`ゾルベル: http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
});
for (const signal of ['SIGINT', 'SIGTERM'])
  process.on(signal, () => {
    server.close(() => process.exit(0));
    server.closeAllConnections?.();
  });
