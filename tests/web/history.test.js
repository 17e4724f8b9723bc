// The history in the browser: the states the editor keeps are stored beside
// OBJECTS.DAT, the History panel lists them with pictures of what differs,
// and its Restore undoes a stray fill without losing the session's other
// edits; the status line names the object and colour as the title does.
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {after, before, describe, test} from 'node:test';

import {engines} from './engines.js';
import * as h from './harness.js';

const axepath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const recordsize = 2160, recordobjects = 12; // a history record, and where its objects start
const pagedown = [0, 0x51];

// The session: brown paint in object 0, the stray Shift+S filling it, then
// an edit of object 1 that the restore must keep.
const painting = {keys: ['6', 'Space', 'ArrowRight', 'Space'], codes: [0x36, 0x20, 0, 0x4D, 0x20]};
const fill = {keys: ['Shift+KeyS'], codes: [0x53]};
const laterwork = {keys: ['PageDown', 'ArrowDown', 'Space'], codes: [...pagedown, 0, 0x50, 0x20]};

// The states of the stored history, oldest first, as object files.
async function storedstates(page) {
  await h.waitforstored(page);
  const bytes = await page.evaluate((name) => new Promise((done, fail) => {
    const opening = indexedDB.open(name, 1);
    opening.onerror = () => fail(opening.error);
    opening.onsuccess = () => {
      const reading = opening.result.transaction('objects').objectStore('objects')
                          .get('OBJECTS.DAT');
      reading.onsuccess = () => {
        opening.result.close();
        const history = reading.result?.history;
        done(history ? Array.from(new Uint8Array(history)) : []);
      };
    };
  }), h.databasename());
  const states = [];
  for (let at = 0; at + recordsize <= bytes.length; at += recordsize)
    states.push(Uint8Array.from(bytes.slice(at + recordobjects, at + recordobjects +
                                            h.objectfilesize)));
  return states;
}

// The number the panel gives the newest stored state holding objects (0 the
// newest); the idle save may come between any two keys, so the states kept
// are found by what they hold.
async function statenumber(page, objects) {
  const states = await storedstates(page);
  for (let at = states.length - 1; at >= 0; at--)
    if (h.firstbytedifference(states[at], objects) === '')
      return states.length - 1 - at;
  assert.fail('no such state stored');
}

async function openpanel(page) {
  await page.click('#history-toggle');
  await page.waitForFunction(() => /kept|No states/.test(
                                 document.getElementById('history-status').textContent), null,
                             {timeout: 5000});
}

// The text of each listed state, newest first.
function listing(page) {
  return page.locator('#history-list li > span').allTextContents();
}

// RGBA of a listed state's picture.
function picturepixels(page, number) {
  return page.evaluate((number) => {
    const canvas = document.querySelectorAll('#history-list li')[number].querySelector('canvas');
    return {width: canvas.width, height: canvas.height,
            pixels: Array.from(canvas.getContext('2d')
                                   .getImageData(0, 0, canvas.width, canvas.height).data)};
  }, number);
}

// Clicks the restore button of listed state number whose name starts with
// name, then waits for the editor's next run and its stored save.
async function restore(page, number, name) {
  await page.click(`#history-list li:nth-child(${number + 1}) button[aria-label^="${name}"]`);
  await page.waitForFunction(() => /restored/.test(
                                 document.getElementById('history-status').textContent), null,
                             {timeout: 8000});
  await h.waitforkeywait(page);
  await h.waitforstored(page);
}

async function session(page, url) {
  await h.openfresh(page, url);
  await h.press(page, [...painting.keys, ...fill.keys, ...laterwork.keys]);
}

