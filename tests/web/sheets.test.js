// PNG sheets on the page against spritetool: the downloaded sheet is
// spritetool's own format (a 4-bit palette PNG of the sixteen colours) with
// the pixels of `spritetool export --scale 4`, and a loaded PNG is taken or
// refused exactly as `spritetool import` takes or refuses it.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {readFileSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {join} from 'node:path';
import {deflateSync} from 'node:zlib';
import {after, before, describe, test} from 'node:test';

import {engines} from './engines.js';
import * as h from './harness.js';

const SheetPNG = createRequire(import.meta.url)('../../web/sheetpng.js');

// Odd pixels in odd objects, so that a swapped layout or a shifted cell shows.
const objects = h.objectfile([[0, 0, 0, 1], [3, 15, 2, 14], [9, 7, 15, 4], [15, 15, 15, 15],
                              [8, 1, 1, 12], [7, 0, 15, 9], [12, 10, 4, 6]]);
const egacolours = ['000000', '0000aa', '00aa00', '00aaaa', 'aa0000', 'aa00aa', 'aa5500',
                    'aaaaaa', '555555', '5555ff', '55ff55', '55ffff', 'ff5555', 'ff55ff',
                    'ffff55', 'ffffff'];
const egapalette = egacolours.map((hex) => [...Buffer.from(hex, 'hex'), 255]);

// spritetool with args in a directory holding files ({name: bytes}):
// {status, stderr, files: read(name)}.
function spritetool(args, files) {
  const work = h.temporarydir();
  try {
    for (const [name, bytes] of Object.entries(files))
      writeFileSync(join(work.dir, name), bytes);
    const run = spawnSync(join(h.nativedir, 'spritetool'), args, {cwd: work.dir,
                                                                  encoding: 'latin1'});
    const output = {};
    for (const name of ['sheet.png', 'OBJECTS.DAT'])
      try {
        output[name] = readFileSync(join(work.dir, name));
      } catch {
        output[name] = null;
      }
    return {status: run.status, stderr: run.stderr, output};
  } finally {
    work.remove();
  }
}

function exportsheet(layout, scale) {
  return spritetool(['export', 'OBJECTS.DAT', '-o', 'sheet.png', '--layout', layout, '--scale',
                     String(scale)], {'OBJECTS.DAT': objects}).output['sheet.png'];
}

// A PNG of the grid sheet at scale: blank but for a side x side square of
// image pixels at (left, top) in rgba.
function paintedsheet(scale, left, top, side, rgba) {
  const width = 32 * scale, height = 128 * scale;
  const indices = new Uint8Array(width * height);
  for (let y = top; y < top + side; y++)
    indices.fill(16, y * width + left, y * width + left + side);
  return SheetPNG.encode(width, height, indices, [...egapalette, rgba], deflateSync);
}

// What spritetool import says of a PNG, as the page says it of a file name.
function importmessage(png, name) {
  const run = spritetool(['import', 'sheet.png', '-o', 'OBJECTS.DAT'], {'sheet.png': png});
  assert.notEqual(run.status, 0, 'spritetool took the sheet');
  const why = run.stderr.trim().replace(/^spritetool: sheet\.png: /, '');
  return `${name}: ${why.replace(/ \(try --[^)]*\)$/, '')}`;
}

// The chunks of a PNG: [type, data] in order.
function chunks(png) {
  const found = [];
  for (let at = 8; at < png.length; at += 12 + png.readUInt32BE(at))
    found.push([png.toString('latin1', at + 4, at + 8),
                png.subarray(at + 8, at + 8 + png.readUInt32BE(at))]);
  return found;
}

