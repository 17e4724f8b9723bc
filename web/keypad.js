// The on-screen key pad, for screens with no keyboard: each button sends the
// editor's own key through the same keydown path a keyboard takes. It shows
// by itself on a touch screen (a coarse pointer) and by its button anywhere.
'use strict';

var KeyPad = (() => {
  const element = (id) => document.getElementById(id);
  const colournames = ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'brown',
                       'light grey', 'dark grey', 'light blue', 'light green', 'light cyan',
                       'light red', 'light magenta', 'yellow', 'white'];
  // The sixteen colours as the canvas shows them.
  const swatchcolours = ['#000', '#00a', '#0a0', '#0aa', '#a00', '#a0a', '#a50', '#aaa',
                         '#555', '#55f', '#5f5', '#5ff', '#f55', '#f5f', '#ff5', '#fff'];

  // [label, accessible name, key, code], in the order the pad shows them:
  // the arrows as a cross, the other keys around them.
  const keys = [
    ['Pg Up', 'Pg Up: previous object', 'PageUp', 'PageUp'],
    ['\u2191', 'Up', 'ArrowUp', 'ArrowUp'],
    ['Pg Dn', 'Pg Dn: next object', 'PageDown', 'PageDown'],
    ['\u2190', 'Left', 'ArrowLeft', 'ArrowLeft'],
    ['Paint', 'Paint', ' ', 'Space'],
    ['\u2192', 'Right', 'ArrowRight', 'ArrowRight'],
    ['Fill', 'Fill: the whole object', 'Delete', 'Delete'],
    ['\u2193', 'Down', 'ArrowDown', 'ArrowDown'],
    ['Esc', 'Esc: save and end', 'Escape', 'Escape'],
  ];

  function send(key, code) {
    document.dispatchEvent(new KeyboardEvent('keydown', {key, code, bubbles: true,
                                                         cancelable: true}));
  }

  // A tap sends its key; the button keeps no focus, so that the keyboard
  // (if any) still reaches the editor.
  function addbutton(group, label, name, key, code) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.setAttribute('aria-label', name);
    button.dataset.key = key;
    button.addEventListener('click', (event) => {
      event.currentTarget.blur();
      send(key, code);
    });
    group.append(button);
    return button;
  }

  function build(pad) {
    const arrows = document.createElement('div');
    arrows.className = 'keys';
    for (const [label, name, key, code] of keys)
      addbutton(arrows, label, name, key, code);
    const swatches = document.createElement('div');
    swatches.className = 'swatches';
    swatchcolours.forEach((colour, index) => {
      const digit = index.toString(16);
      const name = `Colour ${digit}, ${colournames[index]}`;
      const code = index < 10 ? `Digit${digit}` : `Key${digit.toUpperCase()}`;
      const button = addbutton(swatches, '', name, digit, code);
      button.style.backgroundColor = colour;
    });
    pad.append(arrows, swatches);
  }

  function show(shown) {
    element('keypad').hidden = !shown;
    element('keypad-toggle').setAttribute('aria-expanded', String(shown));
  }

  function setup() {
    build(element('keypad'));
    element('keypad-toggle').addEventListener('click', (event) => {
      event.currentTarget.blur();
      show(element('keypad').hidden);
    });
    if (window.matchMedia('(pointer: coarse)').matches)
      show(true);
  }

  setup();
  return {show};
})();
