// The canvas on screens of every size and pixel ratio: never cut off, its
// corner on a whole device pixel, every screen pixel a crisp square of
// whole device pixels where the window is wide enough, and no scrolling
// from 800 x 600 up.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {engines} from './engines.js';
import * as h from './harness.js';

const right = [0, 0x4D];
const keys = ['3', 'Space', 'ArrowRight', 'KeyE', 'Space'];
const codes = [0x33, 0x20, ...right, 0x65, 0x20];
const black = [0, 0, 0, 255];
const margin = 2; // device pixels of page checked around the canvas

// Each case: a window (CSS pixels) and its device pixel ratio, and the device
// pixels per screen pixel expected (0: scaled down to the window's width).
const layoutcases = [
  {name: 'a 1366 x 768 laptop at 1.25 lands on whole device pixels',
   viewport: {width: 1366, height: 768}, ratio: 1.25, scale: 2},
  {name: 'a 1280 x 720 screen at 1.5 lands on whole device pixels',
   viewport: {width: 1280, height: 720}, ratio: 1.5, scale: 2},
  {name: '800 x 600 shows the screen once, unscrolled',
   viewport: {width: 800, height: 600}, ratio: 1, scale: 1},
  {name: 'a phone at 3 keeps one device pixel a screen pixel, none dropped mid-row',
   viewport: {width: 412, height: 915}, ratio: 3, scale: 1},
  {name: 'a window narrower than 640 device pixels scales the canvas down, not off',
   viewport: {width: 500, height: 700}, ratio: 1, scale: 0},
];

// The browsers at once, each in its own suite.
describe('layout', {concurrency: true}, () => {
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

      // Where a screenshot of the window, in device pixels, differs from the model
      // screen enlarged scale times at corner (device pixels) inside black page,
      // for the canvas and margin pixels around it.
      async function shownscreendifference(page, corner, model, scale) {
        const png = await page.screenshot();
        return page.evaluate(async ([pngbase64, modelbase64, corner, scale, margin, black, screen]) => {
          const decode = (base64) => Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
          const image = await createImageBitmap(new Blob([decode(pngbase64)], {type: 'image/png'}));
          const canvas = new OffscreenCanvas(image.width, image.height);
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          const shown = context.getImageData(0, 0, image.width, image.height).data;
          const model = decode(modelbase64);
          for (let y = corner.y - margin; y < corner.y + screen.height * scale + margin; y++)
            for (let x = corner.x - margin; x < corner.x + screen.width * scale + margin; x++) {
              const sx = Math.floor((x - corner.x) / scale), sy = Math.floor((y - corner.y) / scale);
              const inside = sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height;
              const from = (sy * screen.width + sx) * 4;
              const expected = inside ? Array.from(model.slice(from, from + 4)) : black;
              const at = (y * image.width + x) * 4;
              if (expected.some((value, channel) => shown[at + channel] !== value))
                return `shown pixel (${x}, ${y}) is ${shown.slice(at, at + 4)}, expected ${expected}`;
            }
          return '';
        }, [png.toString('base64'), Buffer.from(model).toString('base64'), corner, scale, margin,
            black, {width: h.screenwidth, height: h.screenheight}]);
      }

      for (const c of layoutcases) {
        test(c.name, {timeout: 40000}, async () => {
          const context = await browser.newContext({viewport: c.viewport,
                                                    deviceScaleFactor: c.ratio});
          try {
            const page = await context.newPage();
            const errors = h.collecterrors(page);
            await h.openfresh(page, server.url);
            await h.press(page, keys);
            const placed = await page.locator('#screen').evaluate((canvas) => {
              const box = canvas.getBoundingClientRect();
              return {x: box.x + scrollX, y: box.y + scrollY, width: box.width, height: box.height,
                      scrollwidth: document.documentElement.scrollWidth,
                      scrollheight: document.documentElement.scrollHeight};
            });
            // Device pixels of a CSS length; layout keeps lengths in 64ths of a CSS
            // pixel, so a whole number of device pixels may come back a 64th off.
            const device = (css) => {
              const pixels = css * c.ratio;
              return Math.abs(pixels - Math.round(pixels)) <= c.ratio / 64 ? Math.round(pixels)
                                                                            : pixels;
            };
            if (c.scale === 0) {
              assert.deepEqual([placed.x >= 0, placed.x + placed.width <= c.viewport.width],
                               [true, true], 'the canvas lies inside the window');
              assert.equal(device(placed.width), Math.floor(c.viewport.width * c.ratio));
              // The page scrolls to the canvas's bottom edge if it must.
              assert.ok(placed.scrollheight >= placed.y + placed.height);
            } else {
              assert.deepEqual([device(placed.width), device(placed.height)],
                               [h.screenwidth * c.scale, h.screenheight * c.scale]);
              assert.deepEqual([Number.isInteger(device(placed.x)), Number.isInteger(device(placed.y))],
                               [true, true], `corner at ${placed.x}, ${placed.y}`);
              assert.deepEqual([placed.scrollwidth, placed.scrollheight],
                               [c.viewport.width, c.viewport.height], 'no scrolling');
              const corner = {x: device(placed.x), y: device(placed.y)};
              assert.equal(await shownscreendifference(page, corner, h.nativeeditor(codes).screen,
                                                       c.scale), '');
            }
            assert.deepEqual(errors, []);
          } finally {
            await context.close();
          }
        });
      }
    });
  }
});
