// The page's dialogue and key handling, in the WebAssembly module under
// Node: line editing, names that open no file or one, files the object
// cannot hold, keys typed ahead, and the listing of what the page has.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { closingLines, texts } from './demo_texts.mjs';
import { objectsFolder, pageFolder } from './paths.mjs';

const { loadEngine, Stage } = await import(join(pageFolder, 'engine.mjs'));
const wasm = await readFile(join(pageFolder, 'lumitrax.wasm'));
const torus = await readFile(join(objectsFolder, 'torus.v10'));
const decoder = new TextDecoder();

const { kNamePrompt: kPrompt, kLoaded, kCannotOpen, kStartPrompt } = texts;

// An engine offering `files` ({name: bytes}); `output()` is all it wrote
// after the listing's prompt.
async function session(files) {
  let text = '';
  const frames = [];
  const engine = await loadEngine(wasm, {
    write: (bytes) => (text += decoder.decode(bytes)),
    show: () => frames.push(engine.visiblePage()),
    graphics() {},
  });
  for (const [name, bytes] of Object.entries(files)) assert.ok(engine.addFile(name, bytes));
  engine.start('/objects', 80);
  return { engine, frames, all: () => text, output: () => text.slice(text.indexOf(kPrompt) + kPrompt.length) };
}

// A header of `vertices` vertices and no polygons.
function withVertices(vertices) {
  const bytes = new Uint8Array(2 + 6 * Math.max(vertices, 0) + 2);
  new DataView(bytes.buffer).setInt16(0, vertices, true);
  return bytes;
}

const kDialogues = [
  { name: 'the name as typed', files: { 'torus.v10': torus }, keys: 'torus.v10\r',
    shown: `torus.v10\n${kLoaded}` },
  { name: 'Backspace and Delete take back a character', files: { 'torus.v10': torus },
    keys: 'torxy\b\x7fus.v10\r', shown: `torxy\b \b\b \bus.v10\n${kLoaded}` },
  { name: 'Ctrl-U takes back the line', files: { 'torus.v10': torus }, keys: 'cube\x15torus.v10\r',
    shown: `cube\b \b\b \b\b \b\b \btorus.v10\n${kLoaded}` },
  { name: 'arrow keys and control keys are not part of the name', files: { 'torus.v10': torus },
    keys: 'tor\x1b[D\x1b[Aus\x01.v10\r', shown: `torus.v10\n${kLoaded}` },
  { name: 'its one case-blind match', files: { 'Torus.V10': torus }, keys: 'TORUS.v10\r',
    shown: `TORUS.v10\n${kLoaded}` },
  { name: 'two case-blind matches open neither', files: { 'a.v10': torus, 'A.V10': torus },
    keys: 'a.V10\r', shown: `a.V10\n${kCannotOpen}` },
  { name: 'no extension is added', files: { 'torus.v10': torus }, keys: 'torus\r',
    shown: `torus\n${kCannotOpen}` },
  { name: 'Enter alone', files: { 'torus.v10': torus }, keys: '\r', shown: `\n${kCannotOpen}` },
  { name: 'Ctrl-D on an empty line ends it as the end of input', files: { 'torus.v10': torus },
    keys: '\x04', shown: kCannotOpen },
  { name: 'four zero bytes: an empty object', files: { 'empty.v10': new Uint8Array(4) },
    keys: 'empty.v10\r', shown: `empty.v10\n${kLoaded}` },
  { name: 'more vertices than the object holds', files: { 'big.v10': withVertices(301) },
    keys: 'big.v10\r', shown: /^big\.v10\n\n\nCannot load big\.v10: .*301.*\nThe object is left empty\.\n$/ },
];

for (const dialogue of kDialogues) {
  test(`prompt: ${dialogue.name}`, async () => {
    const { engine, output } = await session(dialogue.files);
    engine.input(dialogue.keys);
    assert.equal(engine.stage(), Stage.startKey);
    assert.ok(output().endsWith(kStartPrompt), output());
    const shown = output().slice(0, -kStartPrompt.length);
    if (dialogue.shown instanceof RegExp) assert.match(shown, dialogue.shown);
    else assert.equal(shown, dialogue.shown);
  });
}

