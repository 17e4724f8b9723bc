// Files in and out of the page: the download is byte for byte the desktop
// editor's save, the PNG sheet imports back through spritetool unchanged,
// and an upload is checked as the desktop checks OBJECTS.DAT: a good one
// replaces the stored objects and is shown, a bad one changes nothing.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import * as h from './harness.js';

const down = [0, 0x50], right = [0, 0x4D], pagedown = [0, 0x51];

const edit = {keys: ['PageDown', 'PageDown', 'KeyB', 'Space', 'ArrowRight', 'ArrowDown', '4',
                     'Space', ...Array(8).fill('PageDown'), 'KeyD', 'Delete'],
              codes: [...pagedown, ...pagedown, 0x62, 0x20, ...right, ...down, 0x34, 0x20,
                      ...Array(8).fill(pagedown).flat(), 0x64, 0, 0x53]};

// Sixteen objects with every colour somewhere, and pixels that tell x, y and
// the object apart.
function patternfile() {
  const pixels = [];
  for (let objnum = 0; objnum < 16; objnum++)
    for (let y = 0; y < 16; y++)
      for (let x = 0; x < 16; x++)
        pixels.push([objnum, x, y, (objnum * 7 + x * 3 + y * 5 + x * y) % 16]);
  return h.objectfile(pixels);
}

function withword(file, objnum, offset, value) {
  const changed = Uint8Array.from(file);
  changed[objnum * h.blocksize + offset] = value & 0xFF;
  changed[objnum * h.blocksize + offset + 1] = value >> 8;
  return changed;
}

// Each kind of file the desktop refuses, with its words for it.
const badfiles = [
  {name: 'short.dat', bytes: patternfile().slice(0, 2143),
   why: '2143 bytes, expected 2144 (16 blocks of 134)'},
  {name: 'long.dat', bytes: Uint8Array.from([...patternfile(), 0]),
   why: '2145 bytes, expected 2144 (16 blocks of 134)'},
  {name: 'empty.dat', bytes: new Uint8Array(0), why: '0 bytes, expected 2144 (16 blocks of 134)'},
  {name: 'sheet.png', bytes: new Uint8Array(5000).fill(0x89),
   why: '5000 bytes, expected 2144 (16 blocks of 134)'},
  {name: 'wide.dat', bytes: withword(patternfile(), 0, 0, 16),
   why: 'block 0 has width word 16, at most 15'},
  {name: 'tall.dat', bytes: withword(patternfile(), 15, 2, 0x100),
   why: 'block 15 has height word 256, at most 15'},
];