// The browsers at once, each in its own suite.
describe('history', {concurrency: true}, () => {
  for (const engine of engines) {
    describe(engine.name, {concurrency: 1}, () => {
      let server, browser;
      before(async () => {
        server = await h.startserver();
        browser = await engine.launch();
      });
      after(async () => {
        await browser?.close();
        await server?.close();
      });

      // A page with storage of its own; close() ends its context.
      async function newpage() {
        const context = await browser.newContext({viewport: h.viewport});
        const page = await context.newPage();
        return {page, errors: h.collecterrors(page), close: () => context.close()};
      }

      test('the stray fill is undone by restoring object 0, and the later edit stays',
           {timeout: 60000}, async () => {
        const {page, errors, close} = await newpage();
        await session(page, server.url);
        await openpanel(page);
        // Newest first: the edits as kept, ..., the state before the fill, the blank start.
        const beforefill = await statenumber(page, h.nativeeditor(painting.codes).saved);
        const lines = await listing(page);
        assert.ok(lines.length >= 3 && beforefill > 0, `${lines.length} states, ${beforefill}`);
        assert.match(lines[0], /: same as your objects now$/);
        assert.match(lines[beforefill], /: objects 0 and 1 differ$/);
        assert.match(lines[lines.length - 1], /: objects 0 and 1 differ$/);
        // The picture of the state before the fill: object 0 with its two brown
        // pixels, object 1 blank, one screen pixel each.
        const shown = await picturepixels(page, beforefill);
        assert.deepEqual([shown.width, shown.height], [32, 16]);
        const brown = [0xAA, 0x55, 0x00, 255], black = [0, 0, 0, 255];
        for (let y = 0; y < 16; y++)
          for (let x = 0; x < 32; x++) {
            const at = (y * 32 + x) * 4;
            const expected = y === 0 && x < 2 ? brown : black;
            assert.deepEqual(shown.pixels.slice(at, at + 4), expected,
                             `picture pixel (${x}, ${y})`);
          }
        await restore(page, beforefill, 'Restore object 0 as at');
        const model = h.nativeeditor([...painting.codes, ...laterwork.codes]).saved;
        assert.equal(h.firstbytedifference(await h.storedobjects(page), model), '');
        // The editor runs again on them, as the desktop editor would start.
        assert.equal(h.firstpixeldifference(await h.canvaspixels(page),
                                            h.nativeeditor([], model).screen), '');
        // The restore is itself a state, and the filled objects one before it.
        const states = await storedstates(page);
        const filled = h.nativeeditor([...painting.codes, ...fill.codes, ...laterwork.codes]).saved;
        assert.equal(h.firstbytedifference(states[states.length - 1], model), '');
        assert.equal(h.firstbytedifference(states[states.length - 2], filled), '');
        assert.match((await listing(page))[0], /: same as your objects now$/);
        assert.deepEqual(errors, []);
        await close();
      });

      test('every object restored from the start, then that restore undone, across a reload',
           {timeout: 60000}, async () => {
        const {page, errors, close} = await newpage();
        await session(page, server.url);
        await openpanel(page);
        await restore(page, await statenumber(page, h.objectfile()),
                      'Restore every object as at');
        assert.equal(h.firstbytedifference(await h.storedobjects(page), h.objectfile()), '');
        await h.openeditor(page, server.url); // the history comes back from storage
        await openpanel(page);
        const lines = await listing(page);
        assert.match(lines[0], /: same as your objects now$/);
        assert.match(lines[1], /: objects 0 and 1 differ$/);
        await restore(page, 1, 'Restore every object as at');
        const filled = h.nativeeditor([...painting.codes, ...fill.codes, ...laterwork.codes]).saved;
        assert.equal(h.firstbytedifference(await h.storedobjects(page), filled), '');
        assert.deepEqual(errors, []);
        await close();
      });

      test('a restore chosen after the run ended starts the editor again on it', {timeout: 60000},
           async () => {
        const {page, errors, close} = await newpage();
        await session(page, server.url);
        await h.escapeandsave(page);
        await openpanel(page);
        await restore(page, await statenumber(page, h.nativeeditor(painting.codes).saved),
                      'Restore object 0 as at');
        assert.equal(await page.locator('#again').isVisible(), false);
        const model = h.nativeeditor([...painting.codes, ...laterwork.codes]).saved;
        assert.equal(h.firstbytedifference(await h.storedobjects(page), model), '');
        assert.deepEqual(errors, []);
        await close();
      });

      test('of two restores chosen before the run ended, the second is done',
           {timeout: 60000}, async () => {
        const {page, errors, close} = await newpage();
        await session(page, server.url);
        await openpanel(page);
        const blank = await statenumber(page, h.objectfile());
        const beforefill = await statenumber(page, h.nativeeditor(painting.codes).saved);
        await page.evaluate(([first, second]) => {
          const button = (number, name) => document.querySelector(
              `#history-list li:nth-child(${number + 1}) button[aria-label^="${name}"]`);
          button(first, 'Restore every object as at').click();
          button(second, 'Restore object 0 as at').click();
        }, [blank, beforefill]);
        await page.waitForFunction(() => /restored/.test(
                                       document.getElementById('history-status').textContent),
                                   null, {timeout: 8000});
        await h.waitforkeywait(page);
        const model = h.nativeeditor([...painting.codes, ...laterwork.codes]).saved;
        assert.equal(h.firstbytedifference(await h.storedobjects(page), model), '');
        assert.equal(await page.locator('#again').isVisible(), false);
        assert.deepEqual(errors, []);
        await close();
      });

      // Each case: keys typed, and the status line after them.
      const statuscases = [
        {name: 'the start', keys: [], line: 'Editing object 0, colour 1 (blue)'},
        {name: 'a colour key', keys: ['KeyA'], line: 'Editing object 0, colour 10 (light green)'},
        {name: 'the next object', keys: ['PageDown', '8'],
         line: 'Editing object 1, colour 8 (dark grey)'},
        {name: 'the end of the run', keys: ['Escape'], line: 'The editor is not running'},
      ];
      test('the status line follows the object and colour', {timeout: 60000}, async () => {
        const {page, errors, close} = await newpage();
        for (const c of statuscases) {
          await h.openfresh(page, server.url);
          for (const key of c.keys)
            await page.keyboard.press(key);
          const shows = (line) => document.getElementById('editorstate').textContent === line;
          await page.waitForFunction(shows, c.line, {timeout: 5000})
              .catch(async () => assert.fail(`${c.name}: "${
                  await page.locator('#editorstate').textContent()}", expected "${c.line}"`));
        }
        assert.deepEqual(errors, []);
        await close();
      });

      test('axe-core finds no violations with the panel open', {timeout: 60000}, async () => {
        const {page, errors, close} = await newpage();
        await session(page, server.url);
        await openpanel(page);
        await page.addScriptTag({path: axepath});
        const violations = await page.evaluate(async () => {
          const results = await axe.run(document);
          return results.violations.map((violation) => `${violation.id}: ${
              violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
        });
        assert.deepEqual(violations, []);
        assert.deepEqual(errors, []);
        await close();
      });
    });
  }
});
