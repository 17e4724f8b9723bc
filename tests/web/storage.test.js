// OBJECTS.DAT in IndexedDB: loaded at start as the desktop loads it (none
// means blank, a malformed one is refused visibly and left alone), saved by
// Escape, edits kept a second after the keys go idle, all of it across a
// reload and a browser restart; Edit again goes on.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import * as h from './harness.js';

const right = [0, 0x4D], down = [0, 0x50], pagedown = [0, 0x51];

// Keys and the desktop's codes for them.
const edit = {keys: ['PageDown', '6', 'Space', 'ArrowDown', 'ArrowRight', 'Space'],
              codes: [...pagedown, 0x36, 0x20, ...down, ...right, 0x20]};

// Each case has a browser context, and so storage, of its own.
describe('storage', {concurrency: 3}, () => {
  let server, browser;
  before(async () => {
    server = await h.startserver();
    browser = await h.launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function newpage() {
    const page = await (await browser.newContext({viewport: h.viewport})).newPage();
    const errors = h.collecterrors(page);
    return {page, errors};
  }

  test('nothing stored: blank objects, and nothing written before a save', {timeout: 30000},
       async () => {
    const {page, errors} = await newpage();
    await h.openeditor(page, server.url);
    assert.equal(h.firstpixeldifference(await h.canvaspixels(page), h.nativeeditor([]).screen),
                 '');
    assert.equal(await h.storedobjects(page), null);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test('Escape saves, the page says so, a reload shows the objects', {timeout: 30000},
       async () => {
    const {page, errors} = await newpage();
    await h.openeditor(page, server.url);
    await h.press(page, edit.keys);
    await h.escapeandsave(page);
    assert.match(await h.message(page), /saved/);
    const model = h.nativeeditor(edit.codes);
    assert.equal(h.firstbytedifference(await h.storedobjects(page), model.saved), '');
    await h.openeditor(page, server.url);
    assert.equal(h.firstpixeldifference(await h.canvaspixels(page),
                                        h.nativeeditor([], model.saved).screen), '');
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  // A new run, as starting the desktop editor again: object 0, colour 1.
  test('Edit again goes on with the saved objects', {timeout: 30000}, async () => {
    const {page, errors} = await newpage();
    await h.openeditor(page, server.url);
    await h.press(page, edit.keys);
    await h.escapeandsave(page);
    await page.click('#again');
    await h.waitforkeywait(page);
    assert.equal(await page.locator('#again').isHidden(), true);
    await h.press(page, ['PageDown', 'PageDown', 'Space']);
    await h.escapeandsave(page);
    const first = h.nativeeditor(edit.codes).saved;
    const expected = h.nativeeditor([...pagedown, ...pagedown, 0x20], first).saved;
    assert.equal(h.firstbytedifference(await h.storedobjects(page), expected), '');
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  for (const bad of [
    {name: 'a short file', bytes: h.objectfile().slice(0, 1340),
     why: '1340 bytes, expected 2144 (16 blocks of 134)'},
    {name: 'a block too wide', bytes: (() => {
       const file = h.objectfile([[0, 0, 0, 9]]);
       file[5 * h.blocksize] = 40;
       return file;
     })(), why: 'block 5 has width word 40, at most 15'},
  ]) {
    test(`${bad.name} stored is refused visibly and left alone`, {timeout: 30000}, async () => {
      const {page} = await newpage();
      await h.openeditor(page, server.url);
      await h.storeobjects(page, bad.bytes);
      await page.reload();
      await page.waitForFunction(() => !document.getElementById('again').hidden, null,
                                 {timeout: 5000});
      assert.equal(await h.message(page), `spritedit: OBJECTS.DAT: ${bad.why}`);
      await page.keyboard.press('Space');
      await page.keyboard.press('Escape');
      await page.click('#again'); // tries again, and is refused again
      await page.waitForFunction(() => !document.getElementById('again').hidden, null,
                                 {timeout: 5000});
      assert.equal(h.firstbytedifference(await h.storedobjects(page), bad.bytes), '');
      await page.context().close();
    });
  }

  // Polls IndexedDB until the edits are stored, a second after the last key;
  // returns the milliseconds since start, taken before the keys were sent, so
  // that a slow machine cannot make an early save look late enough.
  async function waitforautosave(page, expected, start = Date.now()) {
    for (;;) {
      const stored = await h.storedobjects(page);
      if (stored && h.firstbytedifference(stored, expected) === '')
        return Date.now() - start;
      assert.ok(Date.now() - start < 3000, 'no edits stored 3 s after the keys began');
      await new Promise((done) => setTimeout(done, 20));
    }
  }

  test('edits are stored within a second of idle keys, and a reload shows them',
       {timeout: 30000}, async () => {
    const {page, errors} = await newpage();
    await h.openeditor(page, server.url);
    const start = Date.now();
    await h.press(page, edit.keys);
    const model = h.nativeeditor(edit.codes);
    const waited = await waitforautosave(page, model.saved, start);
    assert.ok(waited >= 950, `stored ${waited} ms after the keys began, before a second idle`);
    await h.openeditor(page, server.url);
    assert.equal(await h.message(page), '');
    assert.equal(h.firstpixeldifference(await h.canvaspixels(page),
                                        h.nativeeditor([], model.saved).screen), '');
    assert.equal(h.firstbytedifference(await h.storedobjects(page), model.saved), '');
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  // The page's clock is stopped and moved by hand, so the keys are exactly
  // 200 ms apart and only the editor's own timing can store the edits.
  test('steady keys: the first unsaved edit is stored a second after it', {timeout: 30000},
       async () => {
    const {page, errors} = await newpage();
    await page.clock.install();
    await h.openeditor(page, server.url);
    await page.clock.pauseAt(Date.now() + 60000);
    await h.press(page, ['Space']);
    for (const key of ['ArrowRight', '5', 'Space', 'ArrowDown']) {
      await page.clock.runFor(200);
      await h.press(page, [key]);
    }
    assert.equal(await h.storedobjects(page), null, 'stored before a second had passed');
    await page.clock.runFor(200);
    await page.waitForFunction(() => !window.spriteditpage.unsaved, null, {timeout: 5000});
    assert.equal(h.firstbytedifference(await h.storedobjects(page),
                                       h.nativeeditor([0x20, ...right, 0x35, 0x20, ...down]).saved),
                 '');
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test('no edits, nothing stored: moving and choosing colours leave storage alone',
       {timeout: 30000}, async () => {
    const {page} = await newpage();
    await h.openeditor(page, server.url);
    await h.press(page, ['ArrowRight', 'PageDown', '5']);
    await new Promise((done) => setTimeout(done, 1300));
    assert.equal(await h.storedobjects(page), null);
    await page.context().close();
  });

  test('a browser restart keeps saved and idle-stored edits', {timeout: 40000}, async () => {
    const profile = h.temporarydir();
    try {
      let context = await h.launchprofile(profile.dir);
      let page = context.pages()[0] ?? await context.newPage();
      await h.openeditor(page, server.url);
      await h.press(page, edit.keys);
      await h.escapeandsave(page);
      await page.click('#again');
      await h.press(page, ['PageDown', 'PageDown', 'Delete']); // left to the idle save
      const first = h.nativeeditor(edit.codes).saved;
      const model = h.nativeeditor([...pagedown, ...pagedown, 0, 0x53], first);
      await waitforautosave(page, model.saved);
      await context.close();
      context = await h.launchprofile(profile.dir);
      page = context.pages()[0] ?? await context.newPage();
      await h.openeditor(page, server.url);
      assert.equal(h.firstbytedifference(await h.storedobjects(page), model.saved), '');
      assert.equal(h.firstpixeldifference(await h.canvaspixels(page),
                                          h.nativeeditor([], model.saved).screen), '');
      await context.close();
    } finally {
      profile.remove();
    }
  });
});
