// Serves the built page on this machine only: node web/serve.mjs DIR [PORT]. Port 0 takes a
// free port. Prints the address once it listens, and serves until stopped. The page's own
// Content-Security-Policy (from its index.html) goes out as a header too, with the one rule
// that a <meta> cannot give: no other site may frame the page.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

const [root = '', portText = '8080'] = process.argv.slice(2);
const port = Number(portText);
if (!root || !Number.isInteger(port) || port < 0 || port > 65535) {
  console.error('usage: node web/serve.mjs DIR [PORT]   (PORT 0 to 65535, 8080 unless given)');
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

const server = createServer(async (request, response) => {
  const headers = {
    'Content-Security-Policy': `${policy}; frame-ancestors 'none'`,
    'X-Content-Type-Options': 'nosniff',
    'Cache-Control': 'no-cache',
  };
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { ...headers, Allow: 'GET, HEAD' }).end();
    return;
  }
  const file = fileOf(request.url);
  const body = file && await readFile(file).catch(() => null);
  if (!body) {
    response.writeHead(404, { ...headers, 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
    return;
  }
  response.writeHead(200, { ...headers, 'Content-Type': Types[extname(file)], 'Content-Length': body.length });
  response.end(request.method === 'HEAD' ? undefined : body);
});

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
