// The WebAssembly engine's time per frame under Node, beside the native
// engine's: every sample object through seven whole spins (360 frames each)
// after one to warm up; the fastest spin counts, as the one least disturbed
// by whatever else the machine is doing.
//
//   node web/bench/frame_time.mjs [PAGE_FOLDER [NATIVE_BUILD]]
//                                          (default build/web and build)
//
// A frame here is what the page pays for it: the spin step, the geometry,
// the drawing, the flip and the page turned into RGBA for the canvas. Where
// the native build has its engine_bench, the objects it times (Frame/...,
// the same frame with the page written out) are timed there too, and the
// last column is the WebAssembly frame over the native one.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile, readdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';

const repository = new URL('../../', import.meta.url).pathname;
const folder = resolve(process.argv[2] ?? join(repository, 'build/web'));
const nativeBench = join(resolve(process.argv[3] ?? join(repository, 'build')), 'bench/engine_bench');
const { loadEngine } = await import(join(folder, 'engine.mjs'));
const wasm = await readFile(join(folder, 'lumitrax.wasm'));
const kCycle = 360;

// The native frame's time in microseconds for each object engine_bench
// times, the least of three repetitions.
function nativeFrames() {
  if (!existsSync(nativeBench)) return new Map();
  // Counters that cannot be had here are printed as NaN, which is no JSON.
  const report = JSON.parse(execFileSync(nativeBench, ['--benchmark_filter=^Frame/',
    '--benchmark_repetitions=3', '--benchmark_format=json'], { encoding: 'utf8', maxBuffer: 1 << 24 }).replace(/\bNaN\b/g, 'null'));
  const times = new Map();
  for (const run of report.benchmarks) {
    if (run.run_type !== 'iteration') continue;
    const name = `${run.name.split('/')[1]}.v10`;
    times.set(name, Math.min(times.get(name) ?? Infinity, run.real_time));
  }
  return times;
}

const objects = (await readdir(join(repository, 'objects'))).filter((name) => name.endsWith('.v10')).sort();
const wasmTimes = new Map();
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
  wasmTimes.set(name, (fastest * 1000) / kCycle);
}

const native = nativeFrames();
process.stdout.write(`WebAssembly under Node ${process.versions.node}\n`);
process.stdout.write('object          us/frame  native us  wasm/native\n');
for (const [name, perFrame] of wasmTimes) {
  const nativeTime = native.get(name);
  const compared = nativeTime === undefined ? '' :
    `${nativeTime.toFixed(1).padStart(11)}${(perFrame / nativeTime).toFixed(1).padStart(12)}x`;
  process.stdout.write(`${name.padEnd(16)}${perFrame.toFixed(1).padStart(8)}${compared}\n`);
}
