// Keeping the objects when storage fails, is cleared, is shared or is
// refused: the editor goes on, the page says only what is true, and
// nothing stored is overwritten by a tab that did not load it.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {after, before, describe, test} from 'node:test';

import * as h from './harness.js';

const right = [0, 0x4D], down = [0, 0x50];
const storageline = (page) => page.locator('#storage').textContent();

describe('keeping', {concurrency: 3}, () => {
  let server, browser;
  before(async () => {
    server = await h.startserver();
    browser = await h.launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  // Runs a case in a browser context of its own, so with storage of its own,
  // closed however the case ends.
  async function incontext(run) {
    const context = await browser.newContext({viewport: h.viewport, acceptDownloads: true});
    try {
      await run(context);
    } finally {
      await context.close();
    }
  }

  async function newpage(context) {
    const page = await context.newPage();
    const errors = h.collecterrors(page);
    return {page, errors};
  }

  // The session stays open: what it overrides lasts as long as it does.
  async function cdp(page, method, params) {
    const session = await page.context().newCDPSession(page);
    await session.send(method, params);
  }

  test('full storage: the save fails visibly, keys and download go on', {timeout: 40000},
       () => incontext(async (context) => {
    const {page} = await newpage(context);
    await h.openeditor(page, server.url);
    await cdp(page, 'Storage.overrideQuotaForOrigin',
              {origin: new URL(server.url).origin, quotaSize: 1});
    await h.press(page, ['Space']);
    await h.escapeandsave(page);
    assert.equal(await h.message(page),
                 'Your objects are not stored in this browser: download them. Edit again to go on.');
    assert.match(await storageline(page), /^Your objects were not stored \(.+\): download them/);
    await page.click('#again');
    await h.press(page, ['ArrowRight', 'Space']);
    const [file] = await Promise.all([page.waitForEvent('download', {timeout: 5000}),
                                      page.click('#download')]);
    const expected = h.nativeeditor([...right, 0x20], h.nativeeditor([0x20]).saved).saved;
    assert.equal(h.firstbytedifference(readFileSync(await file.path()), expected), '');
    assert.equal(await h.storedobjects(page), null);
  }));

  test('storage that never answers: the save times out visibly, keys go on', {timeout: 40000},
       () => incontext(async (context) => {
    const {page} = await newpage(context);
    // The page's clock is moved by hand, through the editor's second and the
    // storage's 5 s timeouts.
    await page.clock.install();
    await h.openeditor(page, server.url);
    await page.clock.pauseAt(Date.now() + 60000);
    // A put that keeps its transaction busy for ever, as a hung browser would.
    await page.evaluate(() => {
      IDBObjectStore.prototype.put = function() {
        const spin = () => { this.get('spin').onsuccess = spin; };
        spin();
      };
    });
    await h.press(page, ['Space']);
    await page.clock.runFor(1000);
    await page.waitForFunction(() => window.spriteditpage.storing, null, {timeout: 5000});
    await h.press(page, ['ArrowRight', 'Space']); // the editor does not wait for storage
    const expected = h.nativeeditor([0x20, ...right, 0x20]).screen;
    assert.equal(h.firstpixeldifference(await h.canvaspixels(page), expected), '');
    await page.keyboard.press('Escape');
    for (let save = 0; save < 2; save++) // the save in flight, then Escape's
      await page.clock.runFor(5000);
    await page.waitForFunction(() => !document.getElementById('again').hidden, null,
                               {timeout: 5000});
    assert.equal(await h.message(page),
                 'Your objects are not stored in this browser: download them. Edit again to go on.');
    assert.equal(await storageline(page), 'Your objects were not stored (storage did not answer ' +
                                          'in 5 s): download them to keep them.');
  }));

  test('site data cleared while open: the next save stores again, truly', {timeout: 40000},
       () => incontext(async (context) => {
    const {page, errors} = await newpage(context);
    await h.openeditor(page, server.url);
    await h.press(page, ['Space']);
    await h.escapeandsave(page);
    await page.click('#again');
    await h.waitforkeywait(page);
    await cdp(page, 'Storage.clearDataForOrigin',
              {origin: new URL(server.url).origin, storageTypes: 'indexeddb'});
    await page.waitForFunction(
        () => document.getElementById('storage').textContent.includes('closed the storage'),
        null, {timeout: 5000});
    await h.press(page, ['ArrowRight', 'Space']);
    await h.escapeandsave(page);
    assert.equal(await h.message(page), 'Your objects are saved. Edit again to go on.');
    const expected = h.nativeeditor([...right, 0x20], h.nativeeditor([0x20]).saved).saved;
    assert.equal(h.firstbytedifference(await h.storedobjects(page), expected), '');
    await h.openeditor(page, server.url);
    assert.equal(h.firstpixeldifference(await h.canvaspixels(page),
                                        h.nativeeditor([], expected).screen), '');
    assert.deepEqual(errors, []);
  }));

  test('storage refused (sandboxed frame): said at start, never "saved"', {timeout: 40000},
       () => incontext(async (context) => {
    const {page} = await newpage(context);
    await page.goto(new URL(h.sandboxedpath, server.url).href);
    const frame = page.frames()[1];
    await frame.waitForFunction(() => window.spriteditpage?.waitingforkey === true, null,
                                {timeout: 5000});
    const line = await frame.locator('#storage').textContent();
    assert.match(line, /^Your objects are not kept in this browser \(.+\): download them/);
    await frame.locator('#screen').click();
    await page.keyboard.press('Space');
    await page.keyboard.press('Escape');
    await frame.waitForFunction(() => !document.getElementById('again').hidden, null,
                                {timeout: 5000});
    const said = await frame.locator('#message').textContent();
    assert.doesNotMatch(said, /Your objects are saved/);
    assert.match(said, /download them/);
  }));

  // Waits until the page's canvas shows screen; fails with the last difference.
  async function waitforscreen(page, screen) {
    const start = Date.now();
    for (;;) {
      const difference = h.firstpixeldifference(await h.canvaspixels(page), screen);
      if (difference === '')
        return;
      assert.ok(Date.now() - start < 5000, difference);
      await new Promise((done) => setTimeout(done, 50));
    }
  }

  test('a second tab shows read-only, following the first, until Edit here; the first lets go',
       {timeout: 30000}, () => incontext(async (context) => {
    const first = await newpage(context), second = await newpage(context);
    await h.openeditor(first.page, server.url);
    await h.press(first.page, ['5', 'Space']);
    await h.openeditor(second.page, server.url);
    assert.equal(await storageline(second.page),
                 'Being edited in another tab: shown here read-only.');
    assert.equal(await second.page.locator('#takeover').isVisible(), true);
    const before = await h.canvaspixels(second.page);
    await second.page.keyboard.press('Space'); // held back: not the editor's
    assert.equal(h.firstpixeldifference(await h.canvaspixels(second.page), before), '');
    // The read-only tab follows what the editing tab stores.
    await h.press(first.page, ['ArrowDown', 'Space']);
    const painted = h.nativeeditor([0x35, 0x20, ...down, 0x20]).saved;
    await waitforscreen(second.page, h.nativeeditor([], painted).screen);
    await second.page.click('#takeover');
    await first.page.waitForFunction(
        () => document.getElementById('storage').textContent.startsWith('Being edited'), null,
        {timeout: 5000});
    assert.equal(await h.message(first.page), 'The objects are now edited in another tab.');
    await second.page.waitForFunction(() => document.getElementById('takeover').hidden, null,
                                      {timeout: 5000});
    await h.waitforkeywait(second.page);
    assert.equal(h.firstpixeldifference(await h.canvaspixels(second.page),
                                        h.nativeeditor([], painted).screen), '');
    await h.press(second.page, ['ArrowRight', 'Space']);
    await first.page.keyboard.press('Delete'); // the first tab's keys now do nothing
    await h.escapeandsave(second.page);
    const expected = h.nativeeditor([...right, 0x20], painted).saved;
    assert.equal(h.firstbytedifference(await h.storedobjects(second.page), expected), '');
    assert.deepEqual([...first.errors, ...second.errors], []);
  }));

  test('newer objects stored by another tab are never overwritten', {timeout: 40000},
       () => incontext(async (context) => {
    const {page} = await newpage(context);
    await h.openeditor(page, server.url);
    const newer = h.objectfile(h.filledobject(2, 9));
    await h.storeobjects(page, newer);
    await h.press(page, ['Space']);
    await h.escapeandsave(page);
    assert.equal(await storageline(page), 'Another tab stored newer objects, so this tab\'s ' +
                                          'edits were not stored: download them to keep them.');
    assert.doesNotMatch(await h.message(page), /saved\./);
    assert.equal(h.firstbytedifference(await h.storedobjects(page), newer), '');
  }));

  test('two copies of the page on one site keep two stores', {timeout: 40000}, () => incontext(async (context) => {
    const {page, errors} = await newpage(context);
    await h.openeditor(page, new URL('/one/', server.url).href);
    await h.press(page, ['Space']);
    await h.escapeandsave(page);
    await h.openeditor(page, new URL('/two/', server.url).href);
    assert.equal(h.firstpixeldifference(await h.canvaspixels(page), h.nativeeditor([]).screen),
                 '');
    await h.press(page, ['7', 'Delete']);
    await h.escapeandsave(page);
    assert.equal(h.firstbytedifference(await h.storedobjects(page, '/one/'),
                                       h.nativeeditor([0x20]).saved), '');
    assert.equal(h.firstbytedifference(await h.storedobjects(page, '/two/'),
                                       h.nativeeditor([0x37, 0, 0x53]).saved), '');
    assert.equal(await h.storedobjects(page, '/'), null);
    assert.deepEqual(errors, []);
  }));

  // The browser's answer to the request, and what the page says of it.
  for (const [granted, kept] of [[true, 'persistently'], [false, 'until it needs space']]) {
    test(`persistence asked after the first edit, ${granted ? 'granted' : 'refused'}`,
         {timeout: 40000}, () => incontext(async (context) => {
      const {page} = await newpage(context);
      await page.addInitScript((granted) => {
        window.persistasked = 0;
        navigator.storage.persist = async () => {
          window.persistasked++;
          return granted;
        };
        navigator.storage.persisted = async () => false;
      }, granted);
      await h.openeditor(page, server.url);
      await h.press(page, ['ArrowRight', 'PageDown', '5']);
      assert.equal(await page.evaluate(() => window.persistasked), 0, 'asked before an edit');
      await h.press(page, ['Space', 'ArrowDown', 'Space']);
      await h.waitforstored(page);
      await page.waitForFunction(() => !window.spriteditpage.unsaved, null, {timeout: 5000});
      assert.equal(await page.evaluate(() => window.persistasked), 1);
      assert.match(await storageline(page),
                   new RegExp(`^Your objects are kept in this browser ${kept}; stored at `));
    }));
  }

  test('hidden page: unsaved edits are stored at once; leaving with them asks',
       {timeout: 40000}, () => incontext(async (context) => {
    const {page} = await newpage(context);
    // With the page's clock stopped, the editor's second cannot pass: only
    // hiding the page can store the edit.
    await page.clock.install();
    await h.openeditor(page, server.url);
    await page.clock.pauseAt(Date.now() + 60000);
    await h.press(page, ['Space']);
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.waitForFunction(() => !window.spriteditpage.unsaved, null, {timeout: 5000});
    assert.equal(h.firstbytedifference(await h.storedobjects(page), h.nativeeditor([0x20]).saved),
                 '');
    await h.press(page, ['ArrowRight', 'Space']);
    const asked = new Promise((resolve) => page.once('dialog', (dialog) => {
      resolve(dialog.type());
      dialog.accept();
    }));
    await page.close({runBeforeUnload: true});
    assert.equal(await asked, 'beforeunload');
  }));

  test('leaving with nothing unsaved does not ask', {timeout: 40000}, () => incontext(async (context) => {
    const {page} = await newpage(context);
    await h.openeditor(page, server.url);
    await h.press(page, ['ArrowRight', '4']);
    let asked = false;
    page.on('dialog', (dialog) => {
      asked = true;
      dialog.accept();
    });
    await page.close({runBeforeUnload: true});
    await new Promise((done) => setTimeout(done, 300));
    assert.equal(asked, false);
  }));

  test('Escape in fullscreen ends the run outside it, focus on Edit again', {timeout: 40000},
       () => incontext(async (context) => {
    const {page} = await newpage(context);
    await h.openeditor(page, server.url);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement != null, null, {timeout: 5000});
    await h.press(page, ['Space']);
    await h.escapeandsave(page);
    await page.waitForFunction(() => document.fullscreenElement == null, null, {timeout: 5000});
    assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
    assert.equal(await h.message(page), 'Your objects are saved. Edit again to go on.');
  }));
});

// Loading: a slow link shows the bytes received until the first frame; a
// site missing a file the editor needs says it could not be loaded, and the
// buttons say so too, instead of "still loading" for ever.
describe('loading', {concurrency: 2}, () => {
  let browser;
  before(async () => {
    browser = await h.launch();
  });
  after(async () => {
    await browser?.close();
  });

  test('a slow link shows the bytes received until the first frame', {timeout: 30000},
       async () => {
    const server = await h.startserver({slow: ['spritedit.wasm']});
    const context = await browser.newContext({viewport: h.viewport});
    try {
      const page = await context.newPage();
      await page.goto(server.url);
      await page.waitForFunction(() => /^Loading the editor: [1-9]\d* KB received\.$/.test(
          document.getElementById('message').textContent), null, {timeout: 10000});
      await page.waitForFunction(() => window.spriteditpage.waitingforkey, null,
                                 {timeout: 20000});
      assert.equal(await h.message(page), '');
      assert.equal(h.firstpixeldifference(await h.canvaspixels(page), h.nativeeditor([]).screen),
                   '');
    } finally {
      await context.close();
      await server.close();
    }
  });

  for (const [missing, why] of [['spritedit.wasm', 'spritedit.wasm: 404 Not Found'],
                                ['spritedit.js', 'spritedit.js could not be fetched']]) {
    test(`${missing} missing`, {timeout: 40000}, async () => {
      const server = await h.startserver({missing: [missing]});
      const context = await browser.newContext({viewport: h.viewport});
      try {
        const page = await context.newPage();
        await page.goto(server.url);
        const said = `The editor could not be loaded (${why}). Reload the page to try again.`;
        await page.waitForFunction((said) =>
            document.getElementById('message').textContent === said, said, {timeout: 5000});
        await page.evaluate(() => { document.getElementById('message').textContent = ''; });
        await page.click('#download');
        assert.equal(await h.message(page), said);
      } finally {
        await context.close();
        await server.close();
      }
    });
  }
});