describe('files', () => {
  let server, browser, page, errors;
  before(async () => {
    server = await h.startserver();
    browser = await h.launch();
    page = await (await browser.newContext({viewport: h.viewport, acceptDownloads: true}))
               .newPage();
    errors = h.collecterrors(page);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function freshpage() {
    await h.openfresh(page, server.url);
  }

  async function downloaded(button) {
    const [file] = await Promise.all([page.waitForEvent('download', {timeout: 5000}),
                                      page.click(button)]);
    return {name: file.suggestedFilename(), bytes: readFileSync(await file.path())};
  }

  async function upload(name, bytes) {
    await page.setInputFiles('#upload', {name, mimeType: 'application/octet-stream',
                                         buffer: Buffer.from(bytes)});
  }

  // After a good upload: the editor has started again on the new file.
  async function waitforrestart(name) {
    await page.waitForFunction((name) =>
        document.getElementById('message').textContent === `Loaded ${name}.` &&
        window.spriteditpage.waitingforkey, name, {timeout: 5000});
  }

  test('download while editing is what Escape would save, and editing goes on', {timeout: 30000}, async () => {
    await freshpage();
    await h.press(page, edit.keys);
    const file = await downloaded('#download');
    assert.equal(file.name, 'OBJECTS.DAT');
    assert.equal(h.firstbytedifference(file.bytes, h.nativeeditor(edit.codes).saved), '');
    // The editor went on where it was: same object and cursor. The object is
    // filled with the colour, so a new colour makes the Escape save differ.
    await h.press(page, ['ArrowRight', '5', 'Space']);
    await h.escapeandsave(page);
    assert.equal(await h.message(page), 'Your objects are saved. Edit again to go on.');
    assert.equal(h.firstbytedifference(await h.storedobjects(page),
                                       h.nativeeditor([...edit.codes, ...right, 0x35, 0x20]).saved),
                 '');
    assert.deepEqual(errors, []);
  });

  test('download with nothing stored is the blank objects', {timeout: 30000}, async () => {
    await freshpage();
    const file = await downloaded('#download');
    assert.equal(h.firstbytedifference(file.bytes, h.nativeeditor([]).saved), '');
  });

  test('PNG sheet is 128 x 512 and imports back unchanged', {timeout: 30000}, async () => {
    await freshpage();
    await upload('pattern.dat', patternfile());
    await waitforrestart('pattern.dat');
    await h.press(page, edit.keys);
    const png = await downloaded('#download-png');
    assert.equal(png.name, 'objects.png');
    assert.deepEqual([png.bytes.readUInt32BE(16), png.bytes.readUInt32BE(20)], [128, 512]);
    const work = h.temporarydir();
    try {
      writeFileSync(join(work.dir, 'sheet.png'), png.bytes);
      execFileSync(join(h.nativedir, 'spritetool'),
                   ['import', join(work.dir, 'sheet.png'), '-o', join(work.dir, 'OBJECTS.DAT')]);
      const expected = h.nativeeditor(edit.codes, patternfile()).saved;
      assert.equal(h.firstbytedifference(readFileSync(join(work.dir, 'OBJECTS.DAT')), expected),
                   '');
    } finally {
      work.remove();
    }
  });

  test('good upload replaces the stored objects and is shown', {timeout: 30000}, async () => {
    await freshpage();
    await h.press(page, ['Space']);
    const file = patternfile();
    await upload('pattern.dat', file);
    await waitforrestart('pattern.dat');
    assert.equal(h.firstbytedifference(await h.storedobjects(page), file), '');
    assert.equal(h.firstpixeldifference(await h.canvaspixels(page),
                                        h.nativeeditor([], file).screen), '');
    assert.deepEqual(errors, []);
  });

  test('upload of smaller blocks downloads as the desktop saves it', {timeout: 30000},
       async () => {
    await freshpage();
    const file = withword(withword(patternfile(), 4, 0, 6), 11, 2, 9);
    file[3 * h.blocksize + 132] = 0xAB; // trailing bytes the desktop saves as 00 00
    await upload('small.dat', file);
    await waitforrestart('small.dat');
    const saved = await downloaded('#download');
    assert.equal(h.firstbytedifference(saved.bytes, h.nativeeditor([], file).saved), '');
  });

  test('good upload after Escape starts the editor on it', {timeout: 30000}, async () => {
    await freshpage();
    await h.escapeandsave(page);
    const file = patternfile();
    await upload('pattern.dat', file);
    await waitforrestart('pattern.dat');
    assert.equal(await page.locator('#again').isHidden(), true);
    assert.equal(h.firstpixeldifference(await h.canvaspixels(page),
                                        h.nativeeditor([], file).screen), '');
  });

  for (const bad of badfiles) {
    test(`upload of ${bad.name} is refused and changes nothing`, {timeout: 30000}, async () => {
      await freshpage();
      await h.press(page, ['Space']);
      await h.escapeandsave(page);
      await page.click('#again');
      await h.press(page, ['ArrowRight']);
      const stored = await h.storedobjects(page);
      const screen = await h.canvaspixels(page);
      await upload(bad.name, bad.bytes);
      await page.waitForFunction(() => document.getElementById('message').textContent !== '',
                                 null, {timeout: 5000});
      assert.equal(await h.message(page), `${bad.name}: ${bad.why}`);
      await h.waitforkeywait(page);
      assert.equal(h.firstbytedifference(await h.storedobjects(page), stored), '');
      assert.equal(h.firstpixeldifference(await h.canvaspixels(page), screen), '');
    });
  }
});
