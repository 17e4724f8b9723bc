// What the browser tests share: a static server for build-web/site on
// 127.0.0.1, Debian's chromium driven by playwright-core, and ways to read
// the page's canvas and stored objects and the native editor's model of them.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {extname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

export const screenwidth = 640, screenheight = 350;
export const objectfilesize = 2144, blocksize = 134;

// Where the site and the native helpers are: set by tests/run_all.sh.
const source = fileURLToPath(new URL('../..', import.meta.url));
export const sitedir = resolve(process.env.SPRITEDIT_SITE ?? join(source, 'build-web/site'));
export const nativedir = resolve(process.env.SPRITEDIT_NATIVE ?? join(source, 'build'));
export const chromiumpath = process.env.SPRITEDIT_CHROMIUM ?? '/usr/bin/chromium';

const mimetypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A page of the site's origin with no program on it.
const emptypath = '/test-empty-page';

// Serves sitedir on 127.0.0.1 at a free port, and the empty page; resolves to
// {url, close}. headers are sent with every file of the site; root serves
// another copy of it; served(bytes) hears of each file's body sent.
export function startserver(headers = {}, root = sitedir, served = () => {}) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    if (path === emptypath) {
      response.writeHead(200, {'Content-Type': 'text/html'})
          .end('<!doctype html><title>empty</title><link rel="icon" href="data:,">');
      return;
    }
    const name = path === '/' ? 'index.html' : path.slice(1);
    if (name.includes('/') || name.startsWith('.')) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = readFileSync(join(root, name));
      response.writeHead(200, {
        'Content-Type': mimetypes[extname(name)] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
        ...headers,
      });
      response.end(body);
      served(body.length);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      done({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((closed) => server.close(closed)),
      });
    });
  });
}

const launchoptions = {
  executablePath: chromiumpath,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-features=Translate'],
};

export const viewport = {width: 1400, height: 900}; // room for the canvas at 2x

export function launch() {
  return chromium.launch(launchoptions);
}

// A browser whose profile (and so its IndexedDB) lives in profiledir.
export function launchprofile(profiledir) {
  return chromium.launchPersistentContext(profiledir, {...launchoptions, viewport,
                                                       acceptDownloads: true});
}

export function temporarydir() {
  const dir = mkdtempSync(join(tmpdir(), 'spritedit-web-'));
  return {dir, remove: () => rmSync(dir, {recursive: true, force: true})};
}

// Page errors and console errors fail the test that collects them.
export function collecterrors(page) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error')
      errors.push(`console error: ${message.text()}`);
  });
  return errors;
}

// Opens the site and waits until the editor waits for its first key.
export async function openeditor(page, url) {
  await page.goto(url);
  await waitforkeywait(page);
}

// The editor has handled every key sent and waits for the next one.
export async function waitforkeywait(page) {
  await page.waitForFunction(() => typeof Module === 'object' && Module.wakeforkey != null,
                             null, {timeout: 5000});
}

export async function press(page, keys) {
  for (const key of keys)
    await page.keyboard.press(key);
  await waitforkeywait(page);
}

export async function message(page) {
  return page.locator('#message').textContent();
}

// Escape, then the page's word that the objects are saved.
export async function escapeandsave(page) {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('again').hidden, null,
                             {timeout: 5000});
}

// The canvas's 640 x 350 pixels as RGBA bytes.
export async function canvaspixels(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000)
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

// Runs one request on the program's IndexedDB store in the page: 'get' a
// file's bytes (null when there is none), 'clear' it all, or 'put' bytes as a
// file the way the program's storage does. With no store yet, nothing is
// there: get gives null and clear has nothing to do.
function storagerequest(page, request, name = '', bytes = []) {
  return page.evaluate(([request, key, values]) => new Promise((done, fail) => {
    const opening = indexedDB.open('/objects');
    opening.onerror = () => fail(opening.error);
    opening.onsuccess = () => {
      const db = opening.result;
      if (request !== 'put' && !db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        done(null);
        return;
      }
      const store = db.transaction('FILE_DATA', request === 'get' ? 'readonly' : 'readwrite')
                        .objectStore('FILE_DATA');
      const asking = request === 'get'     ? store.get(key)
                     : request === 'clear' ? store.clear()
                                           : store.put({timestamp: new Date(), mode: 0o100644,
                                                        contents: Int8Array.from(values)},
                                                       key);
      asking.onsuccess = () => {
        db.close();
        const contents = request === 'get' ? asking.result?.contents : null;
        done(contents ? Array.from(new Uint8Array(contents.buffer, contents.byteOffset,
                                                  contents.length))
                      : null);
      };
      asking.onerror = () => fail(asking.error);
    };
  }), [request, `/objects/${name}`, Array.from(bytes)]);
}

// A file of the program's storage as IndexedDB holds it, or null when it
// holds none.
export async function storedfile(page, name) {
  const values = await storagerequest(page, 'get', name);
  return values && Uint8Array.from(values);
}

export function storedobjects(page) {
  return storedfile(page, 'OBJECTS.DAT');
}

