// The page around the browser edition: its message lines, its buttons, the
// canvas's whole-number scale and fullscreen, loading the program, and
// keeping what the program saves. The program (spritedit.js) draws the canvas
// and reads the keys itself; this is its Module. It saves OBJECTS.DAT into a
// directory in memory; each save is then stored in the page's own IndexedDB
// (store.js) while the editor goes on, and only this tab stores while it
// holds its page's lock (tabs.js).
'use strict';

var Module = (() => {
  const screenwidth = 640, screenheight = 350;
  const sheetscale = 4;
  const objectsdir = '/objects';
  const objectspath = `${objectsdir}/OBJECTS.DAT`;
  // The editor's history of the file, kept beside it where it keeps one.
  const historypath = `${objectsdir}/.OBJECTS.DAT.history`;
  const element = (id) => document.getElementById(id);
  // This build's name in the URL of this script, for the program's URLs: the
  // service worker answers a URL naming its build from its cache.
  const buildquery = new URL(document.currentScript.src).search;

  // What the page knows of the program and its objects; read by the tests.
  const state = {
    loadfailure: null,    // why the program could not be loaded
    ready: false,         // the program runs and has its objects
    running: true,        // the editor runs (or is about to)
    waitingforkey: false, // the editor waits for a key
    unsaved: false,       // the editor holds edits it has not saved
    editing: false,       // this tab holds the lock: its saves are stored
    storing: false,       // a save is on its way to storage
  };
  let nextrun = null;     // between runs: starts the next one
  let replacement = null; // objects the next run starts on
  let showing = Promise.resolve(); // the objects stored last being shown
  let loadingshown = true;

  function say(text) {
    loadingshown = false;
    element('message').textContent = text;
  }

  // A line about loading, which the first frame clears.
  function sayloading(text) {
    say(text);
    loadingshown = true;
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

  // ---- Keeping the objects ----

  const storage = {
    store: null,
    failure: null,   // why storing stopped working, or null
    unkept: null,    // why nothing is kept in this browser at all, or null
    persisted: false,
    asked: false,    // navigator.storage.persist() has been asked
    savedat: null,   // when the last save was stored
    queued: null,    // the newest files waiting to be stored
    snapshot: false, // the files are read once the program's save is done
    flight: null,    // the promise of the storing under way
  };

  // The storage line: how the objects are kept, or why they are not.
  function tellstorage() {
    let text;
    if (storage.unkept)
      text = `Your objects are not kept in this browser (${storage.unkept}): download them ` +
             'before you leave.';
    else if (!state.editing)
      text = 'Being edited in another tab: shown here read-only.';
    else if (storage.failure?.conflict)
      text = 'Another tab stored newer objects, so this tab\'s edits were not stored: ' +
             'download them to keep them.';
    else if (storage.failure)
      text = `Your objects were not stored (${storage.failure.message}): download them to keep ` +
             'them.';
    else
      text = `Your objects are kept in this browser ${storage.persisted ? 'persistently'
             : 'until it needs space'}` +
             (storage.savedat ? `; stored at ${storage.savedat.toLocaleTimeString()}.` : '.');
    element('storage').textContent = text;
    element('takeover').hidden = state.editing || storage.unkept != null;
  }

  async function storequeued() {
    while (storage.queued) {
      const files = storage.queued;
      storage.queued = null;
      try {
        await storage.store.save(files);
        storage.failure = null;
        storage.savedat = new Date();
        tabs.announce();
      } catch (error) {
        storage.failure = error;
      }
      tellstorage();
    }
    state.storing = false;
    storage.flight = null;
  }

  function readfile(path) {
    return FS.analyzePath(path).exists ? FS.readFile(path) : null;
  }

  function writefile(path, bytes) {
    if (bytes)
      FS.writeFile(path, bytes);
    else if (FS.analyzePath(path).exists)
      FS.unlink(path);
  }

  // The program saved OBJECTS.DAT: once the program has done the rest of its
  // save (its history), the files go to storage behind its back.
  function keep() {
    if (!state.editing || storage.unkept || storage.snapshot)
      return;
    storage.snapshot = true;
    queueMicrotask(() => {
      storage.snapshot = false;
      storage.queued = {objects: FS.readFile(objectspath), history: readfile(historypath)};
      if (!storage.flight) {
        state.storing = true;
        storage.flight = storequeued();
      }
    });
  }

  // Resolves once every save so far is stored or has failed; a save whose
  // files are still to be read is waited for too.
  async function stored() {
    await null;
    while (storage.flight)
      await storage.flight;
  }

  async function askpersistence() {
    if (storage.asked || !navigator.storage?.persist)
      return;
    storage.asked = true;
    storage.persisted = await navigator.storage.persist();
    tellstorage();
  }

  // Whether path names OBJECTS.DAT, however the program spells it.
  function isobjectfile(path) {
    try {
      return FS.lookupPath(path).node === FS.lookupPath(objectspath).node;
    } catch {
      return false; // one of them is not there
    }
  }

  // Watches the program's renames for the one that puts a save in place.
  function watchsaves() {
    const rename = FS.rename;
    FS.rename = (from, to) => {
      rename(from, to);
      if (isobjectfile(to))
        keep();
    };
  }

  // Before the program starts: its objects from storage into memory, and
  // whether this tab edits them.
  async function loadobjects() {
    FS.mkdir(objectsdir);
    FS.chdir(objectsdir);
    watchsaves();
    storage.store = objectstore.create((why) => {
      storage.failure = new Error(why);
      tellstorage();
    });
    state.editing = await tabs.claim();
    try {
      const files = await storage.store.load();
      if (files) {
        FS.writeFile(objectspath, files.objects);
        writefile(historypath, files.history);
      }
      storage.persisted = await navigator.storage?.persisted?.() ?? false;
    } catch (error) {
      storage.unkept = error.message;
    }
    tellstorage();
    setkeysheld();
  }

  // A tab that does not edit shows its objects but keeps its keys from them.
  function setkeysheld() {
    Module.keysheld = !state.editing && !storage.unkept;
  }

  // The editing tab was asked to let go: what it holds is stored, then it
  // shows its objects read-only.
  async function letgo() {
    if (state.running && state.unsaved && Module.finishidle)
      await Module.finishidle();
    await stored();
    state.editing = false;
    setkeysheld();
    tellstorage();
    say('The objects are now edited in another tab.');
  }

  // Starts again on the objects stored last, which replace this tab's (it
  // did not keep them); editing says whether this tab then edits them. One
  // at a time: a takeover waits for the showing under way.
  function showstored(editing) {
    showing = showing.then(() => replacestored(editing));
    return showing;
  }

  async function replacestored(editing) {
    let files;
    try {
      files = await storage.store.load();
    } catch (error) {
      storage.failure = error;
      tellstorage();
      return;
    }
    const taken = new Promise((resolve) => {
      replacement = {files: files ?? {objects: null, history: null}, editing, taken: resolve};
    });
    if (state.running)
      Module._webclosewindow(); // the run ends, and the next starts on them
    else
      takereplacement();
    await taken;
  }

  // Takes the editing over from another tab.
  async function edithere() {
    element('takeover').disabled = true; // one request is enough
    await tabs.takeover();
    element('takeover').disabled = false;
    await showstored(true);
  }

  // A tab showing the objects read-only follows the editing tab's saves.
  function followstored() {
    if (!state.editing && !storage.unkept && !element('takeover').disabled)
      showstored(false);
  }

  function takereplacement() {
    writefile(objectspath, replacement.files.objects);
    writefile(historypath, replacement.files.history);
    if (replacement.editing) {
      state.editing = true;
      storage.failure = null;
      setkeysheld();
      tellstorage();
      say('');
    }
    replacement.taken();
    replacement = null;
  }

  const tabs = onetab.create(objectstore.databasename(), {letgo, stored: followstored});

  // Hidden may be the last moment the page runs: unsaved edits are saved now.
  function savebeforeleaving() {
    if (state.running && state.unsaved && Module.finishidle)
      Module.finishidle();
  }

  function unkeptedits() {
    return state.editing && !storage.unkept &&
           (state.unsaved || state.storing || storage.failure != null);
  }

  // ---- Loading the program ----

  function loadfailed(why) {
    if (state.loadfailure)
      return;
    state.loadfailure = why;
    say(`The editor could not be loaded (${why}). Reload the page to try again.`);
  }

  // Fetches the wasm, telling the bytes received on the way.
  async function fetchwasm() {
    const response = await fetch(`spritedit.wasm${buildquery}`);
    if (!response.ok)
      throw new Error(`spritedit.wasm: ${response.status} ${response.statusText}`);
    const reader = response.body.getReader();
    const chunks = [];
    let received = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done)
        break;
      chunks.push(value);
      received += value.length;
      if (loadingshown)
        sayloading(`Loading the editor: ${Math.round(received / 1024)} KB received.`);
    }
    return new Blob(chunks).arrayBuffer();
  }

  function loadprogram() {
    const script = document.createElement('script');
    script.src = `spritedit.js${buildquery}`;
    script.onerror = () => loadfailed('spritedit.js could not be fetched');
    document.body.append(script);
  }

  // ---- Buttons ----

  function startnextrun() {
    element('again').hidden = true;
    state.running = true;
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

  // The objects as the desktop editor would save them, or null after saying
  // why there are none.
  function savedobjects() {
    const why = Module._webreadobjects();
    if (why) {
      say(Module.UTF8ToString(why));
      return null;
    }
    const at = Module._webobjects();
    return Module.HEAPU8.slice(at, at + Module._webobjectfilesize());
  }

  // The objects as they are now: edits the editor keeps for an idle moment
  // are saved at once.
  async function currentobjects() {
    if (state.running && Module.finishidle)
      await Module.finishidle();
    return savedobjects();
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

  // A file checked as the editor checks OBJECTS.DAT replaces the objects;
  // the editor then starts again on it.
  async function upload() {
    const input = element('upload');
    const file = input.files[0];
    input.value = '';
    input.blur();
    if (!file)
      return;
    if (!state.editing && !storage.unkept) {
      say(`${file.name}: not loaded, since the objects are being edited in another tab.`);
      return;
    }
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
    if (state.running)
      Module._webclosewindow();
    else
      startnextrun();
  }

  // Why the objects cannot be reached yet, or null.
  function unreachable() {
    if (state.loadfailure)
      return `The editor could not be loaded (${state.loadfailure}). Reload the page to try ` +
             'again.';
    return state.ready ? null : 'The editor is still loading.';
  }

  function sayunreachable(why) {
    if (state.loadfailure || state.ready)
      say(why);
    else
      sayloading(why);
  }

  // Buttons act on a click, then give the keyboard back to the editor. Those
  // that reach the objects wait for the program to have them.
  function onclick(id, action, needsobjects = true) {
    element(id).addEventListener('click', (event) => {
      event.currentTarget.blur();
      const why = needsobjects ? unreachable() : null;
      if (why)
        sayunreachable(why);
      else
        action();
    });
  }

  // The end of a run is shown outside fullscreen, with Edit again focused.
  async function showend(text) {
    if (document.fullscreenElement)
      await document.exitFullscreen().catch(() => {});
    say(text);
    element('again').hidden = false;
    element('again').focus(); // Enter or Space edits again
  }

  // What the end of a run with status 0 (saved) says, once the save is
  // stored or has failed.
  async function endingwords(status) {
    if (status !== 0)
      return element('message').textContent; // the program said why
    if (storage.unkept)
      return 'Your objects are kept in this tab only, since the browser keeps nothing: ' +
             'download them. Edit again to go on.';
    await stored();
    if (storage.failure)
      return 'Your objects are not stored in this browser: download them. Edit again to go on.';
    return 'Your objects are saved. Edit again to go on.';
  }

  // Offline use and installing need the service worker; a browser may
  // refuse it (an insecure origin, a sandboxed frame), and the page works on
  // without. It is
  // asked for once the program runs, when the page has loaded the build into
  // the HTTP cache for the worker to copy. Each load looks for a new build's
  // worker at once (browsers wait a while).
  function registerworker() {
    try {
      navigator.serviceWorker?.register('sw.js')
          .then((registration) => registration.update())
          .catch(() => {});
    } catch {
      // A sandboxed frame may not even look (a SecurityError).
    }
  }

  function setup() {
    // Space and Enter press a focused button (or open the focused file
    // chooser), as anywhere else, rather than reaching the editor.
    window.addEventListener('keydown', (event) => {
      const control = event.target instanceof HTMLButtonElement ||
                      event.target instanceof HTMLInputElement;
      if (control && (event.key === ' ' || event.key === 'Enter'))
        event.stopPropagation();
    }, true);
    onclick('again', () => {
      say('');
      startnextrun();
    });
    onclick('download', download);
    onclick('download-png', downloadpng);
    onclick('fullscreen', togglefullscreen, false);
    onclick('takeover', edithere);
    element('upload').addEventListener('change', () => {
      const why = unreachable();
      if (why)
        sayunreachable(why);
      else
        upload();
    });
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden')
        savebeforeleaving();
    });
    window.addEventListener('pagehide', savebeforeleaving);
    window.addEventListener('beforeunload', (event) => {
      if (unkeptedits())
        event.preventDefault();
    });
    new ResizeObserver(fitcanvas).observe(element('display'));
    window.addEventListener('resize', fitcanvas);
    fitcanvas();
    sayloading('Loading the editor.');
    window.spriteditpage = state;
  }

  setup();
  queueMicrotask(loadprogram);
  return {
    thisProgram: 'spritedit',
    print: (text) => state.loadfailure || say(text),
    printErr: (text) => state.loadfailure || say(text),
    togglefullscreen,
    preRun: [() => {
      addRunDependency('objects');
      loadobjects().finally(() => removeRunDependency('objects'));
    }],
    instantiateWasm(imports, receive) {
      fetchwasm()
          .then((bytes) => WebAssembly.instantiate(bytes, imports))
          .then((result) => receive(result.instance, result.module))
          .catch((error) => loadfailed(error.message));
      return {};
    },
    onAbort(what) {
      if (state.ready)
        say(`The editor stopped (${what}). Reload the page to go on.`);
      else
        loadfailed(String(what));
    },
    onRuntimeInitialized() {
      state.ready = true;
      registerworker();
    },
    // The editor waits for a key; with a timeout while it holds unsaved edits.
    keywait(unsaved) {
      if (loadingshown)
        say('');
      state.waitingforkey = true;
      state.unsaved = unsaved;
      if (unsaved && state.editing)
        askpersistence();
    },
    keywake() {
      state.waitingforkey = false;
    },
    // The program's run ended with status; the promise starts the next.
    async editorended(status) {
      state.running = false;
      state.waitingforkey = state.unsaved = false;
      PageStatus.ended();
      if (replacement) {
        takereplacement();
        state.running = true;
        return;
      }
      if (PageHistory.betweenruns(status)) {
        state.running = true; // on the restored objects
        return;
      }
      await showend(await endingwords(status));
      await new Promise((resolve) => { nextrun = resolve; });
    },
  };
})();
