// The WebAssembly engine under Node, driven through the page's own steps
// (files, dialogue, start key, frames): the pages shown after each of the
// first 180 frames of every object with golden frames hash to the golden
// frames of the native build in tests/golden/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { pageFolder } from './paths.mjs';

const repository = new URL('../../', import.meta.url).pathname;
const { loadEngine, Stage } = await import(join(pageFolder, 'engine.mjs'));
const wasm = await readFile(join(pageFolder, 'lumitrax.wasm'));

// 64-bit FNV-1a over the page, in two 32-bit halves: the prime is
// 2^40 + 0x1b3, so a product is hash * 0x1b3 plus the low half moved up 40.
function hashPage(page) {
  let hi = 0xcbf29ce4;
  let lo = 0x84222325;
  for (const byte of page) {
    lo = (lo ^ byte) >>> 0;
    const low = lo * 0x1b3;
    hi = (Math.imul(hi, 0x1b3) + Math.floor(low / 0x100000000) + (lo << 8)) >>> 0;
    lo = low >>> 0;
  }
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

test('the hash is the golden files\' 64-bit FNV-1a', () => {
  // Known values of FNV-1a 64: the empty input and "a".
  assert.equal(hashPage(new Uint8Array()), 'cbf29ce484222325');
  assert.equal(hashPage(new TextEncoder().encode('a')), 'af63dc4c8601ec8c');
});

// Every object that has golden frames: each one's spans and edges take the
// rasteriser's paths in its own proportions.
const objects = (await readdir(join(repository, 'tests/golden')))
  .filter((name) => name.endsWith('.hashes'))
  .map((name) => name.slice(0, -'.hashes'.length))
  .sort();

test('golden frames are there for the sample objects', () => {
  assert.ok(objects.length >= 8, objects.join(', '));
});

for (const object of objects) {
  test(`${object}: the first 180 frames are the golden frames`, async () => {
    const golden = (await readFile(join(repository, 'tests/golden', `${object}.hashes`), 'utf8'))
      .trim()
      .split('\n');
    let shown = null;
    const engine = await loadEngine(wasm, { write() {}, show: (rgba) => (shown = rgba.slice()), graphics() {} });
    const name = `${object}.v10`;
    assert.ok(engine.addFile(name, await readFile(join(repository, 'objects', name))));
    engine.start('/objects', 80);
    engine.input(`${name}\r`);
    assert.equal(engine.stage(), Stage.startKey);
    engine.input(' ');
    assert.equal(engine.stage(), Stage.spin);

    // What the canvas gets for each frame: the page through the palette,
    // each 6-bit component c as (c << 2) | (c >> 4), opaque. The canvas's
    // pixels are widened again only where the frame changed, so every frame
    // is compared whole, not only the last.
    const expand = (c) => (c << 2) | (c >> 4);
    const palette = engine.palette();
    const colors = new Uint32Array(256);
    const bytes = new Uint8Array(colors.buffer);
    for (let i = 0; i < 256; ++i)
      bytes.set([expand(palette[3 * i]), expand(palette[3 * i + 1]), expand(palette[3 * i + 2]), 255], 4 * i);
    for (let frame = 1; frame <= golden.length; ++frame) {
      assert.equal(engine.frame(), Stage.spin);
      const page = engine.visiblePage();
      assert.equal(hashPage(page), golden[frame - 1], `${object}: frame ${frame} differs`);
      const canvas = new Uint32Array(shown.buffer, shown.byteOffset, page.length);
      for (let i = 0; i < page.length; ++i) {
        if (canvas[i] !== colors[page[i]])
          assert.fail(`frame ${frame}: pixel ${i % 320}, ${Math.floor(i / 320)} is ${shown.subarray(4 * i, 4 * i + 4)}`);
      }
    }
    assert.equal(engine.framesShown(), golden.length);
  });
}
