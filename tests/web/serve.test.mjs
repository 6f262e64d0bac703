// The page's server, run as `node web/serve.mjs` and asked over real
// loopback sockets: only the folder's own regular files, only requests
// addressed to the loopback names, an end at the first Ctrl+C whatever the
// connections are doing, and its command line.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { once } from 'node:events';

const server = new URL('../../web/serve.mjs', import.meta.url).pathname;

// Starts the server on `args`; resolves once it says where it listens.
async function startServer(args) {
  const child = spawn(process.execPath, [server, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.setEncoding('utf8');
  const port = await new Promise((done, fail) => {
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = output.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (found) done(Number(found[1]));
    });
    child.once('exit', (code) => fail(new Error(`the server ended (${code}) before listening: ${output}`)));
  });
  const exited = once(child, 'exit');
  return { child, port, exited };
}

// One raw request (so that paths reach the server as written), read to the
// end of the answer: its status and body.
async function ask(port, path, { host = `127.0.0.1:${port}`, method = 'GET' } = {}) {
  const socket = connect(port, '127.0.0.1');
  await once(socket, 'connect');
  const hostLine = host === null ? '' : `Host: ${host}\r\n`;
  socket.write(`${method} ${path} HTTP/1.1\r\n${hostLine}Connection: close\r\n\r\n`);
  const chunks = [];
  for await (const chunk of socket) chunks.push(chunk);
  const answer = Buffer.concat(chunks).toString('latin1');
  const status = Number(answer.match(/^HTTP\/1\.1 (\d{3})/)?.[1]);
  return { status, body: answer.slice(answer.indexOf('\r\n\r\n') + 4) };
}

// A folder to serve, with links into and out of it, beside a secret.
function makeFolder() {
  const base = mkdtempSync(join(tmpdir(), 'lumitrax-serve-'));
  const root = join(base, 'page');
  mkdirSync(join(root, 'sub'), { recursive: true });
  mkdirSync(join(base, 'outside'));
  writeFileSync(join(root, 'index.html'), 'the page\n');
  writeFileSync(join(root, 'sub', 'inner.txt'), 'inner\n');
  writeFileSync(join(base, 'secret.txt'), 'secret\n');
  writeFileSync(join(base, 'outside', 'other.txt'), 'other\n');
  symlinkSync(join(base, 'secret.txt'), join(root, 'leak.txt'));
  symlinkSync('../secret.txt', join(root, 'relative-leak.txt'));
  symlinkSync(join(base, 'outside'), join(root, 'outside-folder'));
  symlinkSync('/etc/passwd', join(root, 'passwd'));
  symlinkSync('sub/inner.txt', join(root, 'alias.txt'));
  symlinkSync('sub', join(root, 'sub-alias'));
  symlinkSync('missing.txt', join(root, 'dangling.txt'));
  execFileSync('mkfifo', [join(root, 'pipe.txt')]);
  symlinkSync('/dev/zero', join(root, 'zero'));
  // The folder itself named through a link.
  symlinkSync(root, join(base, 'page-link'));
  return { base, root };
}

describe('the server serves only its folder\'s own regular files', () => {
  let folder;
  let running;
  before(async () => {
    folder = makeFolder();
    running = await startServer([join(folder.base, 'page-link'), '--port', '0']);
  });
  after(async () => {
    running?.child.kill('SIGTERM');
    await running?.exited;
    rmSync(folder.base, { recursive: true, force: true });
  });

  const kFiles = [
    { name: 'the page at /', path: '/', status: 200, body: 'the page\n' },
    { name: 'a file in a subfolder', path: '/sub/inner.txt', status: 200, body: 'inner\n' },
    { name: 'a link that stays inside', path: '/alias.txt', status: 200, body: 'inner\n' },
    { name: 'through a linked subfolder inside', path: '/sub-alias/inner.txt', status: 200, body: 'inner\n' },
    { name: 'a link to a file outside', path: '/leak.txt', status: 404 },
    { name: 'a relative link out', path: '/relative-leak.txt', status: 404 },
    { name: 'a link to /etc/passwd', path: '/passwd', status: 404 },
    { name: 'through a linked folder outside', path: '/outside-folder/other.txt', status: 404 },
    { name: 'a dangling link', path: '/dangling.txt', status: 404 },
    { name: 'a named pipe', path: '/pipe.txt', status: 404 },
    { name: 'a link to a device', path: '/zero', status: 404 },
    { name: 'a folder', path: '/sub', status: 404 },
    { name: 'a missing file', path: '/nothing.txt', status: 404 },
    { name: '.. out of the folder', path: '/../secret.txt', status: 404 },
    { name: 'encoded .. out of the folder', path: '/%2e%2e/secret.txt', status: 404 },
    { name: 'encoded slash and ..', path: '/sub%2f..%2f..%2fsecret.txt', status: 404 },
    { name: '.. that stays inside', path: '/sub/../index.html', status: 200, body: 'the page\n' },
    { name: 'a NUL byte', path: '/index.html%00.txt', status: 404 },
    { name: 'a broken escape', path: '/%zz', status: 404 },
  ];
  for (const { name, path, status, body } of kFiles) {
    test(name, async () => {
      const answer = await ask(running.port, path);
      assert.equal(answer.status, status, `${path}: ${answer.body}`);
      if (body !== undefined) assert.equal(answer.body, body);
      assert.doesNotMatch(answer.body, /secret|other|root:/);
    });
  }

  test('HEAD sends no body; other methods are refused', async () => {
    assert.deepEqual(await ask(running.port, '/', { method: 'HEAD' }), { status: 200, body: '' });
    assert.equal((await ask(running.port, '/', { method: 'POST' })).status, 405);
  });

  const kHosts = [
    { host: (port) => `127.0.0.1:${port}`, status: 200 },
    { host: (port) => `localhost:${port}`, status: 200 },
    { host: (port) => `LocalHost:${port}`, status: 200 },
    { host: (port) => `[::1]:${port}`, status: 200 },
    { host: () => 'localhost', status: 421 },
    { host: (port) => `localhost:${port + 1}`, status: 421 },
    { host: (port) => `attacker.example:${port}`, status: 421 },
    { host: (port) => `127.0.0.1.attacker.example:${port}`, status: 421 },
    { host: (port) => `localhost.:${port}`, status: 421 },
    { host: () => '', status: 421 },
    // HTTP/1.1 without a Host at all is a bad request.
    { host: () => null, status: 400 },
  ];
  for (const { host, status } of kHosts) {
    test(`Host ${JSON.stringify(host(8080))} is answered with ${status}`, async () => {
      const answer = await ask(running.port, '/', { host: host(running.port) });
      assert.equal(answer.status, status);
      if (status !== 200) assert.doesNotMatch(answer.body, /the page/);
    });
  }
});