test('the name may come in pieces, and the start key with it', async () => {
  const { engine, output } = await session({ 'torus.v10': torus });
  for (const piece of ['to', 'rus', '.v1', '0']) {
    engine.input(piece);
    assert.equal(engine.stage(), Stage.name);
  }
  engine.input('\r ');
  assert.equal(engine.stage(), Stage.spin);
  assert.equal(output(), `torus.v10\n${kLoaded}${kStartPrompt}`);
});

test('a key typed ahead at the start prompt lets exactly one frame be drawn and shown', async () => {
  const { engine, frames } = await session({ 'torus.v10': torus });
  engine.input('torus.v10\rab');
  assert.equal(engine.stage(), Stage.spin);
  assert.equal(engine.frame(), Stage.closed);
  assert.equal(frames.length, 1);
  assert.ok(frames[0].some((index) => index !== 0), 'the frame is black');
  assert.equal(engine.frame(), Stage.closed, 'a frame after the end');
  assert.equal(frames.length, 1);
});

test('an object that could not be opened still spins, empty, and closes', async () => {
  const { engine, frames, all } = await session({ 'torus.v10': torus });
  engine.input('nothing.v10\r ');
  for (let i = 0; i < 10; ++i) assert.equal(engine.frame(), Stage.spin);
  assert.ok(frames.every((page) => page.every((index) => index === 0)));
  engine.input('\x1b[A');  // an arrow key: its three bytes are one key
  assert.equal(engine.frame(), Stage.closed);
  assert.ok(all().endsWith(closingLines.join('')), all());
  assert.ok(all().includes(kCannotOpen), all());
});

test('the listing: only .v10 names, in any case, sorted regardless of case, as wide as the terminal', async () => {
  const files = { 'b.V10': new Uint8Array(4), 'notes.txt': new Uint8Array(9), 'A.v10': new Uint8Array(6),
                  'c.v10x': new Uint8Array(1), 'a2.v10': new Uint8Array(10) };
  const { all } = await session(files);
  assert.equal(all().replace(/^\x1b\[2J\x1b\[3J\x1b\[H/, ''),
               texts.kBanner + texts.kLoadHeading +
               ' Directory of /objects\n\n' + 'A.v10   a2.v10  b.V10\n' +
               '        3 file(s)             20 bytes\n' + kPrompt);
  const narrow = await loadEngine(wasm, { write: (bytes) => (narrowText += decoder.decode(bytes)), show() {},
                                          graphics() {} });
  let narrowText = '';
  for (const [name, bytes] of Object.entries(files)) narrow.addFile(name, bytes);
  narrow.start('/objects', 17);
  assert.match(narrowText, /\n\nA\.v10   a2\.v10\nb\.V10\n/);
});

test('no files: "File not found"', async () => {
  const { all } = await session({});
  assert.ok(all().includes(' Directory of /objects\n\nFile not found\n' + kPrompt), all());
});

test('a large file: listed at its whole size, read only as far as an object goes', async () => {
  const large = new Uint8Array(1 << 20);
  large.set(torus);
  let text = '';
  const engine = await loadEngine(wasm, { write: (bytes) => (text += decoder.decode(bytes)), show() {},
                                          graphics() {} });
  // The page hands over only the first bytes, with the whole size.
  assert.ok(engine.addFile('large.v10', large.subarray(0, engine.keptBytes), 5e9));
  assert.ok(engine.addFile('whole.v10', large));
  assert.equal(engine.addFile('x'.repeat(engine.keptBytes), torus), false, 'a name as long as the buffer');
  engine.start('/objects', 80);
  assert.match(text, /\n        2 file\(s\)     5001048576 bytes\n/);
  engine.input('large.v10\r');
  assert.ok(text.endsWith(`large.v10\n${kLoaded}${kStartPrompt}`), text);
});
