// The page on a phone (390 x 844, touch) and on a desktop with a mouse: the
// whole dialogue fits and can be read, names of the listing are tapped or
// clicked, a tap or a click starts and ends the spin, and the demo runs a
// second time without a reload, its dialogue and frames exactly those of
// the first run and of the native programs. A file that is not an object
// gets the command that makes one.
//
// LUMITRAX_SCREENSHOTS names a folder for the screenshots taken on the way.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { canvasFrame, openPage, terminalText } from './browser.mjs';
import { texts } from './demo_texts.mjs';
import { firstDifference, nativeFrame, nativeTranscript } from './native.mjs';
import { nativeBuild } from './paths.mjs';

const kStage = { name: 1, startKey: 2, spin: 3, closed: 4 };
const kPhone = { width: 390, height: 844 };
const kMesh = '/usr/share/assimp/models/OBJ/box.obj';

const waitForStage = (page, stage) => page.waitForFunction((s) => window.lumitrax.stage() === s, stage);

async function screenshot(page, name) {
  const folder = process.env.LUMITRAX_SCREENSHOTS;
  if (folder) await page.screenshot({ path: join(folder, `${name}.png`) });
}

// The middle of `word` where the terminal shows it, in the page's
// coordinates.
function wordPosition(page, word) {
  return page.evaluate((wanted) => {
    const { terminal } = window.lumitrax;
    const buffer = terminal.buffer.active;
    const box = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
    for (let row = 0; row < terminal.rows; ++row) {
      const line = buffer.getLine(buffer.viewportY + row).translateToString(true);
      const column = [...line.matchAll(/\S+/g)].find((match) => match[0] === wanted)?.index;
      if (column !== undefined) {
        return { x: box.left + ((column + wanted.length / 2) * box.width) / terminal.cols,
                 y: box.top + ((row + 0.5) * box.height) / terminal.rows };
      }
    }
    return null;
  }, word);
}

// A point of the terminal where it shows no text: its last row.
function blankPosition(page) {
  return page.evaluate(() => {
    const box = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.bottom - 2 };
  });
}

// Spins until twenty frames are shown, then compares the canvas with the
// native renderer's frame of that number.
async function assertCanvasIsNative(page, object) {
  await page.waitForFunction(() => window.lumitrax.framesShown() >= 20);
  const { frame, rgba } = await canvasFrame(page);
  assert.equal(firstDifference(rgba, nativeFrame(object, frame).rgba), null, `frame ${frame}`);
  return frame;
}

const startPrompt = texts.kStartPrompt.trimStart().slice(0, -1);
const upToStartPrompt = (transcript) => transcript.slice(0, transcript.indexOf(startPrompt) + startPrompt.length);

describe('on a phone, by touch alone', { timeout: 60000 }, () => {
  let session;
  let firstPrompt;
  before(async () => {
    session = await openPage({ viewport: kPhone, device: { hasTouch: true, isMobile: true, deviceScaleFactor: 2 } });
    firstPrompt = await terminalText(session.page);
  });
  after(async () => session?.close());

  test('the whole 80 x 25 dialogue fits the width and can be read', async () => {
    const { page } = session;
    // The terminal paints its rows on the next animation frame: wait for the
    // listing's text to be on the page before measuring it.
    await page.waitForFunction(() => [...document.querySelectorAll('#terminal .xterm-rows span')]
      .some((span) => span.textContent.includes('file(s)')));
    await screenshot(page, 'phone-prompt');
    const layout = await page.evaluate(() => {
      const { terminal } = window.lumitrax;
      const screen = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
      let textRight = 0;
      for (const span of document.querySelectorAll('#terminal .xterm-rows span')) {
        if (span.textContent.trim() !== '') textRight = Math.max(textRight, span.getBoundingClientRect().right);
      }
      return { cols: terminal.cols, rows: terminal.rows, fontSize: terminal.options.fontSize,
               left: screen.left, right: screen.right, top: screen.top, bottom: screen.bottom, textRight,
               pageWidth: document.documentElement.scrollWidth };
    });
    assert.equal(layout.cols, 80);
    assert.equal(layout.rows, 25);
    assert.ok(layout.left >= 0 && layout.right <= kPhone.width, JSON.stringify(layout));
    assert.ok(layout.top >= 0 && layout.bottom <= kPhone.height, JSON.stringify(layout));
    // The listing's longest line ends inside the terminal, and nothing is
    // off the page's side.
    assert.ok(layout.textRight > kPhone.width / 2 && layout.textRight <= layout.right, JSON.stringify(layout));
    assert.ok(layout.pageWidth <= kPhone.width, `the page is ${layout.pageWidth} px wide`);
    // Small, on a phone's dense screen, but letters still.
    assert.ok(layout.fontSize >= 7, `font of ${layout.fontSize} px`);
  });

  test('a tap on the terminal gives it the keys, which brings up the on-screen keyboard', async () => {
    const { page } = session;
    await page.evaluate(() => document.activeElement.blur());
    const { x, y } = await blankPosition(page);
    await page.touchscreen.tap(x, y);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
    assert.equal(await page.evaluate(() => window.lumitrax.stage()), kStage.name);
  });

  test('a tapped name of the listing is typed as if by hand', async () => {
    const { page } = session;
    const { x, y } = await wordPosition(page, 'torus.v10');
    await page.touchscreen.tap(x, y);
    await waitForStage(page, kStage.startKey);
    assert.equal(await terminalText(page), upToStartPrompt(nativeTranscript('torus.v10')));
  });

  test('a tap starts the spin, with the native frames, and another tap ends it', async () => {
    const { page } = session;
    const { x, y } = await blankPosition(page);
    await page.touchscreen.tap(x, y);
    await waitForStage(page, kStage.spin);
    await assertCanvasIsNative(page, 'torus.v10');
    await screenshot(page, 'phone-spin');
    // Turned on its side and back while the terminal is hidden.
    await page.setViewportSize({ width: kPhone.height, height: kPhone.width });
    await page.setViewportSize(kPhone);
    await page.touchscreen.tap(kPhone.width / 2, kPhone.height / 2);
    await waitForStage(page, kStage.closed);
    assert.equal(await terminalText(page), nativeTranscript('torus.v10'));
    const right = await page.evaluate(() => document.querySelector('#terminal .xterm-screen').getBoundingClientRect().right);
    assert.ok(right <= kPhone.width, `the terminal reaches ${right} px`);
  });

  test('a tap runs the demo again: the same dialogue, the native frames from the first', async () => {
    const { page } = session;
    const again = page.locator('#again');
    await again.waitFor({ state: 'visible' });
    await screenshot(page, 'phone-closed');
    const box = await again.boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= kPhone.width, JSON.stringify(box));
    await again.tap();
    await waitForStage(page, kStage.name);
    assert.equal(await terminalText(page), firstPrompt);
    assert.equal(await again.isVisible(), false);

    const { x, y } = await wordPosition(page, 'cube.v10');
    await page.touchscreen.tap(x, y);
    await waitForStage(page, kStage.startKey);
    await page.touchscreen.tap(kPhone.width / 2, kPhone.height / 2);
    await waitForStage(page, kStage.spin);
    // The frames count from the first again, and the erase boxes, the
    // angles and the light start as at a first run: the frame is native.
    const frame = await assertCanvasIsNative(page, 'cube.v10');
    assert.ok(frame < 200, `frame ${frame}`);
    await page.touchscreen.tap(10, 10);
    await waitForStage(page, kStage.closed);
    assert.equal(await terminalText(page), nativeTranscript('cube.v10'));
  });

  test('nothing went to the console', () => assert.deepEqual(session.errors, []));
});

