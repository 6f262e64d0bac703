// The demo's WebAssembly module, for the page and for Node alike: loads it,
// lends it the terminal and the canvas, and wraps its exported steps.
//
// Stages, as lumitrax_stage() reports them.
export const Stage = Object.freeze({ notStarted: 0, name: 1, startKey: 2, spin: 3, closed: 4 });

export const kWidth = 320;
export const kHeight = 240;

const encoder = new TextEncoder();

// Any of the system calls the C library links in but this program never
// makes reports "not supported"; writes (a failed assertion's message) go to
// the console.
function wasiStubs(module, getMemory) {
  const kNotSupported = 52;
  const stubs = {};
  for (const entry of WebAssembly.Module.imports(module)) {
    if (entry.module !== 'wasi_snapshot_preview1') continue;
    stubs[entry.name] = () => kNotSupported;
  }
  stubs.fd_write = (fd, iovs, count, written) => {
    const view = new DataView(getMemory().buffer);
    let text = '';
    let total = 0;
    for (let i = 0; i < count; ++i) {
      const base = view.getUint32(iovs + 8 * i, true);
      const size = view.getUint32(iovs + 8 * i + 4, true);
      text += new TextDecoder().decode(new Uint8Array(getMemory().buffer, base, size));
      total += size;
    }
    console.warn(`lumitrax (fd ${fd}): ${text}`);
    view.setUint32(written, total, true);
    return 0;
  };
  stubs.proc_exit = (status) => {
    throw new Error(`lumitrax exited with status ${status}`);
  };
  return stubs;
}

// `source`: the module's file, or the module compiled from it (each call
// makes a fresh instance, with all of the demo's state as at its start).
// `screen.write(Uint8Array)` receives the
// terminal's output, a copy the callee may keep; `screen.show(Uint8ClampedArray)`
// each frame's RGBA pixels, a view of the module's memory that is good only
// during the call (the canvas copies it anyway); `screen.graphics(bool)` the
// switches into and out of graphics.
export async function loadEngine(source, screen) {
  const module = source instanceof WebAssembly.Module ? source : await WebAssembly.compile(source);
  let memory = null;
  const view = (pointer, size) => new Uint8Array(memory.buffer, pointer, size);
  const instance = await WebAssembly.instantiate(module, {
    lumitrax: {
      write: (pointer, size) => screen.write(view(pointer, size).slice()),
      show: (pointer) => screen.show(new Uint8ClampedArray(memory.buffer, pointer, kWidth * kHeight * 4)),
      graphics: (on) => screen.graphics(on !== 0),
    },
    wasi_snapshot_preview1: wasiStubs(module, () => memory),
  });
  const calls = instance.exports;
  memory = calls.memory;
  calls._initialize();

  const capacity = calls.lumitrax_transfer_capacity();
  // Copies byte arrays one after the other into the transfer buffer.
  const transfer = (...parts) => {
    const size = parts.reduce((sum, part) => sum + part.length, 0);
    if (size > capacity) throw new RangeError(`${size} bytes do not fit the transfer buffer`);
    let at = calls.lumitrax_transfer_buffer();
    for (const part of parts) {
      view(at, part.length).set(part);
      at += part.length;
    }
  };

  return {
    Stage,
    // As many of a file's first bytes as are ever read: more need not be
    // handed to addFile.
    keptBytes: capacity,
    // Offers a file of `size` bytes (default: all of them are in `data`);
    // only as many of its first bytes as the largest object needs are kept.
    // False when the name alone fills the transfer buffer.
    addFile(name, data, size = data.length) {
      const nameBytes = encoder.encode(name);
      if (nameBytes.length >= capacity) return false;
      const kept = data.subarray(0, capacity - nameBytes.length);
      transfer(nameBytes, kept);
      return calls.lumitrax_add_file(nameBytes.length, kept.length, size) !== 0;
    },
    start(directory, columns) {
      const directoryBytes = encoder.encode(directory);
      transfer(directoryBytes);
      calls.lumitrax_start(directoryBytes.length, columns);
    },
    // Keys as the terminal sends them: a string, or bytes.
    input(keys) {
      const bytes = typeof keys === 'string' ? encoder.encode(keys) : keys;
      for (let at = 0; at < bytes.length; at += capacity) {
        transfer(bytes.subarray(at, at + capacity));
        calls.lumitrax_input(Math.min(capacity, bytes.length - at));
      }
    },
    frame: () => calls.lumitrax_frame(),
    stage: () => calls.lumitrax_stage(),
    framesShown: () => calls.lumitrax_frames_shown(),
    visiblePage: () => view(calls.lumitrax_visible_page(), kWidth * kHeight).slice(),
    palette: () => view(calls.lumitrax_palette(), 768).slice(),
  };
}
