// The page: the dialogue in a terminal, the picture on the canvas, the keys
// and taps, the object files and the pace of the frames. The demo itself,
// its texts and its order, is all in the WebAssembly module; each run of it
// is a fresh instance of the module, so that a second run starts exactly as
// the first did.
import { loadEngine, Stage, kWidth, kHeight } from './engine.mjs';
import { FramePacer } from './pacer.mjs';

// The module and the objects are asked for at once, side by side; the page
// sets itself up while they come.
async function fetchOk(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return response;
}
const objectsFolder = new URL('objects/', document.baseURI);
const compiled = WebAssembly.compileStreaming(fetchOk('lumitrax.wasm'));
const sampleObjects = fetchOk(new URL('objects.json', objectsFolder))
  .then((response) => response.json())
  .then((names) => Promise.all(names.map(async (name) =>
    ({ name, data: new Uint8Array(await (await fetchOk(new URL(name, objectsFolder))).arrayBuffer()) }))));
// Neither is left unhandled while the page is still being set up.
compiled.catch(() => {});
sampleObjects.catch(() => {});
// The terminal's script is the largest of the page's: it is waited for only
// once the fetches are on their way.
const { Terminal } = await import('./xterm.mjs');

const kColumns = 80;
const kRows = 25;
const kFontSize = 16;
// Keys that only change other keys do not end the spin.
const kModifierKeys = new Set([
  'Alt', 'AltGraph', 'CapsLock', 'Control', 'Fn', 'FnLock', 'Hyper', 'Meta', 'NumLock', 'OS',
  'ScrollLock', 'Shift', 'Super', 'Symbol', 'SymbolLock', 'Dead', 'Process', 'Unidentified',
]);

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const fileStatus = document.getElementById('file-status');
const againButton = document.getElementById('again');
const terminalElement = document.getElementById('terminal');

// The text screen of the original: 80 x 25, light grey on black.
const terminal = new Terminal({
  cols: kColumns,
  rows: kRows,
  convertEol: true,
  cursorBlink: true,
  scrollback: 1000,
  fontFamily: 'monospace',
  fontSize: kFontSize,
  theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
});
terminal.open(terminalElement);
terminal.focus();

// The 80 x 25 text at its full size where it fits, else in a smaller font
// that fits the window's width and height: a phone shows all of it.
function fitTerminal() {
  // Hidden during the spin, it has no size to measure: it is fitted again
  // when it comes back.
  if (document.body.classList.contains('graphics')) return;
  const padding = terminalElement.offsetWidth - terminalElement.clientWidth +
    parseFloat(getComputedStyle(terminalElement).paddingLeft) * 2;
  const spare = 8;
  const fits = () => terminalElement.offsetWidth + spare <= window.innerWidth &&
    terminalElement.offsetHeight + spare <= window.innerHeight;
  let size = kFontSize;
  terminal.options.fontSize = size;
  if (!fits()) {
    const text = terminalElement.offsetWidth - padding;
    const lines = terminalElement.offsetHeight - padding;
    size = Math.min(kFontSize, (kFontSize * (window.innerWidth - spare - padding)) / text,
                    (kFontSize * (window.innerHeight - spare - padding)) / lines);
    size = Math.max(4, Math.floor(size * 4) / 4);
    terminal.options.fontSize = size;
    // The cells round to whole pixels: a little smaller until it fits.
    while (!fits() && size > 4) terminal.options.fontSize = size -= 0.25;
  }
}
window.addEventListener('resize', fitTerminal);
fitTerminal();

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

// What cannot be had is said in the terminal, where the dialogue would have
// been.
function fail(error) {
  terminal.write(`The demo cannot start here: ${error.message}\n`);
  throw error;
}

// One run of the demo: a fresh instance of the module, the page's files
// offered to it, the dialogue started.
let engine = null;
// Files of the user's own, for this run and the next ones.
const userFiles = [];
let samples = [];

async function startRun() {
  // The terminal's text may end inside a character: the rest comes next.
  const decoder = new TextDecoder();
  const run = await loadEngine(await compiled, {
    write: (bytes) => terminal.write(decoder.decode(bytes, { stream: true })),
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
      fitTerminal();
      terminal.focus();
    },
  });
  for (const { name, data } of samples) run.addFile(name, data);
  for (const { name, data, size } of userFiles) run.addFile(name, data, size);
  engine = run;
  againButton.hidden = true;
  run.start(objectsFolder.pathname.replace(/\/$/, '') || '/', terminal.cols);
  performance.mark('lumitrax-prompt');
  terminal.focus();
  requestAnimationFrame(onRefresh);
}

const stage = () => engine?.stage() ?? Stage.notStarted;

