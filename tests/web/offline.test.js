// The installable, offline site: its manifest and icons, a reload with no
// network, and a new build taking over at the next load.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {cpSync, readdirSync, readFileSync, statSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {engines} from './engines.js';
import * as h from './harness.js';

// The icon of the desktop's build at size, drawn by its own (libpng) tool.
function desktopicon(size) {
  const work = h.temporarydir();
  try {
    const path = join(work.dir, 'icon.png');
    execFileSync(join(h.nativedir, 'desktop/makeicon'), [String(size), path]);
    return readFileSync(path);
  } finally {
    work.remove();
  }
}

async function cachenames(page) {
  return page.evaluate(() => caches.keys());
}

// Whether the service worker controls the page, with nothing newer waiting,
// and keeps its build in a cache of its own (by the name cachename, when
// given).
function workerready(page, cachename) {
  return page.evaluate(async (cachename) => {
    const registration = await navigator.serviceWorker.getRegistration();
    const names = await caches.keys();
    return registration?.active?.state === 'activated' && !registration.installing &&
           !registration.waiting && navigator.serviceWorker.controller != null &&
           names.length === 1 && (cachename === null || names[0] === cachename);
  }, cachename);
}

// Waits (up to five seconds) for workerready.
async function waitforworker(page, cachename = null) {
  const pause = 50, tries = 100;
  for (let i = 0; i < tries; i++) {
    if (await workerready(page, cachename))
      return;
    await new Promise((done) => setTimeout(done, pause));
  }
  assert.fail(`no service worker ready with ${cachename ?? 'its cache'}`);
}

// The browsers at once, each in its own suite.
describe('offline and installable', {concurrency: true}, () => {
  for (const engine of engines) {
    describe(engine.name, {concurrency: 1}, () => {
      let browser, site, server, servedbytes = 0;
      before(async () => {
        browser = await engine.launch();
        // A copy of the site, which the new-build case changes.
        site = h.temporarydir();
        cpSync(h.sitedir, site.dir, {recursive: true});
        server = await h.startserver({root: site.dir, served: (bytes) => {
          servedbytes += bytes;
        }});
      });
      after(async () => {
        await browser?.close();
        await server?.close();
        site?.remove();
      });

      const iconsizes = [192, 512];
      for (const size of iconsizes) {
        test(`the manifest's ${size} px icon is the desktop icon's art`, {timeout: 30000},
             async () => {
          const context = await browser.newContext();
          try {
            const page = await context.newPage();
            await page.goto(server.url);
            const manifest = await page.evaluate(
                () => fetch('manifest.webmanifest').then((response) => response.json()));
            assert.deepEqual([manifest.name, manifest.display, manifest.start_url],
                             ['spritedit', 'standalone', './']);
            const icon = manifest.icons.find((entry) => entry.sizes === `${size}x${size}`);
            assert.equal(icon?.type, 'image/png');
            const shown = readFileSync(join(site.dir, icon.src));
            assert.equal(await h.pngdifference(page, shown, desktopicon(size)), '');
          } finally {
            await context.close();
          }
        });
      }

      test('a reload with no network starts the editor and keeps its keys', {timeout: 30000},
           async () => {
        const context = await browser.newContext({viewport: h.viewport});
        try {
          const page = await context.newPage();
          const errors = h.collecterrors(page);
          await h.openfresh(page, server.url);
          await waitforworker(page);
          await context.setOffline(true);
          await page.reload();
          await h.waitforkeywait(page);
          await h.press(page, ['KeyB', 'Space', 'ArrowDown', 'Space']);
          const canvas = await h.canvaspixels(page);
          const model = h.nativeeditor([0x62, 0x20, 0, 0x50, 0x20]).screen;
          assert.equal(h.firstpixeldifference(canvas, model), '');
          assert.equal(await page.evaluate(() => navigator.onLine), false);
          // The reload's own failures would be console errors.
          assert.deepEqual(errors, []);
        } finally {
          await context.close();
        }
      });

      test('a first visit loads each file once, the worker copying the page\'s loads',
           {timeout: 30000}, async () => {
        const context = await browser.newContext({viewport: h.viewport});
        try {
          const page = await context.newPage();
          const before = servedbytes;
          await h.openfresh(page, server.url);
          await waitforworker(page);
          // The worker fetches the page, manifest and icons again (a new
          // build's may differ from the copies the browser keeps), and the
          // look for a new build may fetch the worker's script again.
          const again = ['index.html', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png',
                         'sw.js'];
          const allowed = [...readdirSync(site.dir), ...again]
                              .reduce((sum, name) => sum + statSync(join(site.dir, name)).size, 0);
          assert.ok(servedbytes - before <= allowed,
                    `${servedbytes - before} bytes served, at most ${allowed} expected`);
        } finally {
          await context.close();
        }
      });

      test('a visit with the worker ready fetches the page, not the build\'s files',
           {timeout: 30000}, async () => {
        const context = await browser.newContext({viewport: h.viewport});
        try {
          const page = await context.newPage();
          await h.openfresh(page, server.url);
          await waitforworker(page);
          const before = servedbytes;
          await page.reload();
          await h.waitforkeywait(page);
          await waitforworker(page);
          // At most the page, the worker (looked at for a new build), the
          // manifest and the icon: no script, style sheet or wasm.
          const allowed = ['index.html', 'sw.js', 'manifest.webmanifest', 'icon-192.png']
                              .reduce((sum, name) => sum + statSync(join(site.dir, name)).size, 0);
          assert.ok(servedbytes - before <= allowed,
                    `${servedbytes - before} bytes served, at most ${allowed} expected`);
        } finally {
          await context.close();
        }
      });

      test('a new build is shown at the next load and its cache replaces the old',
           {timeout: 30000}, async () => {
        const context = await browser.newContext({viewport: h.viewport});
        try {
          const page = await context.newPage();
          await h.openfresh(page, server.url);
          await waitforworker(page);
          const [oldcache] = await cachenames(page);
          assert.match(oldcache, /^spritedit-[0-9a-f]{16}$/);
          // The new build: another heading, and so another worker and cache name.
          const index = join(site.dir, 'index.html'), worker = join(site.dir, 'sw.js');
          writeFileSync(index, readFileSync(index, 'utf8').replace('<h1>spritedit</h1>',
                                                                   '<h1>spritedit, rebuilt</h1>'));
          const newbuild = '0123456789abcdef', newcache = `spritedit-${newbuild}`;
          writeFileSync(worker, readFileSync(worker, 'utf8')
                                    .replace(oldcache.slice('spritedit-'.length), newbuild));
          await page.reload();
          await h.waitforkeywait(page);
          assert.equal(await page.locator('h1').textContent(), 'spritedit, rebuilt');
          await waitforworker(page, newcache);
          await context.setOffline(true);
          await page.reload();
          await h.waitforkeywait(page);
          assert.equal(await page.locator('h1').textContent(), 'spritedit, rebuilt');
        } finally {
          await context.close();
        }
      });
    });
  }
});
