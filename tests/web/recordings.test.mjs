// The recordings `v10 render` makes, played by Debian's Chromium as a page
// would embed them: MP4 and WebM in <video>, APNG in <img>. Each must load
// at its size and move on from its first frame.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { findChromium, kQuietFlags } from './browser.mjs';
import { nativeBuild, objectsFolder } from './paths.mjs';

const webPackage = createRequire(new URL('../../web/package.json', import.meta.url));
const { chromium } = webPackage('playwright-core');

const kClips = [
  { name: 'clip.mp4', type: 'video/mp4', tag: 'video', width: 640, height: 480 },
  { name: 'clip.webm', type: 'video/webm', tag: 'video', width: 320, height: 240 },
  { name: 'clip.apng', type: 'image/apng', tag: 'img', width: 320, height: 240 },
];

test('Chromium plays the MP4, WebM and APNG recordings', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'recordings-'));
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: kQuietFlags });
  try {
    for (const clip of kClips)
      execFileSync(join(nativeBuild, 'v10'), ['render', join(objectsFolder, 'knot.v10'), '--frames', '60', '-o', join(folder, clip.name)]);
    const page = await browser.newPage();
    page.setDefaultTimeout(10000);
    await page.route('http://clips.test/**', (route) => {
      const name = new URL(route.request().url()).pathname.slice(1);
      const clip = kClips.find((c) => c.name === name);
      if (clip) return route.fulfill({ path: join(folder, name), contentType: clip.type });
      return route.fulfill({ contentType: 'text/html', body: '<body style="background:#0f0"></body>' });
    });
    await page.goto('http://clips.test/');
    for (const clip of kClips) {
      const seen = await page.evaluate(async ({ name, tag }) => {
        const element = document.createElement(tag);
        element.src = name;
        document.body.append(element);
        if (tag === 'img') {
          await element.decode();
          const canvas = document.createElement('canvas');
          canvas.width = element.naturalWidth, canvas.height = element.naturalHeight;
          const context = canvas.getContext('2d');
          context.drawImage(element, 0, 0);
          const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
          const opaque = pixels.every((v, i) => i % 4 !== 3 || v === 255);
          return { width: element.naturalWidth, height: element.naturalHeight, opaque };
        }
        element.muted = true;
        element.loop = true;
        await new Promise((done, fail) => {
          element.oncanplay = done;
          element.onerror = () => fail(new Error(`${name}: media error ${element.error?.code}`));
        });
        await element.play();
        const start = element.currentTime;
        await new Promise((done) => setTimeout(done, 300));
        return { width: element.videoWidth, height: element.videoHeight, moved: element.currentTime > start, ready: element.readyState, opaque: true };
      }, clip);
      if (clip.tag === 'img') {
        // Two screenshots a quarter of a second apart: an animation shows two frames.
        const shown = page.locator('img');
        const first = await shown.screenshot();
        await page.waitForTimeout(250);
        seen.moved = !first.equals(await shown.screenshot());
        // The page is green, a colour no object is shaded in: any green
        // shown in the picture came through a transparent pixel.
        seen.opaque = await page.evaluate(async (png) => {
          const shot = new Image();
          shot.src = `data:image/png;base64,${png}`;
          await shot.decode();
          const canvas = document.createElement('canvas');
          canvas.width = shot.width, canvas.height = shot.height;
          const context = canvas.getContext('2d');
          context.drawImage(shot, 0, 0);
          const p = context.getImageData(0, 0, shot.width, shot.height).data;
          for (let i = 0; i < p.length; i += 4) if (p[i] < 40 && p[i + 1] > 200 && p[i + 2] < 40) return false;
          return true;
        }, first.toString('base64'));
        if (process.env.RECORDINGS_SHOT) await page.screenshot({ path: process.env.RECORDINGS_SHOT });
      }
      assert.equal(seen.width, clip.width, clip.name);
      assert.equal(seen.height, clip.height, clip.name);
      assert.ok(seen.moved, `${clip.name} stays on its first frame`);
      assert.ok(seen.opaque, `${clip.name} has transparent pixels`);
      if (clip.tag === 'video') assert.ok(seen.ready >= 2, `${clip.name} readyState ${seen.ready}`);
    }
  } finally {
    await browser.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
