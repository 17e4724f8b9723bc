// Measures the browser edition against its targets, headless, and prints the
// figures: the first visit's transfer, page load to first frame (warm), key
// press to canvas updated, what the page does while it waits for a key, and
// the time from a first unsaved edit to its bytes stored under steady keys.
// Not a test: run it by hand (node tests/web/measure.js) after building
// build-web.
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';

import * as h from './harness.js';

const loads = 21, presses = 201, idleseconds = 5, keygapms = 400, steadyseconds = 5;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Times the first frame and each present, counts timers, in the page itself.
function instrument() {
  window.measured = {firstframe: null, presents: [], keydowns: [], timers: 0, frames: 0,
                     stored: []};
  // Each save stored, timed: the page's store is made after its scripts ran.
  document.addEventListener('DOMContentLoaded', () => {
    const create = objectstore.create;
    objectstore.create = (...args) => {
      const store = create(...args);
      const save = store.save;
      store.save = async (bytes) => {
        await save(bytes);
        window.measured.stored.push(performance.now());
      };
      return store;
    };
  });
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    put.apply(this, args);
    const now = performance.now();
    window.measured.firstframe ??= now;
    window.measured.presents.push(now);
  };
  window.addEventListener('keydown', () => window.measured.keydowns.push(performance.now()),
                          true);
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
    const original = window[name];
    window[name] = function(...args) {
      window.measured.timers++;
      return original.apply(this, args);
    };
  }
}

async function pageload(page, url) {
  const times = [];
  for (let i = 0; i < loads; i++) {
    await h.openeditor(page, url);
    times.push(await page.evaluate(() => window.measured.firstframe));
  }
  return times.slice(1); // the first load is the cold one
}

async function keylatency(page) {
  const keys = ['ArrowRight', 'ArrowLeft', 'Space', 'ArrowDown', 'ArrowUp'];
  const latencies = [];
  for (let i = 0; i < presses; i++) {
    await page.evaluate(() => {
      window.measured.keydowns = [];
      window.measured.presents = [];
    });
    await page.keyboard.press(keys[i % keys.length]);
    await h.waitforkeywait(page);
    const {keydowns, presents} = await page.evaluate(() => window.measured);
    latencies.push(presents[0] - keydowns[0]);
  }
  return latencies;
}

// Script time and timers over idleseconds of waiting for a key, after
// action (which the figures include).
async function idle(page, action = async () => {}) {
  const session = await page.context().newCDPSession(page);
  await session.send('Performance.enable');
  const metric = async (name) =>
    (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const timersbefore = await page.evaluate(() => window.measured.timers);
  const scriptbefore = await metric('ScriptDuration');
  const tasksbefore = await metric('TaskDuration');
  await action();
  await new Promise((done) => setTimeout(done, idleseconds * 1000));
  return {
    scriptms: (await metric('ScriptDuration') - scriptbefore) * 1000,
    taskms: (await metric('TaskDuration') - tasksbefore) * 1000,
    timers: await page.evaluate(() => window.measured.timers) - timersbefore,
  };
}

// Keys every keygapms for steadyseconds, every other one an edit; returns the
// worst time from an edit that followed a stored state (or the start) to the
// next save stored.
async function steadykeys(page) {
  const keys = ['Space', 'ArrowRight'];
  const edits = [];
  await page.evaluate(() => { window.measured.stored = []; });
  for (let i = 0; i * keygapms < steadyseconds * 1000; i++) {
    if (keys[i % 2] === 'Space')
      edits.push(await page.evaluate(() => performance.now()));
    await page.keyboard.press(keys[i % 2]);
    await new Promise((done) => setTimeout(done, keygapms));
  }
  await new Promise((done) => setTimeout(done, 1500));
  const stored = await page.evaluate(() => window.measured.stored);
  let worst = 0, since = -Infinity;
  for (const edit of edits) {
    if (edit < since)
      continue; // an edit while another is unsaved
    const next = stored.find((time) => time > edit);
    worst = Math.max(worst, (next ?? Infinity) - edit);
    since = next ?? Infinity;
  }
  return {worst, edits: edits.length, stores: stored.length};
}

// Everything a first visit loads, gzipped as a server would send it.
let total = 0, totalgzipped = 0;
const page = readFileSync(join(h.sitedir, 'index.html'), 'utf8');
const named = [...page.matchAll(/(?:src|href)="([^"?]+)/g)].map((match) => match[1]);
for (const name of ['index.html', ...named.filter((name) => !name.startsWith('data:')),
                    'spritedit.js', 'spritedit.wasm']) {
  const bytes = readFileSync(join(h.sitedir, name));
  const gzipped = gzipSync(bytes, {level: 9}).length;
  total += bytes.length;
  totalgzipped += gzipped;
  console.log(`${name}: ${bytes.length} bytes, ${gzipped} gzipped`);
}
console.log(`first visit: ${total} bytes, ${totalgzipped} gzipped`);

const server = await h.startserver();
const browser = await h.launch();
try {
  const page = await (await browser.newContext({viewport: h.viewport})).newPage();
  await page.addInitScript(instrument);
  const load = await pageload(page, server.url);
  console.log(`page load to first frame, warm: median ${median(load).toFixed(1)} ms ` +
              `(${loads - 1} loads, ${Math.min(...load).toFixed(1)} to ` +
              `${Math.max(...load).toFixed(1)})`);
  const latency = await keylatency(page);
  console.log(`key press to canvas updated: median ${median(latency).toFixed(3)} ms ` +
              `(${presses} presses, max ${Math.max(...latency).toFixed(3)})`);
  await h.escapeandsave(page); // nothing unsaved: no autosave timer pending
  await page.click('#again');
  await h.waitforkeywait(page);
  const waiting = await idle(page);
  console.log(`idle ${idleseconds} s waiting for a key: script ${waiting.scriptms.toFixed(2)} ms, ` +
              `all tasks ${waiting.taskms.toFixed(2)} ms, timers set ${waiting.timers}`);
  const afteredit = await idle(page, () => h.press(page, ['Space']));
  console.log(`an edit, then ${idleseconds} s idle (its save included): ` +
              `script ${afteredit.scriptms.toFixed(2)} ms, ` +
              `all tasks ${afteredit.taskms.toFixed(2)} ms, timers set ${afteredit.timers}`);
  const steady = await steadykeys(page);
  console.log(`steady keys every ${keygapms} ms for ${steadyseconds} s: worst first unsaved ` +
              `edit to stored bytes ${steady.worst.toFixed(0)} ms (${steady.edits} edits, ` +
              `${steady.stores} stores)`);
} finally {
  await browser.close();
  await server.close();
}
