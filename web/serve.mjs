// A static server for the page's folder, on the loopback interface only:
//
//   node web/serve.mjs [FOLDER] [--port N]     (default build/web, 8080)
//
// Only GET and HEAD of files inside the folder; the types a module page
// needs are set here, whatever the system's MIME list says.
import { createServer } from 'node:http';
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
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

// The file a request names, or null when it lies outside the folder.
function fileFor(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  const file = resolve(join(root, path.endsWith('/') ? `${path}index.html` : path));
  return file === root || file.startsWith(root + sep) ? file : null;
}

// Resolves to the listening server; port 0 picks a free one.
export function serve(folder, port) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    const send = (status, text) => {
      response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(request.method === 'HEAD' ? undefined : `${text}\n`);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return send(405, 'Method not allowed');
    const file = fileFor(root, request.url);
    if (file === null) return send(404, 'Not found');
    let info;
    try {
      info = await stat(file);
    } catch {
      return send(404, 'Not found');
    }
    if (!info.isFile()) return send(404, 'Not found');
    response.writeHead(200, {
      'Content-Type': kTypes[extname(file).toLowerCase()] ?? 'application/octet-stream',
      'Content-Length': info.size,
      'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') return response.end();
    createReadStream(file)
      .on('error', () => response.destroy())
      .pipe(response);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, kHost, () => done(server));
  });
}

function parseArguments(argv) {
  const options = { folder: 'build/web', port: 8080 };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--help') {
      process.stdout.write('Usage: node web/serve.mjs [FOLDER] [--port N]\n' +
        'Serves FOLDER (default build/web) on http://127.0.0.1:N/ (default 8080).\n');
      process.exit(0);
    } else if (argv[i] === '--port' && i + 1 < argv.length && /^\d+$/.test(argv[i + 1]) &&
               Number(argv[i + 1]) < 65536) {
      options.port = Number(argv[++i]);
    } else if (!argv[i].startsWith('-')) {
      options.folder = argv[i];
    } else {
      process.stderr.write('Usage: node web/serve.mjs [FOLDER] [--port N]\n');
      process.exit(2);
    }
  }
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
  serve(folder, port).then(
    (server) => {
      process.stdout.write(`The demo is on http://${kHost}:${server.address().port}/ (Ctrl+C stops it)\n`);
      process.on('SIGINT', () => server.close(() => process.exit(0)));
    },
    (error) => {
      process.stderr.write(`serve: cannot listen on ${kHost}:${port}: ${error.message}\n`);
      process.exit(1);
    },
  );
}
