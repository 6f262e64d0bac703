// The page in headless Chromium: the dialogue of the native demo word for
// word, the native engine's frames on the canvas to the pixel, the pace,
// the closing lines, files of the user's own, and a clean console.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, terminalText } from './browser.mjs';
import { texts } from './demo_texts.mjs';
import { firstDifference, nativeFrame, nativeTranscript } from './native.mjs';
import { objectsFolder } from './paths.mjs';

const kTargetHz = 60000 / 1001;
const kStage = { name: 1, startKey: 2, spin: 3, closed: 4 };

// Frames shown per second between two readings `seconds` apart.
async function frameRate(page, seconds) {
  const reading = () => page.evaluate(() => [performance.now(), window.lumitrax.framesShown()]);
  const [t0, n0] = await reading();
  await page.waitForTimeout(seconds * 1000);
  const [t1, n1] = await reading();
  return ((n1 - n0) * 1000) / (t1 - t0);
}

// Never faster than 59.94 a second; a busy machine may miss a refresh now
// and then, but a pace of every second refresh is far outside.
function assertPace(rate) {
  assert.ok(rate > kTargetHz - 3 && rate < kTargetHz + 1.5, `${rate.toFixed(2)} frames a second`);
}

const waitForStage = (page, stage) => page.waitForFunction((s) => window.lumitrax.stage() === s, stage);

describe('the demo on the page', { timeout: 60000 }, () => {
  let session;
  before(async () => (session = await openPage()));
  after(async () => session?.close());

  test('the dialogue up to the start prompt is the native one', async () => {
    const { page } = session;
    await page.keyboard.type('torus.v10');
    await page.keyboard.press('Enter');
    await waitForStage(page, kStage.startKey);
    const native = nativeTranscript('torus.v10');
    const shown = await terminalText(page);
    const startPrompt = texts.kStartPrompt.trimStart().slice(0, -1);
    assert.equal(shown, native.slice(0, native.indexOf(startPrompt) + startPrompt.length));
  });

  test('a key starts the spin: the canvas holds the native frames of the torus exactly', async () => {
    const { page } = session;
    await page.keyboard.press('x');
    await waitForStage(page, kStage.spin);
    await page.waitForFunction(() => window.lumitrax.framesShown() >= 20);
    // The frame count and the pixels in one task: no frame comes between.
    const { frame, pixels, layout } = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const data = canvas.getContext('2d').getImageData(0, 0, 320, 240).data;
      let text = '';
      for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
      const box = canvas.getBoundingClientRect();
      const style = getComputedStyle(canvas);
      return {
        frame: window.lumitrax.framesShown(),
        pixels: btoa(text),
        layout: { width: box.width, height: box.height, left: box.left, top: box.top,
                  rendering: style.imageRendering, background: getComputedStyle(document.body).backgroundColor,
                  terminalShown: document.getElementById('text').offsetParent !== null },
      };
    });
    const expected = nativeFrame('torus.v10', frame);
    const actual = Buffer.from(pixels, 'base64');
    assert.equal(firstDifference(actual, expected.rgba), null, `frame ${frame}`);
    // The 6-bit components were widened as (c << 2) | (c >> 4).
    for (const value of expected.palette) assert.equal(value, ((value >> 2) << 2) | (value >> 6));

    // 1024 x 768: three times 320 x 240, centred, sharp, on black.
    assert.deepEqual(layout, { width: 960, height: 720, left: 32, top: 24, rendering: 'pixelated',
                               background: 'rgb(0, 0, 0)', terminalShown: false });
  });

  test('the frames advance at 59.94 a second', async () => {
    assertPace(await frameRate(session.page, 2));
  });

  test('a key ends the spin with the closing lines: the whole dialogue is the native one', async () => {
    const { page } = session;
    await page.keyboard.press('y');
    await waitForStage(page, kStage.closed);
    assert.equal(await terminalText(page), nativeTranscript('torus.v10'));
    const shown = await page.evaluate(() => document.body.classList.contains('graphics'));
    assert.equal(shown, false, 'the canvas is still shown');
  });

  test('nothing went to the console', () => assert.deepEqual(session.errors, []));
});

// A display that refreshes 240 times a second: requestAnimationFrame every
// 1000/240 ms.
const kFastDisplay = () => {
  window.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), 1000 / 240);
};

// The 32-byte triangle: three vertices, one polygon of corners 0, 1, 2.
const kTriangle = Buffer.from('03009cff9cff0000' + '64009cff0000' + '000064000000' + '0100' + '0300000001000200' + '0700',
                              'hex');

describe('files of the user\'s own, on a faster display', { timeout: 60000 }, () => {
  let session;
  before(async () => (session = await openPage({ initScript: kFastDisplay })));
  after(async () => session?.close());

  test('a chosen and a dropped file are both offered by name', async () => {
    const { page } = session;
    await page.setInputFiles('#file-button', { name: 'Chosen.v10', mimeType: 'application/octet-stream',
                                               buffer: readFileSync(join(objectsFolder, 'cube.v10')) });
    await page.waitForFunction(() => document.getElementById('file-status').textContent.includes('Chosen.v10'));
    const drop = await page.evaluateHandle((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'dropped.v10'));
      return transfer;
    }, [...kTriangle]);
    await page.dispatchEvent('body', 'drop', { dataTransfer: drop });
    await page.waitForFunction(() => document.getElementById('file-status').textContent.includes('dropped.v10'));

    // Keys that went astray come back to the terminal with a click on the
    // page; the chosen file opens as its one case-blind match.
    await page.evaluate(() => document.activeElement.blur());
    await page.mouse.click(5, 5);
    await page.keyboard.type('CHOSEN.V10');
    await page.keyboard.press('Enter');
    await waitForStage(page, kStage.startKey);
    assert.match(await terminalText(page), /: CHOSEN\.V10\n\n\nObject loaded\.\n/);
  });

  test('the cube spins at 59.94 frames a second, not at the display\'s 240', async () => {
    const { page } = session;
    await page.keyboard.press('Enter');
    await waitForStage(page, kStage.spin);
    assertPace(await frameRate(page, 1.5));
    const lit = await page.evaluate(() =>
      document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 240).data
        .some((value, i) => i % 4 !== 3 && value !== 0));
    assert.ok(lit, 'the canvas is black');
    await page.keyboard.press('Shift');
    assert.equal(await page.evaluate(() => window.lumitrax.stage()), kStage.spin, 'Shift alone ended the spin');
    await page.keyboard.press('Escape');
    await waitForStage(page, kStage.closed);
  });

  test('nothing went to the console', () => assert.deepEqual(session.errors, []));
});
