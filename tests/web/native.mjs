// What the native programs show, for the page to be compared with: the
// demo's dialogue and the renderer's frames.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { texts } from './demo_texts.mjs';
import { nativeBuild, objectsFolder } from './paths.mjs';

// The native demo's whole dialogue for `typed` on standard input, as the
// page shows it: the page's folder of objects is /objects, and the terminal
// echoes the typed line.
export function nativeTranscript(name) {
  const output = execFileSync(join(nativeBuild, 'lumitrax'), {
    cwd: objectsFolder,
    input: `${name}\nab`,
    encoding: 'utf8',
    timeout: 10000,
  });
  const prompt = texts.kNamePrompt.trimStart();
  assert.ok(output.includes(prompt), output);
  return output
    .replace(` Directory of ${objectsFolder}\n`, ' Directory of /objects\n')
    .replace(prompt, `${prompt}${name}\n`)
    .replace(/ +$/gm, '');
}

// The page shown after frame `frame` of the object, by the native renderer,
// as RGBA: palette indices from a raw page, the 8-bit palette from a PNG's
// PLTE chunk.
export function nativeFrame(object, frame) {
  const folder = mkdtempSync(join(tmpdir(), 'lumitrax-web-'));
  try {
    const render = (out) =>
      execFileSync(join(nativeBuild, 'v10'), ['render', join(objectsFolder, object),
        '--start', String(frame), '--frames', '1', '-o', join(folder, out)]);
    render('frame.raw');
    render('frame.png');
    const page = readFileSync(join(folder, 'frame.raw'));
    const palette = pngPalette(readFileSync(join(folder, 'frame.png')));
    const rgba = Buffer.alloc(page.length * 4);
    for (let i = 0; i < page.length; ++i) {
      palette.copy(rgba, 4 * i, 3 * page[i], 3 * page[i] + 3);
      rgba[4 * i + 3] = 255;
    }
    return { rgba, palette };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function pngPalette(png) {
  for (let at = 8; at + 8 <= png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'PLTE') return png.subarray(at + 8, at + 8 + length);
    at += 12 + length;
  }
  throw new Error('the PNG has no palette');
}

export function firstDifference(actual, expected) {
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] !== expected[i]) {
      const pixel = Math.floor(i / 4);
      return `pixel ${pixel % 320}, ${Math.floor(pixel / 320)}: ${[...actual.subarray(4 * pixel, 4 * pixel + 4)]}` +
        ` instead of ${[...expected.subarray(4 * pixel, 4 * pixel + 4)]}`;
    }
  }
  return null;
}
