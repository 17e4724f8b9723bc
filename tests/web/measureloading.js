// Measures how the browser edition loads, headless in chromium, and prints
// the figures: the first frame (the editor's first canvas drawing) of a
// first visit, a reload and a visit with the service worker's copy, each
// also under DevTools' "Slow 3G" profile with the time the loading line
// first shows; the bytes each transferred; and the first frames in
// firefox-esr. Not a test: run it by hand (node tests/web/measureloading.js)
// after building build-web.
import {engines} from './engines.js';
import * as h from './harness.js';

const runs = 5;
// DevTools' Slow 3G: 400 kbit/s down (after its 0.8 factor), 2 s latency.
const slow3g = {offline: false, latency: 2000, downloadThroughput: 50000,
                uploadThroughput: 50000};

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The first canvas drawing and the first paint of the page, in the page's
// own clock.
function instrument() {
  window.measured = {firstframe: null};
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    put.apply(this, args);
    window.measured.firstframe ??= performance.now();
  };
}

async function timings(page) {
  await page.waitForFunction(() => window.measured?.firstframe != null, null,
                             {timeout: 120000});
  return page.evaluate(() => ({
    firstframe: window.measured.firstframe,
    loadingline: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null,
  }));
}

// The bytes of file bodies the server has sent (the service worker's
// fetches included).
let servedbytes = 0;

// One visit of each kind in a new profile: first, reload, a new tab with the
// worker's copy. Each visit's bytes include what the worker fetched in the
// half second after its first frame.
async function visits(browser, server, conditions) {
  const context = await browser.newContext({viewport: h.viewport});
  await context.addInitScript(instrument);
  const figures = {};
  try {
    for (const kind of ['first visit', 'reload', 'new tab, worker ready']) {
      const page = kind === 'reload' ? context.pages()[0] : await context.newPage();
      if (conditions) {
        const session = await context.newCDPSession(page);
        await session.send('Network.enable');
        await session.send('Network.emulateNetworkConditions', conditions);
      }
      const before = servedbytes;
      if (kind === 'reload')
        await page.reload();
      else
        await page.goto(server.url);
      figures[kind] = await timings(page);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForTimeout(500);
      figures[kind].bytes = servedbytes - before;
    }
  } finally {
    await context.close();
  }
  return figures;
}

async function chromiumfigures(server) {
  const browser = await h.launch();
  try {
    const all = [];
    for (let run = 0; run < runs; run++)
      all.push(await visits(browser, server, null));
    console.log('chromium, medians of', runs, 'runs:');
    for (const kind of Object.keys(all[0]))
      console.log(`  ${kind}: first frame ${median(all.map((f) => f[kind].firstframe)).toFixed(0)}` +
                  ` ms, ${median(all.map((f) => f[kind].bytes))} bytes transferred`);
    const slow = await visits(browser, server, slow3g);
    console.log('chromium, Slow 3G, one run:');
    for (const [kind, figure] of Object.entries(slow))
      console.log(`  ${kind}: loading line at ${figure.loadingline?.toFixed(0)} ms, first frame ` +
                  `${figure.firstframe.toFixed(0)} ms, ${figure.bytes} bytes transferred`);
  } finally {
    await browser.close();
  }
}

async function firefoxfigures(server) {
  const firefox = engines.find((engine) => engine.name === 'firefox');
  const browser = await firefox.launch();
  try {
    const firsts = [], reloads = [];
    for (let run = 0; run < runs; run++) {
      const context = await browser.newContext({viewport: h.viewport});
      const page = await context.newPage();
      await page.addInitScript(instrument);
      await page.goto(server.url);
      firsts.push((await timings(page)).firstframe);
      await page.reload();
      reloads.push((await timings(page)).firstframe);
      await context.close();
    }
    console.log(`firefox-esr, medians of ${runs} runs: first visit ${median(firsts).toFixed(0)} ms,` +
                ` reload ${median(reloads).toFixed(0)} ms to the first frame`);
  } finally {
    await browser.close();
  }
}

const server = await h.startserver({served: (bytes) => {
  servedbytes += bytes;
}});
try {
  await chromiumfigures(server);
  await firefoxfigures(server);
} finally {
  await server.close();
}