// The editor's recovery copy of unsaved edits: the sixteen blocks, then a line.
export const recoveryname = '.OBJECTS.DAT.recovery';

// Opens the site with empty storage, as if the page had never saved. The
// storage is emptied from the empty page, since a running program may write
// it back.
export async function openfresh(page, url) {
  await page.goto(new URL(emptypath, url).href);
  await forgetobjects(page);
  await openeditor(page, url);
}

async function forgetobjects(page) {
  await storagerequest(page, 'clear');
}

// Stores bytes as OBJECTS.DAT the way the program's storage does, for a
// page whose program has run once in this profile.
export async function storeobjects(page, bytes) {
  await storagerequest(page, 'put', 'OBJECTS.DAT', bytes);
}

// The native editor (through the scripted window) after the console codes:
// the screen it shows as RGBA, and the OBJECTS.DAT its Escape saves.
// objects, when given, is the OBJECTS.DAT it starts with.
export function nativeeditor(codes, objects = null) {
  const work = temporarydir();
  try {
    if (objects)
      writeFileSync(join(work.dir, 'OBJECTS.DAT'), objects);
    const screen = execFileSync(join(nativedir, 'tests/screendump'),
                                [work.dir, ...codes.map((code) => String(code))],
                                {maxBuffer: 2 * screenwidth * screenheight * 4});
    return {screen: new Uint8Array(screen), saved: readFileSync(join(work.dir, 'OBJECTS.DAT'))};
  } finally {
    work.remove();
  }
}

// Where two PNGs differ as the browser decodes them with no colour
// conversion, or ''; fully transparent pixels agree whatever their colour.
export function pngdifference(page, actual, expected) {
  return page.evaluate(async ([actual, expected]) => {
    async function decode(base64) {
      const bytes = Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
      const image = await createImageBitmap(new Blob([bytes], {type: 'image/png'}),
                                            {premultiplyAlpha: 'none',
                                             colorSpaceConversion: 'none'});
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return {width: image.width, height: image.height,
              pixels: context.getImageData(0, 0, image.width, image.height).data};
    }
    const [shown, model] = [await decode(actual), await decode(expected)];
    if (shown.width !== model.width || shown.height !== model.height)
      return `${shown.width} x ${shown.height}, expected ${model.width} x ${model.height}`;
    for (let i = 0; i < shown.pixels.length; i += 4) {
      const [a, b] = [shown.pixels.slice(i, i + 4), model.pixels.slice(i, i + 4)];
      if (!(a[3] === 0 && b[3] === 0) && a.some((value, channel) => value !== b[channel]))
        return `pixel (${(i / 4) % shown.width}, ${Math.floor(i / 4 / shown.width)}) is ${a}, ` +
               `expected ${b}`;
    }
    return '';
  }, [Buffer.from(actual).toString('base64'), Buffer.from(expected).toString('base64')]);
}

// The first pixel where two RGBA screens differ, or '' when they agree.
export function firstpixeldifference(actual, expected, width = screenwidth) {
  if (actual.length !== expected.length)
    return `${actual.length / 4} pixels, expected ${expected.length / 4}`;
  for (let i = 0; i < actual.length; i += 4) {
    if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] ||
        actual[i + 2] !== expected[i + 2] || actual[i + 3] !== expected[i + 3]) {
      const pixel = i / 4;
      const colour = (bytes) => Array.from(bytes.slice(i, i + 4)).join(',');
      return `pixel (${pixel % width}, ${Math.floor(pixel / width)}) is ${colour(actual)}, ` +
             `expected ${colour(expected)}`;
    }
  }
  return '';
}

// The first byte where two files differ, or '' when they agree.
export function firstbytedifference(actual, expected) {
  if (actual.length !== expected.length)
    return `${actual.length} bytes, expected ${expected.length}`;
  for (let i = 0; i < actual.length; i++)
    if (actual[i] !== expected[i])
      return `byte ${i} (block ${Math.floor(i / blocksize)}) is ${actual[i]}, ` +
             `expected ${expected[i]}`;
  return '';
}

// An OBJECTS.DAT of blank 16 x 16 objects with the given pixels painted,
// each [object, x, y, colour], in the image block layout: per pixel row,
// plane 3 first, bit 7 of a row's first byte its pixel 0.
export function objectfile(pixels = []) {
  const file = new Uint8Array(objectfilesize);
  for (let objnum = 0; objnum < 16; objnum++) {
    file[objnum * blocksize] = 15;
    file[objnum * blocksize + 2] = 15;
  }
  for (const [objnum, x, y, colour] of pixels)
    for (let plane = 0; plane < 4; plane++) {
      const at = objnum * blocksize + 4 + y * 8 + (3 - plane) * 2 + (x >> 3);
      const bit = 0x80 >> (x & 7);
      file[at] = colour & (1 << plane) ? file[at] | bit : file[at] & ~bit;
    }
  return file;
}

// Every pixel of object objnum in colour.
export function filledobject(objnum, colour) {
  const pixels = [];
  for (let y = 0; y < 16; y++)
    for (let x = 0; x < 16; x++)
      pixels.push([objnum, x, y, colour]);
  return pixels;
}
