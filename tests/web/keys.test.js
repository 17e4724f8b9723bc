// The editor's keys in a browser tab, where only what a browser alone can
// break is tested (the key table itself is domkeys_test's, the editor's
// answers editor_test's): keys the browser has uses for reach the editor,
// each case saving with Escape and reading the stored OBJECTS.DAT, where
// exactly the listed pixels must have changed; held keys repeat; and the
// browser's own actions for the editor's keys (scrolling, reloading) do not
// happen.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import * as h from './harness.js';

// Pixels as [object, x, y, colour]; the editor starts on object 0 at (0, 0)
// with colour 1.
const keycases = [
  {name: 'Space paints in the starting colour', keys: ['Space'], pixels: [[0, 0, 0, 1]]},
  {name: 'Alt+D paints like Space', keys: ['Alt+KeyD'], pixels: [[0, 0, 0, 1]]},
  {name: 'Shift+C types C, colour 12', keys: ['Shift+KeyC', 'Space'], pixels: [[0, 0, 0, 12]]},
  {name: 'F7 is an alias of A', keys: ['F7', 'Space'], pixels: [[0, 0, 0, 10]]},
  {name: 'F10 is an alias of D', keys: ['F10', 'Space'], pixels: [[0, 0, 0, 13]]},
  {name: 'Ctrl+F4 is an alias of a (as delivered in fullscreen)', keys: ['Control+F4', 'Space'],
   pixels: [[0, 0, 0, 10]]},
  {name: 'Ctrl+F5 is an alias of b, not a hard reload', keys: ['Control+F5', 'Space'],
   pixels: [[0, 0, 0, 11]]},
  // The keypad as playwright types it: "ArrowRight", and "6" with Shift.
  {name: 'keypad 6 without NumLock moves right', keys: ['Numpad6', 'Space'],
   pixels: [[0, 1, 0, 1]]},
  {name: 'keypad 6 giving its digit types 6', keys: ['Shift+Numpad6', 'Space'],
   pixels: [[0, 0, 0, 6]]},
  {name: 'keys the editor ignores change nothing',
   keys: ['Tab', 'Enter', 'Backspace', 'Insert', 'Home', 'End', 'F1', 'Control+KeyA', 'KeyX',
          'Alt+Digit1', 'Shift+F1', 'Space'],
   pixels: [[0, 0, 0, 1]]},
];

// Cases run on this many pages at once, each in a context of its own, so
// with storage of its own.
const pagecount = 2;

describe('keys', {concurrency: pagecount}, () => {
  let server, browser;
  const idle = [];    // pages no case is using, with their errors
  const waiting = []; // cases waiting for a page
  before(async () => {
    server = await h.startserver();
    browser = await h.launch();
    for (let i = 0; i < pagecount; i++) {
      const page = await (await browser.newContext({viewport: h.viewport})).newPage();
      idle.push({page, errors: h.collecterrors(page)});
    }
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  // Runs a case on a page of its own, loaded afresh with nothing stored.
  async function onfreshpage(run) {
    const entry = idle.pop() ?? await new Promise((handed) => waiting.push(handed));
    try {
      entry.errors.length = 0;
      await h.openfresh(entry.page, server.url);
      await run(entry.page, entry.errors);
    } finally {
      const next = waiting.shift();
      if (next)
        next(entry);
      else
        idle.push(entry);
    }
  }

  for (const c of keycases) {
    test(c.name, {timeout: 30000}, () => onfreshpage(async (page, errors) => {
      await h.press(page, c.keys);
      await h.escapeandsave(page);
      const stored = await h.storedobjects(page);
      assert.ok(stored, 'Escape saved no OBJECTS.DAT');
      assert.equal(h.firstbytedifference(stored, h.objectfile(c.pixels)), '');
      assert.deepEqual(errors, []);
    }));
  }

  test('held key repeats, one step per repeat as on the desktop', {timeout: 30000},
       () => onfreshpage(async (page) => {
    await page.evaluate(() => {
      window.repeats = 0;
      document.addEventListener('keydown', (event) => { window.repeats += event.repeat; });
    });
    for (let i = 0; i < 5; i++)
      await page.keyboard.down('ArrowRight');
    await page.keyboard.up('ArrowRight');
    await h.press(page, ['Space']);
    assert.equal(await page.evaluate(() => window.repeats), 4, 'the browser sent no repeats');
    await h.escapeandsave(page);
    const stored = await h.storedobjects(page);
    assert.equal(h.firstbytedifference(stored, h.objectfile([[0, 5, 0, 1]])), '');
  }));

  test('the browser does not act on the editor\'s keys', {timeout: 30000},
       () => onfreshpage(async (page) => {
    await page.evaluate(() => {
      document.body.style.minHeight = '5000px'; // room to scroll
      window.notreloaded = true;
      window.taken = [];
      const modifiers = ['Shift', 'Control', 'Alt', 'Meta'];
      window.addEventListener('keydown', (event) => {
        if (!modifiers.includes(event.key))
          window.taken.push([event.key, event.defaultPrevented]);
      });
    });
    const editorkeys = ['PageDown', 'Space', 'ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight',
                        'PageUp', 'Delete', 'Escape'];
    const chords = ['Alt+KeyD', 'Alt+KeyB', 'Alt+KeyN', 'Alt+KeyM', 'F5', 'Control+F5', 'F7',
                    'Control+F9', 'Shift+KeyS', 'KeyA', '5'];
    // Escape ends the run; what follows goes to a page whose editor has ended.
    await h.press(page, chords);
    for (const key of editorkeys)
      await page.keyboard.press(key);
    const state = await page.evaluate(() => ({
      scrolled: window.scrollY,
      notreloaded: window.notreloaded,
      taken: window.taken,
    }));
    assert.equal(state.notreloaded, true, 'F5 or Ctrl+F5 reloaded the page');
    assert.equal(state.scrolled, 0, 'a key scrolled the page');
    const prevented = state.taken.slice(0, chords.length + editorkeys.length);
    assert.deepEqual(prevented.filter(([, taken]) => !taken), [],
                     'keys whose default action was not prevented');
  }));
});