window.lumitrax = {
  terminal,
  stage,
  framesShown: () => engine?.framesShown() ?? 0,
  runs: 0,
};

// The dialogue reads what the terminal sends; during the spin the terminal
// is hidden and any key on the page ends it.
terminal.onData((data) => {
  if (stage() === Stage.name || stage() === Stage.startKey) engine.input(data);
});
window.addEventListener(
  'keydown',
  (event) => {
    if (stage() !== Stage.spin) return;
    event.preventDefault();
    event.stopPropagation();
    if (kModifierKeys.has(event.key) || event.repeat) return;
    engine.input(event.key.length === 1 ? event.key : event.key === 'Enter' ? '\r' : '\x1b');
  },
  { capture: true },
);

// The word of the terminal's text under a point of the page, or null.
function wordAt(x, y) {
  const screen = terminalElement.querySelector('.xterm-screen');
  if (screen === null) return null;
  const box = screen.getBoundingClientRect();
  const column = Math.floor(((x - box.left) * terminal.cols) / box.width);
  const row = Math.floor(((y - box.top) * terminal.rows) / box.height);
  if (column < 0 || column >= terminal.cols || row < 0 || row >= terminal.rows) return null;
  const buffer = terminal.buffer.active;
  const line = buffer.getLine(buffer.viewportY + row)?.translateToString(true) ?? '';
  if (column >= line.length || line[column] === ' ') return null;
  const start = line.lastIndexOf(' ', column) + 1;
  const end = line.indexOf(' ', column);
  return line.slice(start, end < 0 ? line.length : end);
}

// Taps and clicks. At the name prompt a name of the listing types itself
// with Enter, as if typed; anywhere else on the text the terminal takes the
// keys (a phone shows its keyboard). A tap is the key the start prompt
// waits for, and a tap during the spin ends it as a key does.
document.addEventListener('click', (event) => {
  switch (stage()) {
    case Stage.spin:
      engine.input(' ');
      return;
    case Stage.startKey:
      if (event.target.closest('#terminal')) {
        engine.input(' ');
        return;
      }
      break;
    case Stage.name: {
      const word = event.target.closest('#terminal') ? wordAt(event.clientX, event.clientY) : null;
      const names = [...samples, ...userFiles].map((file) => file.name);
      if (word !== null && names.includes(word)) {
        // Ctrl-U first takes back whatever was typed before the tap.
        engine.input(`\x15${word}\r`);
        return;
      }
      break;
    }
    default:
      break;
  }
  if (!event.target.closest('label, button')) terminal.focus();
});

// One frame at most every refresh, 59.94 a second. When the run is over the
// page offers the next one.
const pacer = new FramePacer();
function onRefresh(now) {
  if (stage() === Stage.closed) {
    againButton.hidden = false;
    againButton.focus();
    return;
  }
  if (stage() !== Stage.spin) pacer.reset();
  else if (pacer.frameDue(now)) engine.frame();
  requestAnimationFrame(onRefresh);
}
againButton.addEventListener('click', (event) => {
  event.stopPropagation();
  if (stage() !== Stage.closed) return;
  againButton.hidden = true;
  window.lumitrax.runs += 1;
  startRun().catch(fail);
});

// Files of the user's own: kept under their names beside the sample
// objects, for the prompt to open. Only the first bytes of a large file
// are read. A file that is not an object is not taken, with the command
// that makes one of it.
const isObjectName = (name) => /\.v10$/i.test(name);
async function addUserFiles(files) {
  const added = [];
  const refused = [];
  const notObjects = [];
  // Before the first run has its module, a file is read whole.
  const keptBytes = engine?.keptBytes ?? Infinity;
  for (const file of files) {
    if (!isObjectName(file.name)) {
      notObjects.push(file.name);
      continue;
    }
    try {
      const data = new Uint8Array(await file.slice(0, keptBytes).arrayBuffer());
      if (engine !== null && !engine.addFile(file.name, data, file.size)) {
        refused.push(file.name);
        continue;
      }
      userFiles.push({ name: file.name, data, size: file.size });
      added.push(file.name);
    } catch {
      // A folder, or a file that went away.
      refused.push(file.name);
    }
  }
  const lines = [];
  if (added.length > 0) lines.push(`Added ${added.join(', ')}: type the name at the prompt.`);
  if (refused.length > 0) lines.push(`Cannot read ${refused.join(', ')}.`);
  for (const name of notObjects) {
    const object = `${name.replace(/\.[^./]*$/, '') || name}.v10`;
    lines.push(`${name} is not a .v10 object: \`v10 import ${name} -o ${object}\` makes one of a mesh.`);
  }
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
samples = await sampleObjects.catch(fail);
await startRun().catch(fail);
