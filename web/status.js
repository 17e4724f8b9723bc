// What the page tells about the editor beyond its canvas: the tab's title
// names the objects as the user knows them, and the canvas's text
// alternative names the current object and colour, following the keys.
'use strict';

var PageStatus = (() => {
  const colournames = ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'brown',
                       'light grey', 'dark grey', 'light blue', 'light green', 'light cyan',
                       'light red', 'light magenta', 'yellow', 'white'];
  const lastindex = 15;
  const keyprevious = 0x49, keynext = 0x51;
  // The modifier bits the program's key translation takes.
  const shift = 1, ctrl = 2, alt = 4, altgraph = 8, meta = 16, capslock = 32;
  const keytextsize = 64;

  let objnum = 0, colour = 1;
  let running = false;

  // The editor's colour keys: 0 to 9, a to f and A to F.
  function colourofcode(code) {
    const ch = String.fromCharCode(code);
    if (ch >= '0' && ch <= '9')
      return code - 0x30;
    if (/[a-fA-F]/.test(ch))
      return parseInt(ch, 16);
    return -1;
  }

  function describe() {
    const canvas = document.getElementById('screen');
    canvas.setAttribute('aria-label',
                        running ? `Editing object ${objnum} of 0 to 15 in colour ${colour}, ` +
                                      `${colournames[colour]}`
                                : 'The editor is not running');
  }

  function follow(code) {
    const selected = colourofcode(code);
    if (selected >= 0)
      colour = selected;
    else if (code === keyprevious)
      objnum = Math.max(0, objnum - 1);
    else if (code === keynext)
      objnum = Math.min(lastindex, objnum + 1);
    else
      return;
    describe();
  }

  function modifiers(event) {
    return (event.shiftKey ? shift : 0) | (event.ctrlKey ? ctrl : 0) | (event.altKey ? alt : 0) |
           (event.getModifierState('AltGraph') ? altgraph : 0) | (event.metaKey ? meta : 0) |
           (event.getModifierState('CapsLock') ? capslock : 0);
  }

  function keydown(event) {
    if (!running || event.isComposing || !Module._webkeycode)
      return;
    Module.stringToUTF8(event.key, Module._webkeytext(), keytextsize);
    Module.stringToUTF8(event.code, Module._webcodetext(), keytextsize);
    const code = Module._webkeycode(modifiers(event));
    if (code >= 0)
      follow(code);
  }

  const whereabouts = ' in this browser';

  // The program sets the title as each run starts, naming its file by the
  // path of its storage; the user knows it as OBJECTS.DAT kept by this
  // browser. A new run starts on object 0 in colour 1.
  function titlechanged() {
    if (document.title.includes(whereabouts))
      return; // the title as renamed here
    objnum = 0;
    colour = 1;
    running = true;
    describe();
    const named = document.title.replace(/ \S*OBJECTS\.DAT/, ` OBJECTS.DAT${whereabouts}`);
    if (named !== document.title)
      document.title = named;
  }

  document.addEventListener('keydown', keydown);
  new MutationObserver(titlechanged).observe(document.querySelector('title'),
                                             {childList: true, characterData: true,
                                              subtree: true});
  return {
    colournames,
    // The run ended: no keys reach the editor until the next.
    ended() {
      running = false;
      describe();
    },
  };
})();
