// The browsers the page is tested in: Debian's chromium through
// playwright-core, and Debian's firefox-esr through puppeteer-core over
// WebDriver BiDi, wrapped to offer the part of playwright's page the tests
// use, so that one test drives either.
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

import * as h from './harness.js';

export const firefoxpath = process.env.SPRITEDIT_FIREFOX ?? '/usr/bin/firefox-esr';

const defaultviewport = {width: 1280, height: 720};
const waitpolling = 20; // milliseconds between a waited condition's checks

// A directory removed when the tests end.
function temporarydir(purpose) {
  const dir = mkdtempSync(join(tmpdir(), `spritedit-${purpose}-`));
  process.on('exit', () => rmSync(dir, {recursive: true, force: true}));
  return dir;
}

// playwright's key names that BiDi's keyboard knows by another.
const bidikeys = {Space: ' '};

// Presses a playwright key chord ("Shift+KeyC", "Alt+Enter") on a puppeteer
// keyboard: the modifiers held around the key.
async function presschord(keyboard, chord) {
  const parts = chord.length > 1 ? chord.split('+') : [chord];
  const key = parts.pop();
  for (const modifier of parts)
    await keyboard.down(modifier);
  await keyboard.press(bidikeys[key] ?? key);
  for (const modifier of parts.reverse())
    await keyboard.up(modifier);
}

// The element found by a CSS selector, as playwright's locator offers it.
function locator(page, selector) {
  return {
    textContent: () => page.$eval(selector, (element) => element.textContent),
    allTextContents: () => page.$$eval(selector,
                                       (elements) => elements.map((element) => element.textContent)),
    getAttribute: (name) => page.$eval(selector, (element, name) => element.getAttribute(name),
                                       name),
    evaluate: (fn) => page.$eval(selector, fn),
    boundingBox: async () => (await page.$(selector)).boundingBox(),
    isVisible: async () => (await page.$(selector))?.isVisible() ?? false,
    click: () => page.click(selector),
    tap: () => page.tap(selector),
  };
}

// The few roles the tests look for, as CSS: buttons by their accessible name
// (the key pad's are all labelled), the canvas by its role.
function roleselector(role, name) {
  return role === 'button' ? `button[aria-label="${name}"]` : `[role="${role}"]`;
}

// What the page offered for download (a link's click on an object URL),
// kept for the test, since BiDi gives the test no downloads.
function keepoffers() {
  const created = new Map();
  const create = URL.createObjectURL.bind(URL);
  URL.createObjectURL = (blob) => {
    const url = create(blob);
    created.set(url, blob);
    return url;
  };
  HTMLAnchorElement.prototype.click = function() {
    window.offered = {name: this.download, blob: created.get(this.href)};
  };
}

// A download as playwright gives it: its name, and a file holding it.
async function waitfordownload(page, options) {
  await page.waitForFunction(() => window.offered != null,
                             {timeout: options?.timeout ?? 30000, polling: waitpolling});
  const [name, base64] = await page.evaluate(async () => {
    const {name, blob} = window.offered;
    window.offered = null;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (const byte of bytes)
      text += String.fromCharCode(byte);
    return [name, btoa(text)];
  });
  const path = join(temporarydir('download'), name);
  writeFileSync(path, Buffer.from(base64, 'base64'));
  return {suggestedFilename: () => name, path: async () => path};
}

function wrappage(page, ratio) {
  return {
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    close: () => page.close(),
    title: () => page.title(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    waitForFunction: (fn, arg, options) =>
        page.waitForFunction(fn, {timeout: options?.timeout ?? 30000, polling: waitpolling}, arg),
    keyboard: {press: (chord) => presschord(page.keyboard, chord)},
    locator: (selector) => locator(page, selector),
    getByRole: (role, options) => locator(page, roleselector(role, options?.name)),
    click: (selector) => page.click(selector),
    focus: (selector) => page.focus(selector),
    screenshot: async (options) => Buffer.from(await page.screenshot(options)),
    setViewportSize: (viewport) => page.setViewport({...viewport, deviceScaleFactor: ratio}),
    addInitScript: (fn) => page.evaluateOnNewDocument(fn),
    addScriptTag: (options) => page.addScriptTag(options),
    on: (event, handler) => page.on(event, handler),
    // Firefox reads a chosen file when the page does, so it stays until the
    // tests end.
    setInputFiles: async (selector, {name, buffer}) => {
      const path = join(temporarydir('upload'), name);
      writeFileSync(path, buffer);
      await (await page.$(selector)).uploadFile(path);
    },
    waitForEvent: (event, options) => {
      if (event !== 'download')
        throw new Error(`no ${event} events in this wrapper`);
      return waitfordownload(page, options);
    },
  };
}

async function launchfirefox() {
  const browser = await puppeteer.launch({browser: 'firefox', executablePath: firefoxpath,
                                          headless: true});
  return {
    async newContext(options = {}) {
      const context = await browser.createBrowserContext();
      const pages = [];
      return {
        async newPage() {
          const page = await context.newPage();
          const ratio = options.deviceScaleFactor ?? 1;
          await page.setViewport({...(options.viewport ?? defaultviewport),
                                  deviceScaleFactor: ratio, hasTouch: !!options.hasTouch,
                                  isMobile: !!options.isMobile});
          await page.evaluateOnNewDocument(keepoffers);
          // Leaving a page with edits not yet stored asks first; the tests
          // leave (as playwright's chromium does without asking).
          page.on('dialog', (dialog) => dialog.accept());
          pages.push(page);
          return wrappage(page, ratio);
        },
        async setOffline(offline) {
          for (const page of pages)
            await page.setOfflineMode(offline);
        },
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

// coarsepointer: whether the browser can be made to report a touch screen's
// coarse pointer (firefox's BiDi cannot).
export const engines = [
  {name: 'chromium', launch: h.launch, coarsepointer: true},
  {name: 'firefox', launch: launchfirefox, coarsepointer: false},
];
