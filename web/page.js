// The page around the browser edition: its message line, its buttons, the
// canvas's whole-number scale and fullscreen. The program (spritedit.js)
// draws the canvas and reads the keys itself; this is its Module.
'use strict';

var Module = (() => {
  const screenwidth = 640, screenheight = 350;
  const sheetscale = 4;
  // This build's name in the URL of this script, for the wasm's URL: the
  // service worker answers a URL naming its build from its cache.
  const buildquery = new URL(document.currentScript.src).search;
  const loadingline = 'Loading the editor\u2026'; // index.html's, until the program runs
  const element = (id) => document.getElementById(id);

  let ready = false;     // the program has its storage
  let running = true;    // the editor runs (or is about to)
  let nextrun = null;    // between runs: starts the next one

  function say(text) {
    element('message').textContent = text;
  }

  // Where a length size is best placed in room CSS pixels from start (all in
  // CSS pixels from the page's corner): near the middle, at a whole CSS pixel
  // that is also a whole device pixel, or else at a whole device pixel; never
  // before start.
  function wholeplace(start, room, size, ratio) {
    const middle = Math.max(start, start + (room - size) / 2);
    const searched = 8;
    for (let step = 0; step <= 2 * searched; step++) {
      const place = Math.ceil(middle) + (step % 2 ? -1 : 1) * Math.ceil(step / 2);
      const device = place * ratio;
      if (place >= start && Math.abs(device - Math.round(device)) < 1e-6)
        return place;
    }
    return Math.ceil(middle * ratio - 1e-6) / ratio;
  }

  // The canvas at the largest whole number of device pixels per screen pixel
  // that fits, at least one; a box narrower than the screen's 640 device
  // pixels scales it down to its width, and a box too low lets the page
  // scroll to it. Its corner lies on a whole device pixel, so that every
  // screen pixel is crisp, the edges included.
  function fitcanvas() {
    const box = element('display'), canvas = element('screen');
    const ratio = window.devicePixelRatio || 1;
    box.style.minHeight = '';
    const devicewidth = Math.floor(box.clientWidth * ratio + 1e-6);
    const scale = Math.max(1, Math.floor(Math.min(devicewidth / screenwidth,
                                                  box.clientHeight * ratio / screenheight)));
    const width = devicewidth < screenwidth ? devicewidth : screenwidth * scale;
    const height = Math.round(width * screenheight / screenwidth);
    // Chromium lays out in 64ths of a CSS pixel: a canvas sized to a length
    // between two samples its pixels as if a little smaller, a column
    // dropped near the middle. A transform keeps the exact scale.
    canvas.style.width = `${screenwidth}px`;
    canvas.style.height = `${screenheight}px`;
    canvas.style.transform = `scale(${width / screenwidth / ratio})`;
    box.style.minHeight = `${height / ratio}px`;
    const corner = box.getBoundingClientRect();
    const left = corner.left + window.scrollX, top = corner.top + window.scrollY;
    canvas.style.left = `${wholeplace(left, box.clientWidth, width / ratio, ratio) - left}px`;
    canvas.style.top = `${wholeplace(top, box.clientHeight, height / ratio, ratio) - top}px`;
  }

  // Fullscreen locks the keyboard to the page, so that keys the browser
  // otherwise keeps (Ctrl+F4 closes the tab) reach the editor.
  async function togglefullscreen() {
    try {
      if (document.fullscreenElement) {
        await document.exitFullscreen();
        return;
      }
      await element('display').requestFullscreen();
      if (navigator.keyboard && navigator.keyboard.lock)
        await navigator.keyboard.lock();
    } catch (error) {
      say(`Fullscreen is not available here: ${error.message}`);
    }
  }

  function startnextrun() {
    element('again').hidden = true;
    running = true;
    const start = nextrun;
    nextrun = null;
    start();
  }

  function offer(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    URL.revokeObjectURL(link.href);
  }

  // The stored objects as the desktop editor would save them, or null after
  // saying why there are none.
  function storedobjects() {
    const why = Module._webreadobjects();
    if (why) {
      say(Module.UTF8ToString(why));
      return null;
    }
    const at = Module._webobjects();
    return Module.HEAPU8.slice(at, at + Module._webobjectfilesize());
  }

  // The objects as they are now: edits the editor keeps for an idle moment
  // are stored at once.
  async function currentobjects() {
    if (running && Module.finishidle)
      await Module.finishidle();
    return storedobjects();
  }

  async function download() {
    const objects = await currentobjects();
    if (objects)
      offer(new Blob([objects], {type: 'application/octet-stream'}), 'OBJECTS.DAT');
  }

  // The sheet of spritetool's grid layout at 4x, as spritetool exports it.
  async function downloadpng() {
    const objects = await currentobjects();
    if (objects)
      offer(await PageSheets.png(objects, sheetscale), 'objects.png');
  }

  // A file checked as the editor checks OBJECTS.DAT replaces the stored
  // objects; the editor then starts again on it.
  async function upload() {
    const input = element('upload');
    const file = input.files[0];
    input.value = '';
    input.blur();
    if (!file)
      return;
    const size = Module._webobjectfilesize();
    let head = new Uint8Array(await file.slice(0, size).arrayBuffer()), filesize = file.size;
    if (await PageSheets.ispng(file)) {
      const sheet = await PageSheets.objectsofpng(file);
      if (sheet.why) {
        say(`${file.name}: ${sheet.why}`);
        return;
      }
      head = sheet.objects;
      filesize = head.length;
    }
    Module.HEAPU8.set(head, Module._webuploadbuffer());
    const why = Module._webacceptupload(filesize);
    if (why) {
      say(`${file.name}: ${Module.UTF8ToString(why)}`);
      return;
    }
    say(`Loaded ${file.name}.`);
    if (running)
      Module._webclosewindow();
    else
      startnextrun();
  }

  // Buttons act on a click, then give the keyboard back to the editor. Those
  // that reach the objects wait for the program to have its storage.
  function onclick(id, action, needsobjects = true) {
    element(id).addEventListener('click', (event) => {
      event.currentTarget.blur();
      if (needsobjects && !ready)
        say('The objects are still loading.');
      else
        action();
    });
  }

  // Offline use and installing need the service worker; a browser may
  // refuse it (an insecure origin), and the page works on without. It is
  // asked for once the program runs, when the page has loaded the build into
  // the HTTP cache for the worker to copy. Each load looks for a new build's
  // worker at once (browsers wait a while).
  function registerworker() {
    if ('serviceWorker' in navigator)
      navigator.serviceWorker.register('sw.js')
          .then((registration) => registration.update())
          .catch(() => {});
  }

  function setup() {
    onclick('again', () => {
      say('');
      startnextrun();
    });
    onclick('download', download);
    onclick('download-png', downloadpng);
    onclick('fullscreen', togglefullscreen, false);
    element('upload').addEventListener('change', () => {
      if (ready)
        upload();
      else
        say('The objects are still loading.');
    });
    // Space and Enter press a focused button (or open the focused file
    // chooser), as anywhere else, rather than reaching the editor.
    window.addEventListener('keydown', (event) => {
      const control = event.target instanceof HTMLButtonElement ||
                      event.target instanceof HTMLInputElement;
      if (control && (event.key === ' ' || event.key === 'Enter'))
        event.stopPropagation();
    }, true);
    new ResizeObserver(fitcanvas).observe(element('display'));
    window.addEventListener('resize', fitcanvas);
    fitcanvas();
  }

  setup();
  return {
    thisProgram: 'spritedit',
    locateFile: (path, prefix) => prefix + path + buildquery,
    print: say,
    printErr: say,
    togglefullscreen,
    storageready() {
      ready = true;
      registerworker();
      if (element('message').textContent === loadingline)
        say(''); // the editor draws its first frame now
    },
    // The program's run ended with status; the promise starts the next.
    editorended(status) {
      running = false;
      PageStatus.ended();
      if (status === 0)
        say('Your objects are saved. Edit again to go on.');
      element('again').hidden = false;
      element('again').focus(); // Enter or Space edits again
      return new Promise((resolve) => { nextrun = resolve; });
    },
  };
})();
