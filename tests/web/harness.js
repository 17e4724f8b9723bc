// What the browser tests share: a static server for build-web/site on
// 127.0.0.1, Debian's chromium driven by playwright-core, and ways to read
// the page's canvas, its state and its stored objects, and the native
// editor's model of them.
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

// Pages of the site's origin made for the tests: one with no program on it,
// and one holding the editor in a sandboxed frame, where storage is refused.
const emptypath = '/test-empty-page';
export const sandboxedpath = '/test-sandboxed-frame';
const testpages = {
  [emptypath]: '<!doctype html><title>empty</title><link rel="icon" href="data:,">',
  [sandboxedpath]: '<!doctype html><title>framed</title><link rel="icon" href="data:,">' +
                   '<iframe sandbox="allow-scripts" src="/" width="1000" height="700"></iframe>',
};

// Sends body in pieces of 4 KB, 50 ms apart, as a slow link would.
async function sendslowly(response, body) {
  for (let at = 0; at < body.length; at += 4096) {
    response.write(body.subarray(at, at + 4096));
    await new Promise((done) => setTimeout(done, 50));
  }
  response.end();
}

// Serves sitedir on 127.0.0.1 at a free port, at its root and as a copy in
// any one folder below it (/copy/), and the test pages; files named in
// missing answer 404, those in slow come slowly. headers are sent with every
// file of the site; root serves another copy of it; served(bytes) hears of
// each file's body sent. Resolves to {url, close}.
export function startserver({missing = [], slow = [], headers = {}, root = sitedir,
                             served = () => {}} = {}) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    if (testpages[path]) {
      response.writeHead(200, {'Content-Type': 'text/html'}).end(testpages[path]);
      return;
    }
    const inside = path.replace(/^\/[^/]+\//, '/');
    const name = inside === '/' ? 'index.html' : inside.slice(1);
    if (name.includes('/') || name.startsWith('.') || missing.includes(name)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = readFileSync(join(root, name));
      response.writeHead(200, {
        'Content-Type': mimetypes[extname(name)] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
        // The sandboxed frame's origin is opaque: its fetch of the wasm is cross-origin.
        'Access-Control-Allow-Origin': '*',
        ...headers,
      });
      served(body.length);
      if (slow.includes(name))
        sendslowly(response, body);
      else
        response.end(body);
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

// The editor has handled every key sent and waits for the next one, as the
// page's own state tells.
export async function waitforkeywait(page) {
  await page.waitForFunction(() => window.spriteditpage?.waitingforkey === true, null,
                             {timeout: 5000});
}

// Every save the page has seen is stored, or has failed (at once on a page
// with no editor).
export async function waitforstored(page) {
  await page.waitForFunction(() => window.spriteditpage?.storing !== true, null,
                             {timeout: 8000});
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

// The page's database for the page at path: one record, 'OBJECTS.DAT' ->
// {version, bytes}, in the object store 'objects'.
export function databasename(path = '/') {
  return `spritedit ${path}`;
}

// Runs one request on the page's database from the page: 'get' the stored
// objects and their version (null when there are none), 'clear' them, or
// 'put' bytes over them as the next version.
function storagerequest(page, request, bytes = [], path = '/') {
  return page.evaluate(([request, name, values]) => new Promise((done, fail) => {
    const opening = indexedDB.open(name, 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore('objects');
    opening.onerror = () => fail(opening.error);
    opening.onsuccess = () => {
      const db = opening.result;
      const transaction = db.transaction('objects', request === 'get' ? 'readonly' : 'readwrite');
      const store = transaction.objectStore('objects');
      let found = null;
      store.get('OBJECTS.DAT').onsuccess = (event) => {
        const record = event.target.result;
        found = record ? {version: record.version, bytes: Array.from(new Uint8Array(record.bytes))}
                       : null;
        if (request === 'clear')
          store.delete('OBJECTS.DAT');
        else if (request === 'put')
          store.put({version: (record?.version ?? 0) + 1, bytes: Uint8Array.from(values).buffer},
                    'OBJECTS.DAT');
      };
      transaction.oncomplete = () => {
        db.close();
        done(found);
      };
      transaction.onabort = () => fail(transaction.error);
    };
  }), [request, databasename(path), Array.from(bytes)]);
}

// The objects the page stored for path, once it stored all it saw, or null
// when it stored none.
export async function storedobjects(page, path = '/') {
  await waitforstored(page);
  const found = await storagerequest(page, 'get', [], path);
  return found && Uint8Array.from(found.bytes);
}

// The version the objects stored for path have: the count of their saves.
export async function storedversion(page, path = '/') {
  return (await storagerequest(page, 'get', [], path))?.version ?? 0;
}

// Opens the site with empty storage, as if the page had never saved. The
// storage is emptied from the empty page, since a running program may store
// again.
export async function openfresh(page, url) {
  await page.goto(new URL(emptypath, url).href);
  await storagerequest(page, 'clear');
  await openeditor(page, url);
}

// Stores bytes as the page's objects, as another tab's save would.
export async function storeobjects(page, bytes, path = '/') {
  await storagerequest(page, 'put', bytes, path);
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
