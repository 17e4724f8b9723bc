// The on-screen key pad: each run of taps must leave the canvas exactly as
// the same keys leave the desktop editor's screen, the pad must show by
// itself on a touch screen and by its button anywhere, and it must never
// lie over the canvas.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {engines} from './engines.js';
import * as h from './harness.js';

const up = [0, 0x48], down = [0, 0x50], left = [0, 0x4B], right = [0, 0x4D];
const pageup = [0, 0x49], pagedown = [0, 0x51], del = [0, 0x53];
const hexdigits = '0123456789abcdef'.split('');
const colournames = ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'brown', 'light grey',
                     'dark grey', 'light blue', 'light green', 'light cyan', 'light red',
                     'light magenta', 'yellow', 'white'];
const swatch = (digit) => `Colour ${digit}, ${colournames[parseInt(digit, 16)]}`;

// Each case: the pad's buttons tapped (by accessible name), and the console
// codes the desktop keys give, for the native model.
const tapcases = [
  {name: 'Paint paints in the starting colour', taps: ['Paint'], codes: [0x20]},
  {name: 'a swatch selects its colour, arrows move',
   taps: [swatch('5'), 'Right', 'Down', 'Paint', 'Left', 'Paint'],
   codes: [0x35, ...right, ...down, 0x20, ...left, 0x20]},
  {name: 'Up undoes Down', taps: ['Down', 'Down', 'Up', 'Paint'],
   codes: [...down, ...down, ...up, 0x20]},
  {name: 'Fill fills the object in a letter colour', taps: [swatch('e'), 'Fill: the whole object'],
   codes: [0x65, ...del]},
  {name: 'next and previous object', taps: ['Pg Dn: next object', 'Pg Dn: next object', 'Pg Up: previous object',
                                            swatch('c'), 'Paint'],
   codes: [...pagedown, ...pagedown, ...pageup, 0x63, 0x20]},
  {name: 'every swatch in a row of object 2',
   taps: ['Pg Dn: next object', 'Pg Dn: next object',
          ...hexdigits.flatMap((digit) => [swatch(digit), 'Paint', 'Right'])],
   codes: [...pagedown, ...pagedown,
           ...hexdigits.flatMap((digit) => [digit.charCodeAt(0), 0x20, ...right])]},
];

// Whether two boxes overlap.
function overlap(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

// The browsers at once, each in its own suite.
describe('key pad', {concurrency: true}, () => {
  for (const engine of engines) {
    describe(engine.name, {concurrency: 1}, () => {
      let server, browser, touch;
      before(async () => {
        server = await h.startserver();
        browser = await engine.launch();
        // A phone: a touch screen, so a coarse pointer.
        touch = await browser.newContext({viewport: {width: 412, height: 915},
                                          deviceScaleFactor: 3, hasTouch: true, isMobile: true});
      });
      after(async () => {
        await browser?.close();
        await server?.close();
      });

      // A browser that cannot be made to report a coarse pointer is asked for
      // the pad by its button, and its keys are clicked rather than tapped
      // (firefox's emulated taps on a busy machine can last long enough to
      // be long presses, which click nothing).
      async function showpad(page) {
        if (!engine.coarsepointer)
          await page.click('#keypad-toggle');
      }

      function pressbutton(page, name) {
        const button = page.getByRole('button', {name, exact: true});
        return engine.coarsepointer ? button.tap() : button.click();
      }

      for (const c of tapcases) {
        test(c.name, {timeout: 40000}, async () => {
          const page = await touch.newPage();
          try {
            const errors = h.collecterrors(page);
            await h.openfresh(page, server.url);
            await showpad(page);
            for (const name of c.taps)
              await pressbutton(page, name);
            await h.waitforkeywait(page);
            const canvas = await h.canvaspixels(page);
            assert.equal(h.firstpixeldifference(canvas, h.nativeeditor(c.codes).screen), '');
            assert.deepEqual(errors, []);
          } finally {
            await page.close();
          }
        });
      }

      test('Esc saves and ends, as Escape does', {timeout: 40000}, async () => {
        const page = await touch.newPage();
        try {
          await h.openfresh(page, server.url);
          await showpad(page);
          for (const name of [swatch('9'), 'Right', 'Paint', 'Esc: save and end'])
            await pressbutton(page, name);
          await page.waitForFunction(() => !document.getElementById('again').hidden, null,
                                     {timeout: 5000});
          assert.equal(h.firstbytedifference(await h.storedobjects(page),
                                             h.objectfile([[0, 1, 0, 9]])), '');
        } finally {
          await page.close();
        }
      });

      // Each case: a window, whether it has a touch screen, and whether the pad
      // is asked for by its button.
      const placecases = [
        {name: 'a phone shows the pad by itself, below the canvas',
         options: {viewport: {width: 412, height: 915}, deviceScaleFactor: 3, hasTouch: true,
                   isMobile: true}, button: false},
        {name: 'a landscape tablet shows the pad by itself, beside or below the canvas',
         options: {viewport: {width: 1024, height: 600}, hasTouch: true, isMobile: true},
         button: false},
        {name: 'an 800 x 600 desktop window shows the pad by its button',
         options: {viewport: {width: 800, height: 600}}, button: true},
      ];
      for (const c of placecases) {
        test(c.name, {timeout: 40000}, async () => {
          const context = await browser.newContext(c.options);
          try {
            const page = await context.newPage();
            await h.openfresh(page, server.url);
            const toggle = page.locator('#keypad-toggle');
            const bybutton = c.button || !engine.coarsepointer;
            assert.equal(await page.locator('#keypad').isVisible(), !bybutton);
            if (bybutton) {
              await toggle.click();
              await h.waitforkeywait(page);
            }
            assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
            const pad = await page.locator('#keypad').boundingBox();
            const canvas = await page.locator('#screen').boundingBox();
            assert.equal(overlap(pad, canvas), false, 'the pad lies over the canvas');
            // The keyboard still reaches the editor after a tap or click.
            await page.getByRole('button', {name: 'Right', exact: true}).click();
            await h.press(page, ['KeyA', 'Space']);
            assert.equal(h.firstpixeldifference(await h.canvaspixels(page),
                                                h.nativeeditor([...right, 0x61, 0x20]).screen), '');
            await toggle.click();
            assert.deepEqual([await page.locator('#keypad').isVisible(),
                              await toggle.getAttribute('aria-expanded')], [false, 'false']);
          } finally {
            await context.close();
          }
        });
      }
    });
  }
});
