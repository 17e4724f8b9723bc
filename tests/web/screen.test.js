// The canvas against the desktop editor's screen: after each run of keys
// every one of the canvas's 640 x 350 pixels must be the colour the native
// editor (over the scripted window, in platform/palette.h's colours) shows,
// and on the page each pixel must be a crisp square of whole device pixels.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import * as h from './harness.js';

const up = [0, 0x48], down = [0, 0x50], right = [0, 0x4D], pagedown = [0, 0x51];
const del = [0, 0x53];

// Each case: keys typed at the page, and the console codes a desktop
// keyboard gives for them, for the native model.
const screencases = [
  {name: 'first screen: grid, frames, text, colour strip, cursor', keys: [], codes: []},
  {name: 'paint, move and paint again', keys: ['5', 'Space', 'ArrowDown', 'ArrowRight', 'Space'],
   codes: [0x35, 0x20, ...down, ...right, 0x20]},
  {name: 'cursor over a painted pixel shows its complement',
   keys: ['KeyC', 'Space', 'ArrowRight', 'ArrowUp'], codes: [0x63, 0x20, ...right, ...up]},
  {name: 'every colour in a row of object 3',
   keys: ['PageDown', 'PageDown', 'PageDown',
          ...'0123456789abcdef'.split('').flatMap((ch) => [ch, 'Space', 'ArrowRight'])],
   codes: [...pagedown, ...pagedown, ...pagedown,
           ...'0123456789abcdef'.split('').flatMap((ch) => [ch.charCodeAt(0), 0x20, ...right])]},
  {name: 'filled object 9', keys: [...Array(9).fill('PageDown'), 'KeyE', 'Delete'],
   codes: [...Array(9).fill(pagedown).flat(), 0x65, ...del]},
];

describe('screen', () => {
  let server, browser, page, errors;
  before(async () => {
    server = await h.startserver();
    browser = await h.launch();
    page = await (await browser.newContext({viewport: h.viewport})).newPage();
    errors = h.collecterrors(page);
    await h.openeditor(page, server.url);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const c of screencases) {
    test(c.name, {timeout: 30000}, async () => {
      await h.openfresh(page, server.url);
      await h.press(page, c.keys);
      const canvas = await h.canvaspixels(page);
      assert.equal(h.firstpixeldifference(canvas, h.nativeeditor(c.codes).screen), '');
      assert.deepEqual(errors, []);
    });
  }

  // Where a screenshot of the page's canvas differs from the model screen
  // enlarged to scale x scale squares, or ''; the browser decodes the PNG.
  async function shownscreendifference(box, model, scale) {
    const png = await page.screenshot({clip: box});
    return page.evaluate(async ([pngbase64, modelbase64, scale, screenwidth]) => {
      const decode = (base64) => Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
      const image = await createImageBitmap(new Blob([decode(pngbase64)], {type: 'image/png'}));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const shown = context.getImageData(0, 0, image.width, image.height).data;
      const model = decode(modelbase64);
      for (let y = 0; y < image.height; y++)
        for (let x = 0; x < image.width; x++) {
          const at = (y * image.width + x) * 4;
          const from = (Math.floor(y / scale) * screenwidth + Math.floor(x / scale)) * 4;
          for (let channel = 0; channel < 4; channel++)
            if (shown[at + channel] !== model[from + channel])
              return `shown pixel (${x}, ${y}) is ${shown.slice(at, at + 4)}, expected ` +
                     `${model.slice(from, from + 4)}`;
        }
      return '';
    }, [png.toString('base64'), Buffer.from(model).toString('base64'), scale, h.screenwidth]);
  }

  for (const [viewport, scale] of [[{width: 1400, height: 900}, 2], [{width: 2000, height: 1300}, 3],
                                   [{width: 800, height: 600}, 1]]) {
    test(`crisp at ${scale}x in a ${viewport.width} x ${viewport.height} window`,
         {timeout: 30000}, async () => {
      await page.setViewportSize(viewport);
      await h.openfresh(page, server.url);
      const keys = ['3', 'Space', 'ArrowRight', 'KeyE', 'Space'];
      await h.press(page, keys);
      const box = await page.locator('#screen').boundingBox();
      assert.deepEqual([box.width, box.height], [h.screenwidth * scale, h.screenheight * scale]);
      assert.equal(await page.locator('#screen').evaluate(
                       (canvas) => getComputedStyle(canvas).imageRendering), 'pixelated');
      const model = h.nativeeditor([0x33, 0x20, ...right, 0x65, 0x20]).screen;
      assert.equal(await shownscreendifference(box, model, scale), '');
    });
  }

  test('Fullscreen button, Alt+Enter and F11 toggle fullscreen with the keyboard locked',
       {timeout: 30000}, async () => {
    await page.setViewportSize(h.viewport);
    await page.addInitScript(() => {
      window.keyboardlocks = 0;
      const lock = navigator.keyboard.lock.bind(navigator.keyboard);
      navigator.keyboard.lock = (...args) => lock(...args).then(() => window.keyboardlocks++);
    });
    await h.openfresh(page, server.url);
    const state = () => page.evaluate(() => [document.fullscreenElement?.id ?? null,
                                             window.keyboardlocks]);
    await page.click('#fullscreen');
    await page.waitForFunction(() => window.keyboardlocks === 1, null, {timeout: 5000});
    assert.deepEqual(await state(), ['display', 1]);
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => !document.fullscreenElement, null, {timeout: 5000});
    await page.keyboard.press('F11');
    await page.waitForFunction(() => window.keyboardlocks === 2, null, {timeout: 5000});
    assert.deepEqual(await state(), ['display', 2]);
    await h.press(page, ['Control+F4', 'Space']); // the fullscreen toggles gave no codes
    await h.escapeandsave(page);
    assert.equal(h.firstbytedifference(await h.storedobjects(page), h.objectfile([[0, 0, 0, 10]])),
                 '');
    assert.deepEqual(errors, []);
  });
});
