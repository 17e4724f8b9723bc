// The page for people who do not see the canvas or use a mouse: axe-core's
// rules, the canvas's text alternative following the editor's object and
// colour, Space and Enter on focused buttons, the heading and the title.
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {after, before, describe, test} from 'node:test';

import {engines} from './engines.js';
import * as h from './harness.js';

const axepath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

const label = (objnum, colour, name) => `Editing object ${objnum}, colour ${colour} (${name})`;

// Each case: keys typed, and the canvas's text alternative after them.
const labelcases = [
  {name: 'the start: object 0, colour 1', keys: [], label: label(0, 1, 'blue')},
  {name: 'a digit selects its colour', keys: ['7'], label: label(0, 7, 'light grey')},
  {name: 'a letter selects colour 10 to 15', keys: ['KeyE'], label: label(0, 14, 'yellow')},
  {name: 'a capital letter too', keys: ['Shift+KeyC'], label: label(0, 12, 'light red')},
  {name: 'F7 is an alias of A', keys: ['F7'], label: label(0, 10, 'light green')},
  {name: 'Alt+B is an alias of 0', keys: ['Alt+KeyB'], label: label(0, 0, 'black')},
  {name: 'Page Down and Q go to the next object', keys: ['PageDown', 'Shift+KeyQ'],
   label: label(2, 1, 'blue')},
  {name: 'Page Up and I go back', keys: ['PageDown', 'PageDown', 'PageDown', 'PageUp',
                                         'Shift+KeyI'], label: label(1, 1, 'blue')},
  {name: 'Page Up stops at object 0', keys: ['PageUp'], label: label(0, 1, 'blue')},
  {name: 'Page Down stops at object 15', keys: Array(17).fill('PageDown'),
   label: label(15, 1, 'blue')},
  {name: 'painting and moving change neither', keys: ['5', 'Space', 'ArrowRight', 'Delete'],
   label: label(0, 5, 'magenta')},
  {name: 'Escape ends the run', keys: ['5', 'Escape'], label: 'The editor is not running'},
  {name: 'keys after the end are not followed', keys: ['5', 'Escape', '9'],
   label: 'The editor is not running'},
];

// The browsers at once, each in its own suite.
describe('accessibility', {concurrency: true}, () => {
  for (const engine of engines) {
    describe(engine.name, {concurrency: 1}, () => {
      let server, browser, page, errors;
      before(async () => {
        server = await h.startserver();
        browser = await engine.launch();
        page = await (await browser.newContext({viewport: h.viewport})).newPage();
        errors = h.collecterrors(page);
      });
      after(async () => {
        await browser?.close();
        await server?.close();
      });

      for (const c of labelcases) {
        test(`text alternative: ${c.name}`, {timeout: 30000}, async () => {
          await h.openfresh(page, server.url);
          for (const key of c.keys)
            await page.keyboard.press(key);
          const canvas = page.getByRole('img');
          await page.waitForFunction((expected) => document.getElementById('screen')
                                                       .getAttribute('aria-label') === expected,
                                     c.label, {timeout: 5000}).catch(() => {});
          assert.equal(await canvas.getAttribute('aria-label'), c.label);
          assert.deepEqual(errors, []);
        });
      }

      test('a new run starts again at object 0 in colour 1', {timeout: 30000}, async () => {
        await h.openfresh(page, server.url);
        await h.press(page, ['PageDown', 'KeyD']);
        await h.escapeandsave(page);
        await page.click('#again');
        await h.waitforkeywait(page);
        assert.equal(await page.getByRole('img').getAttribute('aria-label'), label(0, 1, 'blue'));
      });

      // Each case: the key pressed on the focused Key pad button.
      for (const key of ['Space', 'Enter']) {
        test(`${key} presses a focused button and does not reach the editor`, {timeout: 30000},
             async () => {
          await h.openfresh(page, server.url);
          await page.focus('#keypad-toggle');
          await page.keyboard.press(key);
          await page.waitForFunction(() => !document.getElementById('keypad').hidden, null,
                                     {timeout: 5000});
          await h.press(page, ['ArrowRight']); // focus went back to the editor
          await page.focus('#keypad-toggle');
          await page.keyboard.press(key);
          await page.waitForFunction(() => document.getElementById('keypad').hidden, null,
                                     {timeout: 5000});
          await h.waitforkeywait(page);
          const model = h.nativeeditor([0, 0x4D]).screen; // Space would have painted
          assert.equal(h.firstpixeldifference(await h.canvaspixels(page), model), '');
        });
      }

      test('one level-one heading, and the title names the objects as the user knows them',
           {timeout: 30000}, async () => {
        await h.openfresh(page, server.url);
        assert.deepEqual(await page.locator('h1').allTextContents(), ['spritedit']);
        assert.equal(await page.title(), 'spritedit \u2014 OBJECTS.DAT in this browser \u2014 ' +
                                          'object 0, colour 1 (blue)');
      });

      // Each case: what is shown when axe-core runs.
      const axecases = [
        {name: 'the editor running', keys: [], keypad: false},
        {name: 'the key pad shown', keys: [], keypad: true},
        {name: 'the run ended, Edit again offered', keys: ['Escape'], keypad: false},
      ];
      for (const c of axecases) {
        test(`axe-core finds no violations: ${c.name}`, {timeout: 30000}, async () => {
          await h.openfresh(page, server.url);
          if (c.keypad)
            await page.click('#keypad-toggle');
          for (const key of c.keys)
            await page.keyboard.press(key);
          await page.addScriptTag({path: axepath});
          const violations = await page.evaluate(async () => {
            const results = await axe.run(document);
            return results.violations.map((violation) => `${violation.id}: ${
                violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
          });
          assert.deepEqual(violations, []);
        });
      }
    });
  }
});