describe('the server ends at the first Ctrl+C', () => {
  for (const signal of ['SIGINT', 'SIGTERM']) {
    test(`${signal} with an idle and a half-sent connection ends it within a second`, async () => {
      const folder = makeFolder();
      let child;
      try {
        const running = await startServer([folder.root, '--port', '0']);
        child = running.child;
        const { port, exited } = running;
        const idle = connect(port, '127.0.0.1');
        const halfSent = connect(port, '127.0.0.1');
        await Promise.all([once(idle, 'connect'), once(halfSent, 'connect')]);
        halfSent.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`);
        // A kept-alive connection that has had its answer.
        const kept = connect(port, '127.0.0.1');
        await once(kept, 'connect');
        kept.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
        await once(kept, 'data');
        for (const socket of [idle, halfSent, kept]) socket.on('error', () => {});

        const start = performance.now();
        child.kill(signal);
        const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
        const [code] = await exited;
        clearTimeout(timer);
        const elapsed = performance.now() - start;
        assert.equal(code, 0);
        assert.ok(elapsed < 1000, `ended after ${elapsed.toFixed(0)} ms`);
        for (const socket of [idle, halfSent, kept]) socket.destroy();
      } finally {
        if (child?.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
        rmSync(folder.base, { recursive: true, force: true });
      }
    });
  }
});

// A port that was free a moment ago.
async function freePort() {
  const probe = createServer().listen(0, '127.0.0.1');
  await once(probe, 'listening');
  const { port } = probe.address();
  await new Promise((done) => probe.close(done));
  return port;
}

describe('the server\'s command line', () => {
  let folder;
  before(() => (folder = makeFolder()));
  after(() => rmSync(folder.base, { recursive: true, force: true }));

  for (const form of ['--port N', '--port=N']) {
    test(`${form} chooses the port`, async () => {
      const port = await freePort();
      const args = form === '--port N' ? ['--port', String(port)] : [`--port=${port}`];
      const running = await startServer([folder.root, ...args]);
      try {
        assert.equal(running.port, port);
        assert.equal((await ask(port, '/')).body, 'the page\n');
      } finally {
        running.child.kill('SIGINT');
        await running.exited;
      }
    });
  }

  const kUsageErrors = [
    { name: 'two folders', args: ['a', 'b'], says: /one folder only/ },
    { name: 'an unknown option', args: ['--verbose'], says: /unknown option: --verbose/ },
    { name: '--port without a number', args: ['--port'], says: /--port needs a number/ },
    { name: 'a port that is not a number', args: ['--port', 'http'], says: /not a port: http/ },
    { name: 'a port past 65535', args: ['--port', '65536'], says: /not a port: 65536/ },
    { name: 'a negative port', args: ['--port=-1'], says: /not a port: -1/ },
  ];
  for (const { name, args, says } of kUsageErrors) {
    test(`${name}: a usage error, exit 2`, () => {
      const run = spawnSync(process.execPath, [server, ...args], { encoding: 'utf8', timeout: 10000 });
      assert.equal(run.status, 2, run.stderr);
      assert.match(run.stderr, says);
      assert.match(run.stderr, /^Usage: node web\/serve\.mjs \[FOLDER\] \[--port N\]$/m);
      assert.equal(run.stdout, '');
    });
  }

  test('--help says how to use it, on standard output', () => {
    const run = spawnSync(process.execPath, [server, '--help'], { encoding: 'utf8', timeout: 10000 });
    assert.equal(run.status, 0);
    assert.match(run.stdout, /^Usage: node web\/serve\.mjs \[FOLDER\] \[--port N\]\n/);
    assert.equal(run.stderr, '');
  });

  test('a folder without the page: exit 1, and what to do', () => {
    const run = spawnSync(process.execPath, [server, join(folder.root, 'sub'), '--port', '0'],
                          { encoding: 'utf8', timeout: 10000 });
    assert.equal(run.status, 1);
    assert.match(run.stderr, /index\.html is missing: run `make web` first/);
  });
});
