// The History panel: the states the editor kept beside OBJECTS.DAT, newest
// first, each with its local time and a picture of the objects that differ
// from the objects now. Restore ends the run with a save, writes the chosen
// state (or one object of it) back as spritetool restore does, itself a new
// state in the history, and starts the editor again on it.
'use strict';

var PageHistory = (() => {
  const allobjects = 0xFFFF;
  const objectcount = 16;
  const picturescale = 3;
  const element = (id) => document.getElementById(id);
  let chosen = false; // a restore waits for the end of the run

  function tell(text) {
    element('history-status').textContent = text;
  }

  function objectsof(mask) {
    return Array.from({length: objectcount}, (_, objnum) => objnum)
        .filter((objnum) => mask & (1 << objnum));
  }

  // "objects 0, 3 and 5", "object 7".
  function objectnames(objnums) {
    const numbers = objnums.length > 1
        ? `${objnums.slice(0, -1).join(', ')} and ${objnums[objnums.length - 1]}`
        : `${objnums[0]}`;
    return `${objnums.length > 1 ? 'objects' : 'object'} ${numbers}`;
  }

  // The objects of mask as state number held them, in the editor's colours.
  function picture(number, objnums, mask, when) {
    const pixels = Module._webhistorypicture(number, mask);
    const width = Module._webhistorypicturewidth(), height = Module._webhistorypictureheight();
    const colours = new Uint32Array(Module.HEAPU8.buffer, Module._websheetcolours(), objectcount);
    const image = new ImageData(width, height);
    Module.HEAPU8.slice(pixels, pixels + width * height).forEach((index, at) => {
      const rgb = colours[index];
      image.data.set([rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, 255], at * 4);
    });
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = `${width * picturescale}px`;
    canvas.style.height = `${height * picturescale}px`;
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', `${objectnames(objnums)} as at ${when}`);
    canvas.getContext('2d').putImageData(image, 0, 0);
    return canvas;
  }

  function restorebutton(text, label, number, mask) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.setAttribute('aria-label', label);
    button.addEventListener('click', (event) => {
      event.currentTarget.blur(); // the keys go back to the editor
      restore(number, mask);
    });
    return button;
  }

  // One state of the list: its time, what differs, its picture and buttons.
  function item(number) {
    const when = new Date(Module._webhistorytime(number) * 1000).toLocaleString();
    const mask = Module._webhistorydiffers(number);
    const objnums = objectsof(mask);
    const entry = document.createElement('li');
    const heading = document.createElement('span');
    heading.textContent = objnums.length === 0 ? `${when}: same as your objects now`
                          : `${when}: ${objectnames(objnums)} ${objnums.length > 1 ? 'differ'
                                                                                  : 'differs'}`;
    entry.append(heading);
    if (objnums.length === 0)
      return entry;
    entry.append(picture(number, objnums, mask, when),
                 restorebutton('Restore', `Restore every object as at ${when}`, number,
                               allobjects));
    if (objnums.length > 1)
      for (const objnum of objnums)
        entry.append(restorebutton(`Object ${objnum}`, `Restore object ${objnum} as at ${when}`,
                                   number, 1 << objnum));
    return entry;
  }

  // Lists the history against OBJECTS.DAT as saved.
  function list() {
    const states = element('history-list');
    states.replaceChildren();
    const why = Module._webhistoryload();
    if (why) {
      tell(`The history cannot be read (${Module.UTF8ToString(why)}).`);
      return;
    }
    const count = Module._webhistorycount();
    tell(count === 0 ? 'No states are kept yet.'
         : `${count} ${count === 1 ? 'state' : 'states'} kept, newest first.`);
    for (let number = 0; number < count; number++)
      states.append(item(number));
  }

  // Lists the history against the objects as they are now: edits waiting for
  // an idle moment are saved first.
  async function show() {
    const page = window.spriteditpage;
    if (!page?.ready) {
      tell('The editor is still loading.');
      return;
    }
    if (page.running && Module.finishidle)
      await Module.finishidle();
    list();
  }

  function restore(number, mask) {
    const page = window.spriteditpage;
    if (!page.editing) {
      tell('Not restored: the objects are being edited in another tab.');
      return;
    }
    if (!page.running && element('again').hidden) {
      tell('Not restored: the editor is still ending its run; try again.');
      return;
    }
    // A second choice before the run ended replaces the first.
    Module._webhistorychoose(number, mask);
    chosen = true;
    if (page.running) {
      tell('Saving your objects before the restore.');
      Module._webclosewindow(); // the run ends with a save; betweenruns restores
    } else if (betweenruns(0)) {
      element('again').click(); // the end of the run is shown: edit again
    }
  }

  // A run ended with status. When a restore was chosen it is done now,
  // after the run's save; true when the next run is to start at once.
  function betweenruns(status) {
    if (!chosen)
      return false;
    chosen = false;
    if (status !== 0) {
      tell('Not restored: your objects could not be saved first.');
      return false;
    }
    const done = Module._webhistoryrestore();
    const text = Module.UTF8ToString(Module._webhistorytext());
    list();
    tell(done ? `${text[0].toUpperCase()}${text.slice(1)}.` : `Not restored: ${text}.`);
    return true;
  }

  function setup() {
    const toggle = element('history-toggle');
    toggle.addEventListener('click', () => {
      toggle.blur();
      const opening = element('history').hidden;
      element('history').hidden = !opening;
      toggle.setAttribute('aria-expanded', String(opening));
      if (opening)
        show();
    });
  }

  setup();
  return {betweenruns};
})();
