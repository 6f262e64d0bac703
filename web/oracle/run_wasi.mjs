// Runs a WASI program (a .wasm built for wasm32-wasi) under Node with the
// arguments after its path, and exits with the program's status:
//
//   node --experimental-wasi-unstable-preview1 run_wasi.mjs PROGRAM.wasm [ARGS...]
//
// The flag is what Node 18 needs for node:wasi; later ones accept it. The
// program sees no environment, and of the files only the repository's
// sample objects, at /objects.
import { readFile } from 'node:fs/promises';
import { basename } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WASI } from 'node:wasi';

const [path, ...args] = process.argv.slice(2);
if (!path) {
  console.error('usage: run_wasi.mjs PROGRAM.wasm [ARGS...]');
  process.exit(2);
}
let bytes;
try {
  bytes = await readFile(path);
} catch (error) {
  console.error(`run_wasi.mjs: cannot read ${path}: ${error.message}`);
  process.exit(2);
}
const wasi = new WASI({
  version: 'preview1',
  args: [basename(path), ...args],
  env: {},
  preopens: { '/objects': fileURLToPath(new URL('../../objects', import.meta.url)) },
  returnOnExit: true,
});
const module = await WebAssembly.compile(bytes);
const instance = await WebAssembly.instantiate(module, {
  wasi_snapshot_preview1: wasi.wasiImport,
});
process.exitCode = wasi.start(instance);
