// What the page tells about the editor beyond its canvas. The program names
// its file and its state in the title ("spritedit — /objects/OBJECTS.DAT —
// object 3, colour 10 (light green)"): the tab's title names the objects as
// the user knows them instead, and the canvas's text alternative is the
// editor's state, kept as current as the title.
'use strict';

var PageStatus = (() => {
  const whereabouts = ' in this browser';
  const editorstate = / \u2014 (object \d+, colour \d+ \([a-z ]+\))$/;

  function describe(text) {
    document.getElementById('screen').setAttribute('aria-label', text);
    document.getElementById('editorstate').textContent = text; // the status line
  }

  // A title the program set (not yet renamed here) says the editor runs.
  function titlechanged() {
    if (document.title.includes(whereabouts))
      return; // the title as renamed here
    const state = document.title.match(editorstate);
    if (state)
      describe(`Editing ${state[1]}`);
    const named = document.title.replace(/ \S*OBJECTS\.DAT/, ` OBJECTS.DAT${whereabouts}`);
    if (named !== document.title)
      document.title = named;
  }

  new MutationObserver(titlechanged).observe(document.querySelector('title'),
                                             {childList: true, characterData: true,
                                              subtree: true});
  return {
    // The run ended: no keys reach the editor until the next.
    ended() {
      describe('The editor is not running');
    },
  };
})();