// The browsers at once, each in its own suite.
describe('PNG sheets', {concurrency: true}, () => {
  for (const engine of engines) {
    describe(engine.name, {concurrency: 1}, () => {
      let server, browser, context, page, errors;
      before(async () => {
        server = await h.startserver();
        browser = await engine.launch();
        context = await browser.newContext({viewport: h.viewport, acceptDownloads: true});
        page = await context.newPage();
        errors = h.collecterrors(page);
      });
      after(async () => {
        await browser?.close();
        await server?.close();
      });

      async function load(name, bytes) {
        await page.setInputFiles('#upload', {name, mimeType: 'image/png', buffer: Buffer.from(bytes)});
      }

      // Opens the editor on the fixture's objects.
      async function openfixture() {
        await h.openfresh(page, server.url);
        await load('OBJECTS.DAT', objects);
        await waitformessage('Loaded OBJECTS.DAT.');
        await h.waitforkeywait(page);
      }

      async function waitformessage(text) {
        await page.waitForFunction((text) => document.getElementById('message').textContent === text,
                                   text, {timeout: 5000}).catch(() => {});
        assert.equal(await h.message(page), text);
      }

      test('the download is spritetool export --scale 4: its header, palette and pixels',
           {timeout: 40000}, async () => {
        await openfixture();
        const [download] = await Promise.all([page.waitForEvent('download', {timeout: 5000}),
                                              page.click('#download-png')]);
        assert.equal(download.suggestedFilename(), 'objects.png');
        const png = readFileSync(await download.path());
        const expected = exportsheet('grid', 4);
        const kept = (file) => chunks(file).filter(([type]) => type !== 'IDAT' && type !== 'IEND');
        // IHDR: 128 x 512, 4 bits a pixel, colour type 3 (palette); then PLTE.
        assert.deepEqual(kept(png), kept(expected));
        assert.deepEqual(Array.from(kept(png)[0][1].subarray(8, 10)), [4, 3]);
        assert.equal(await h.pngdifference(page, png, expected), '');
        assert.deepEqual(errors, []);
      });

      // Each case: a PNG loaded, and the message the page shows (the objects
      // then stored are the fixture's, for a sheet taken).
      const loadcases = [
        {name: 'a grid sheet at 3x is taken', png: () => exportsheet('grid', 3), taken: true},
        {name: 'a strip sheet at 1x is taken', png: () => exportsheet('strip', 1), taken: true},
        {name: 'a strip sheet at 5x is taken', png: () => exportsheet('strip', 5), taken: true},
        {name: 'an off-palette pixel is refused, naming the pixel spritetool names',
         png: () => paintedsheet(2, 10, 140, 2, [0x12, 0x34, 0x56, 255]), taken: false},
        {name: 'a colour one step off a palette colour is refused',
         png: () => paintedsheet(1, 31, 127, 1, [0xaa, 0x55, 0x01, 255]), taken: false},
        {name: 'a cell of two colours is refused, naming both',
         png: () => paintedsheet(3, 14, 50, 1, [0x55, 0xff, 0xff, 255]), taken: false},
        {name: 'a sheet a pixel too wide is refused as spritetool refuses it',
         png: async () => {
           const indices = new Uint8Array(33 * 128);
           return SheetPNG.encode(33, 128, indices, egapalette, deflateSync);
         }, taken: false},
      ];
      for (const c of loadcases) {
        test(c.name, {timeout: 40000}, async () => {
          await h.openfresh(page, server.url);
          const png = Buffer.from(await c.png());
          await load('sheet.png', png);
          if (c.taken) {
            await waitformessage('Loaded sheet.png.');
            await h.waitforkeywait(page);
            assert.equal(h.firstbytedifference(await h.storedobjects(page), objects), '');
          } else {
            await waitformessage(importmessage(png, 'sheet.png'));
            // The editor runs on, on the objects it had.
            await h.press(page, ['Space']);
            assert.equal(h.firstpixeldifference(await h.canvaspixels(page),
                                                h.nativeeditor([0x20]).screen), '');
          }
          assert.deepEqual(errors, []);
        });
      }

      test('a transparent pixel is colour 0, as spritetool takes it', {timeout: 40000}, async () => {
        await openfixture();
        // Object 3's pixel (15, 2), colour 14 in the fixture, made transparent.
        const png = Buffer.from(await paintedsheet(1, 15, 3 * 16 + 2, 1, [0x12, 0x34, 0x56, 0]));
        const expected = spritetool(['import', 'sheet.png', '-o', 'OBJECTS.DAT'],
                                    {'sheet.png': png}).output['OBJECTS.DAT'];
        await load('sheet.png', png);
        await waitformessage('Loaded sheet.png.');
        await h.waitforkeywait(page);
        assert.equal(h.firstbytedifference(await h.storedobjects(page), expected), '');
      });
    });
  }
});
