// The WebAssembly engine's time per frame under Node, for comparison with
// the native engine_bench: every sample object through seven whole spins
// (360 frames each) after one to warm up; the fastest spin counts, as the
// one least disturbed by whatever else the machine is doing.
//
//   node web/bench/frame_time.mjs [PAGE_FOLDER]     (default build/web)
//
// A frame here is what the page pays for it: the spin step, the geometry,
// the drawing, the flip and the page turned into RGBA for the canvas.
import { readFile, readdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';

const repository = new URL('../../', import.meta.url).pathname;
const folder = resolve(process.argv[2] ?? join(repository, 'build/web'));
const { loadEngine } = await import(join(folder, 'engine.mjs'));
const wasm = await readFile(join(folder, 'lumitrax.wasm'));
const kCycle = 360;

const objects = (await readdir(join(repository, 'objects'))).filter((name) => name.endsWith('.v10')).sort();
process.stdout.write('object          us/frame (wasm, Node ' + process.versions.node + ')\n');
for (const name of objects) {
  const engine = await loadEngine(wasm, { write() {}, show() {}, graphics() {} });
  engine.addFile(name, await readFile(join(repository, 'objects', name)));
  engine.start('/objects', 80);
  engine.input(`${name}\r `);
  for (let i = 0; i < kCycle; ++i) engine.frame();
  let fastest = Infinity;
  for (let spin = 0; spin < 7; ++spin) {
    const start = performance.now();
    for (let i = 0; i < kCycle; ++i) engine.frame();
    fastest = Math.min(fastest, performance.now() - start);
  }
  const perFrame = (fastest * 1000) / kCycle;
  process.stdout.write(`${name.padEnd(16)}${perFrame.toFixed(1).padStart(8)}\n`);
}
