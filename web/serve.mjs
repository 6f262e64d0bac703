// A static server for the page's folder, on the loopback interface only:
//
//   node web/serve.mjs [FOLDER] [--port N]     (default build/web, 8080)
//
// Only GET and HEAD of the folder's own regular files: links are followed
// first, and whatever they lead to outside the folder is not served. Only
// requests addressed to this machine by its loopback name and the port are
// answered, so that a page of another site whose name is made to point at
// 127.0.0.1 cannot read what is served here. The types a module page needs
// are set here, whatever the system's MIME list says.
import { createServer } from 'node:http';
import { open, realpath, stat } from 'node:fs/promises';
import { constants } from 'node:fs';
import { pipeline } from 'node:stream';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const kHost = '127.0.0.1';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.v10': 'application/octet-stream',
};

const kUsage = 'Usage: node web/serve.mjs [FOLDER] [--port N]\n';

const inside = (root, path) => path === root || path.startsWith(root + sep);

// The file a request names, its links resolved, or null when it is not one
// of the folder's own: outside it, or missing.
async function fileFor(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  const named = resolve(join(root, path.endsWith('/') ? `${path}index.html` : path));
  if (!inside(root, named)) return null;
  try {
    const file = await realpath(named);
    return inside(root, file) ? file : null;
  } catch {
    return null;
  }
}

// The names a request to this server may give in its Host header: the
// loopback names with the port (or without it on port 80), any case.
function loopbackHosts(port) {
  const hosts = new Set();
  for (const name of ['127.0.0.1', 'localhost', '[::1]']) {
    hosts.add(`${name}:${port}`);
    if (port === 80) hosts.add(name);
  }
  return hosts;
}

// Resolves to the listening server; port 0 picks a free one. `stop()` on the
// server ends it and every connection at once, half-sent requests included.
export async function serve(folder, port) {
  const root = await realpath(resolve(folder));
  let hosts = new Set();
  const sockets = new Set();
  const server = createServer(async (request, response) => {
    const send = (status, text) => {
      response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(request.method === 'HEAD' ? undefined : `${text}\n`);
    };
    if (!hosts.has((request.headers.host ?? '').toLowerCase())) return send(421, 'Misdirected request');
    if (request.method !== 'GET' && request.method !== 'HEAD') return send(405, 'Method not allowed');
    const file = await fileFor(root, request.url);
    if (file === null) return send(404, 'Not found');
    // Opened without following a link that took the place of the file since
    // it was resolved; only a regular file is sent.
    let handle;
    try {
      handle = await open(file, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK);
    } catch {
      return send(404, 'Not found');
    }
    const info = await handle.stat().catch(() => null);
    if (info === null || !info.isFile()) {
      await handle.close();
      return send(404, 'Not found');
    }
    response.writeHead(200, {
      'Content-Type': kTypes[extname(file).toLowerCase()] ?? 'application/octet-stream',
      'Content-Length': info.size,
      'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') {
      await handle.close();
      return response.end();
    }
    // A reader that goes away early closes the file too.
    pipeline(handle.createReadStream(), response, () => {});
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.stop = () =>
    new Promise((done) => {
      server.close(() => done());
      for (const socket of sockets) socket.destroy();
    });
  await new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, kHost, done);
  });
  hosts = loopbackHosts(server.address().port);
  return server;
}

function usageError(problem) {
  process.stderr.write(`serve: ${problem}\n${kUsage}`);
  process.exit(2);
}

function parseArguments(argv) {
  const options = { folder: null, port: 8080 };
  for (let i = 0; i < argv.length; ++i) {
    const argument = argv[i];
    if (argument === '--help' || argument === '-h') {
      process.stdout.write(kUsage +
        'Serves the page in FOLDER (default build/web) on http://127.0.0.1:N/ (default 8080),\n' +
        'to this machine only. Ctrl+C stops it.\n');
      process.exit(0);
    } else if (argument === '--port' || argument.startsWith('--port=')) {
      const value = argument === '--port' ? argv[++i] : argument.slice('--port='.length);
      if (value === undefined) usageError('--port needs a number');
      if (!/^\d{1,5}$/.test(value) || Number(value) > 65535) usageError(`not a port: ${value}`);
      options.port = Number(value);
    } else if (argument.startsWith('-') && argument !== '-') {
      usageError(`unknown option: ${argument}`);
    } else if (options.folder !== null) {
      usageError(`one folder only: ${options.folder} and ${argument}`);
    } else {
      options.folder = argument;
    }
  }
  options.folder ??= 'build/web';
  return options;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { folder, port } = parseArguments(process.argv.slice(2));
  try {
    const info = await stat(join(folder, 'index.html'));
    if (!info.isFile()) throw new Error();
  } catch {
    process.stderr.write(`serve: ${folder}/index.html is missing: run \`make web\` first\n`);
    process.exit(1);
  }
  let server;
  try {
    server = await serve(folder, port);
  } catch (error) {
    process.stderr.write(`serve: cannot listen on ${kHost}:${port}: ${error.message}\n`);
    process.exit(1);
  }
  process.stdout.write(`The demo is on http://${kHost}:${server.address().port}/ (Ctrl+C stops it)\n`);
  const stop = () => server.stop().then(() => process.exit(0));
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}
