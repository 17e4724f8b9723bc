// The site under the strictest policy it is documented to need: every file
// its own, nothing inline, no data: URL. The editor must start, paint and
// show crisply, with no policy violation reported.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {engines} from './engines.js';
import * as h from './harness.js';

const policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

// Each case: the policy served, and whether the editor must run under it.
const policycases = [
  {name: 'the documented policy lets the editor run', policy, runs: true},
  {name: 'without wasm-unsafe-eval the program cannot start (the policy is not too loose)',
   policy: "default-src 'self'; script-src 'self'", runs: false},
];

// The browsers at once, each in its own suite.
describe('strict content security policy', {concurrency: true}, () => {
  for (const engine of engines) {
    describe(engine.name, {concurrency: 1}, () => {
      let browser;
      before(async () => {
        browser = await engine.launch();
      });
      after(async () => {
        await browser?.close();
      });

      for (const c of policycases) {
        test(c.name, {timeout: 40000}, async () => {
          const server = await h.startserver({headers: {'Content-Security-Policy': c.policy}});
          const context = await browser.newContext({viewport: h.viewport});
          try {
            const page = await context.newPage();
            await page.addInitScript(() => {
              window.violations = [];
              document.addEventListener('securitypolicyviolation',
                                        (event) => window.violations.push(event.violatedDirective));
            });
            const errors = h.collecterrors(page);
            await page.goto(server.url);
            if (!c.runs) {
              await page.waitForFunction(() => window.violations.length > 0, null, {timeout: 5000});
              assert.equal(await page.evaluate(() => Module.wakeforkey == null), true);
              return;
            }
            await h.waitforkeywait(page);
            await h.press(page, ['4', 'Space']);
            const style = await page.locator('#screen').evaluate((canvas) => {
              const computed = getComputedStyle(canvas);
              return [computed.imageRendering, computed.position];
            });
            assert.deepEqual(style, ['pixelated', 'absolute']); // the style sheet applied
            const canvas = await h.canvaspixels(page);
            assert.equal(h.firstpixeldifference(canvas, h.nativeeditor([0x34, 0x20]).screen), '');
            assert.deepEqual(await page.evaluate(() => window.violations), []);
            assert.deepEqual(errors, []);
          } finally {
            await context.close();
            await server.close();
          }
        });
      }
    });
  }
});
