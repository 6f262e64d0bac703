// The page in Debian's headless Chromium, through playwright-core: serves
// the built page on a free loopback port and opens it in a fresh browser.
//
// CHROMIUM names the browser (default: chromium on PATH).
import { createRequire } from 'node:module';
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { pageFolder } from './paths.mjs';

const repository = new URL('../../', import.meta.url);
const webPackage = createRequire(new URL('web/package.json', repository));
const { chromium } = webPackage('playwright-core');
const { serve } = await import(new URL('web/serve.mjs', repository));

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(folder, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH (make deps installs it; CHROMIUM names another)');
}

// A closed network: nothing in the background that would knock on it.
export const kQuietFlags = [
  '--headless=new',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  '--no-first-run',
];

// `initScript` runs in the page before its own scripts; `device` adds to the
// browser context's options (a phone's hasTouch, isMobile, deviceScaleFactor).
export async function openPage({ initScript = null, viewport = { width: 1024, height: 768 }, device = {} } = {}) {
  const server = await serve(pageFolder, 0);
  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: kQuietFlags,
  });
  const page = await browser.newPage({ viewport, ...device });
  // Anything the page does takes well under a second; a failure says so soon.
  page.setDefaultTimeout(10000);
  if (initScript !== null) await page.addInitScript(initScript);
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('requestfailed', (request) => errors.push(`${request.url()}: ${request.failure()?.errorText}`));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.lumitrax?.stage() === 1);
  return {
    page,
    errors,
    async close() {
      await browser.close();
      await server.stop();
    },
  };
}

// Every line of the terminal, scrollback included, without trailing blanks,
// once the terminal has taken in all that was written to it.
export function terminalText(page) {
  return page.evaluate(async () => {
    const { terminal } = window.lumitrax;
    await new Promise((done) => terminal.write('', done));
    const buffer = terminal.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; ++i) lines.push(buffer.getLine(i).translateToString(true));
    return lines.join('\n').replace(/\n+$/, '\n');
  });
}

// The frame on the canvas and its number, read in one task so that no frame
// comes between. The pixels are read from a copy, so that the page's own
// canvas is never read back more than once.
export async function canvasFrame(page) {
  const { frame, pixels } = await page.evaluate(() => {
    const copy = document.createElement('canvas');
    copy.width = 320;
    copy.height = 240;
    const context = copy.getContext('2d', { willReadFrequently: true });
    context.drawImage(document.getElementById('screen'), 0, 0);
    const data = context.getImageData(0, 0, 320, 240).data;
    let text = '';
    for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
    return { frame: window.lumitrax.framesShown(), pixels: btoa(text) };
  });
  return { frame, rgba: Buffer.from(pixels, 'base64') };
}