describe('on a desktop, with the mouse and the keys', { timeout: 60000 }, () => {
  let session;
  let firstPrompt;
  before(async () => {
    session = await openPage();
    firstPrompt = await terminalText(session.page);
  });
  after(async () => session?.close());

  test('a clicked name opens, a key starts the spin and a click ends it', async () => {
    const { page } = session;
    await screenshot(page, 'desktop-prompt');
    const { x, y } = await wordPosition(page, 'sphere.v10');
    await page.mouse.click(x, y);
    await waitForStage(page, kStage.startKey);
    await page.keyboard.press('Enter');
    await waitForStage(page, kStage.spin);
    await assertCanvasIsNative(page, 'sphere.v10');
    await page.mouse.click(500, 300);
    await waitForStage(page, kStage.closed);
    assert.equal(await terminalText(page), nativeTranscript('sphere.v10'));
  });

  test('Enter runs the demo again, as exactly as the first time', async () => {
    const { page } = session;
    await page.locator('#again').waitFor({ state: 'visible' });
    await screenshot(page, 'desktop-closed');
    await page.keyboard.press('Enter');
    await waitForStage(page, kStage.name);
    assert.equal(await terminalText(page), firstPrompt);
    // Typed this time, into a terminal that has the keys again.
    await page.keyboard.type('sphere.v10');
    await page.keyboard.press('Enter');
    await waitForStage(page, kStage.startKey);
    await page.keyboard.press('x');
    await waitForStage(page, kStage.spin);
    await assertCanvasIsNative(page, 'sphere.v10');
    await page.keyboard.press('y');
    await waitForStage(page, kStage.closed);
    assert.equal(await terminalText(page), nativeTranscript('sphere.v10'));
  });

  test('a dropped mesh is not taken; the message gives the command that makes an object of it', async () => {
    const { page } = session;
    const drop = await page.evaluateHandle((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'box.obj'));
      return transfer;
    }, [...readFileSync(kMesh)]);
    await page.dispatchEvent('body', 'drop', { dataTransfer: drop });
    await page.waitForFunction(() => document.getElementById('file-status').textContent !== '');
    const status = await page.textContent('#file-status');
    const command = status.match(/`(v10 import box\.obj -o box\.v10)`/);
    assert.ok(command, status);

    // The command it gives makes an object of the mesh.
    const folder = mkdtempSync(join(tmpdir(), 'lumitrax-import-'));
    try {
      const [, , mesh, , out] = command[1].split(' ');
      assert.equal(mesh, basename(kMesh));
      execFileSync(join(nativeBuild, 'v10'), ['import', kMesh, '-o', join(folder, out)], { stdio: 'pipe' });
      assert.ok(existsSync(join(folder, out)));
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('nothing went to the console', () => assert.deepEqual(session.errors, []));
});
