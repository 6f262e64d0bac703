// The page: the dialogue in a terminal, the picture on the canvas, the keys,
// the object files and the pace of the frames. The demo itself, its texts
// and its order, is all in the WebAssembly module.
import { Terminal } from './xterm.mjs';
import { loadEngine, Stage, kWidth, kHeight } from './engine.mjs';
import { FramePacer } from './pacer.mjs';

const kColumns = 80;
const kRows = 25;
// Keys that only change other keys do not end the spin.
const kModifierKeys = new Set([
  'Alt', 'AltGraph', 'CapsLock', 'Control', 'Fn', 'FnLock', 'Hyper', 'Meta', 'NumLock', 'OS',
  'ScrollLock', 'Shift', 'Super', 'Symbol', 'SymbolLock', 'Dead', 'Process', 'Unidentified',
]);

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const fileStatus = document.getElementById('file-status');

// The text screen of the original: 80 x 25, light grey on black.
const terminal = new Terminal({
  cols: kColumns,
  rows: kRows,
  convertEol: true,
  cursorBlink: true,
  scrollback: 1000,
  fontFamily: 'monospace',
  fontSize: 16,
  theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
});
terminal.open(document.getElementById('terminal'));
terminal.focus();
// A click anywhere on the page but its file button gives the keys back to
// the terminal.
document.getElementById('text').addEventListener('click', (event) => {
  if (!event.target.closest('label')) terminal.focus();
});

// 320 x 240 times the largest whole factor that fits the window, counted in
// device pixels so that each of the demo's pixels is a square of them.
function fitCanvas() {
  const scale = window.devicePixelRatio || 1;
  const factor = Math.max(
    1,
    Math.floor(Math.min((window.innerWidth * scale) / kWidth, (window.innerHeight * scale) / kHeight)),
  );
  canvas.style.width = `${(kWidth * factor) / scale}px`;
  canvas.style.height = `${(kHeight * factor) / scale}px`;
}
window.addEventListener('resize', fitCanvas);
fitCanvas();

function clearCanvas() {
  context.fillStyle = '#000';
  context.fillRect(0, 0, kWidth, kHeight);
}
clearCanvas();

// The module and the objects come from the page's own folder; what cannot
// be had is said in the terminal, where the dialogue would have been.
async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}
function fail(error) {
  terminal.write(`The demo cannot start here: ${error.message}\n`);
  throw error;
}

// The terminal's text may end inside a character: the rest comes next.
const terminalDecoder = new TextDecoder();
const engine = await loadEngine(
  await fetchBytes('lumitrax.wasm').catch(fail),
  {
    write: (bytes) => terminal.write(terminalDecoder.decode(bytes, { stream: true })),
    show: (rgba) => context.putImageData(new ImageData(rgba, kWidth, kHeight), 0, 0),
    // Graphics mode shows the canvas alone; text mode clears it and brings
    // the terminal back.
    graphics: (on) => {
      document.body.classList.toggle('graphics', on);
      if (on) {
        fitCanvas();
        return;
      }
      clearCanvas();
      terminal.focus();
    },
  },
).catch(fail);

window.lumitrax = {
  terminal,
  stage: () => engine.stage(),
  framesShown: () => engine.framesShown(),
};

// The dialogue reads what the terminal sends; during the spin the terminal
// is hidden and any key on the page ends it.
terminal.onData((data) => {
  const stage = engine.stage();
  if (stage === Stage.name || stage === Stage.startKey) engine.input(data);
});
window.addEventListener(
  'keydown',
  (event) => {
    if (engine.stage() !== Stage.spin) return;
    event.preventDefault();
    event.stopPropagation();
    if (kModifierKeys.has(event.key) || event.repeat) return;
    engine.input(event.key.length === 1 ? event.key : event.key === 'Enter' ? '\r' : '\x1b');
  },
  { capture: true },
);

// One frame at most every refresh, 59.94 a second.
const pacer = new FramePacer();
function onRefresh(now) {
  if (engine.stage() === Stage.closed) {
    fileStatus.textContent = 'Reload the page to run the demo again.';
    return;
  }
  if (engine.stage() !== Stage.spin) pacer.reset();
  else if (pacer.frameDue(now)) engine.frame();
  requestAnimationFrame(onRefresh);
}
requestAnimationFrame(onRefresh);

// Files of the user's own: kept under their names beside the sample
// objects, for the prompt to open. Only the first bytes of a large file
// are read.
async function addUserFiles(files) {
  const added = [];
  const refused = [];
  for (const file of files) {
    try {
      const start = new Uint8Array(await file.slice(0, engine.keptBytes).arrayBuffer());
      (engine.addFile(file.name, start, file.size) ? added : refused).push(file.name);
    } catch {
      // A folder, or a file that went away.
      refused.push(file.name);
    }
  }
  const lines = [];
  if (added.length > 0) lines.push(`Added ${added.join(', ')}: type the name at the prompt.`);
  if (refused.length > 0) lines.push(`Cannot read ${refused.join(', ')}.`);
  if (lines.length > 0) fileStatus.textContent = lines.join(' ');
}
document.getElementById('file-button').addEventListener('change', async (event) => {
  await addUserFiles(event.target.files);
  event.target.value = '';
  terminal.focus();
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  await addUserFiles(event.dataTransfer.files);
  terminal.focus();
});

// The sample objects play the part of the current directory.
const objects = new URL('objects/', document.baseURI);
const names = JSON.parse(new TextDecoder().decode(await fetchBytes(new URL('objects.json', objects)).catch(fail)));
for (const name of names) engine.addFile(name, await fetchBytes(new URL(name, objects)).catch(fail));
engine.start(objects.pathname.replace(/\/$/, '') || '/', terminal.cols);
