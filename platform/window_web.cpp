// The browser window: shows the framebuffer in the page's <canvas id="screen">,
// whose backing store is the screen's own 640 x 350 (the page scales it), and
// turns the document's keydown events into console codes. The key wait awaits
// a promise that the keydown listener resolves, so through Asyncify the
// program sleeps with no timer and no polling.
#include "platform/window.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>

#include "platform/domkeys.h"
#include "platform/palette.h"
#include "platform/present.h"

namespace {

constexpr int queuesize = 64;   // key presses waiting for the program
constexpr int keytextsize = 64; // KeyboardEvent.key and .code, UTF-8
constexpr uint32_t opaque = 0xFF000000;

struct keypress {
    int count;
    byte code[2];
};

struct webwindow {
    const byte *framebuffer;
    uint32_t colours[colourcount]; // as ImageData holds them: R, G, B, A in memory order
    keypress queue[queuesize];
    int first, count;
    char key[keytextsize], code[keytextsize]; // the keydown being translated
};

webwindow shown;
uint32_t canvaspixels[screenwidth * screenheight];

uint32_t canvascolour(uint32_t rgb) {
    uint32_t red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    return opaque | blue << 16 | green << 8 | red;
}

} // namespace

// The sixteen colours as the canvas's ImageData holds them; the page paints
// its PNG sheet with them too.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t *webcanvascolours() {
    for (int i = 0; i < colourcount; i++)
        shown.colours[i] = canvascolour(egatorgb(egapalette[i]));
    return shown.colours;
}

// The page's side, in JavaScript (clang-format would break its arrows).
// clang-format off

// Sets the canvas up and listens for keys; the listener writes each event's
// key and code into the buffers and asks webkeydown what the press gives.
// Returns 0 when the page has no canvas to draw in.
EM_JS(int, startcanvas, (int width, int height, char *key, char *code, int size), {
    const canvas = document.getElementById('screen');
    if (!canvas)
        return 0;
    canvas.width = width;
    canvas.height = height;
    Module.screencontext = canvas.getContext('2d', {alpha: false});
    // While the page holds keys back (another tab edits), they are the browser's.
    Module.keylistener = (event) => {
        if (event.isComposing || Module.keysheld)
            return;
        stringToUTF8(event.key, key, size);
        stringToUTF8(event.code, code, size);
        if (_webkeydown(event.shiftKey, event.ctrlKey, event.altKey,
                        event.getModifierState('AltGraph'), event.metaKey,
                        event.getModifierState('CapsLock')))
            event.preventDefault();
    };
    document.addEventListener('keydown', Module.keylistener);
    // A program waits with a timeout when it has work for an idle keyboard
    // (keeping unsaved edits); the page has that work done now, and the
    // promise resolves once the program waits with nothing left to do.
    Module.finishidle = () => new Promise((resolve) => {
        const settle = () => {
            Module.sleepstarted = settle;
            if (Module.endidle) {
                Module.endidle();
            } else if (Module.wakeforkey) {
                Module.sleepstarted = null;
                resolve();
            }
        };
        Module.idlefinished = resolve; // by the end of the run at the latest
        settle();
    });
    return 1;
});

EM_JS(void, stopcanvas, (), {
    document.removeEventListener('keydown', Module.keylistener);
    Module.keylistener = Module.finishidle = Module.sleepstarted = null;
    if (Module.idlefinished)
        Module.idlefinished();
});

// Copies a rectangle of pixels (RGBA, width pixels a row) onto the canvas.
EM_JS(void, drawcanvas, (const uint32_t *pixels, int width, int height,
                         int left, int top, int right, int bottom), {
    const data = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    Module.screencontext.putImageData(new ImageData(data, width, height), 0, 0,
                                      left, top, right - left + 1, bottom - top + 1);
});

// Sleeps until a key press arrives or, when timeout is not negative, that many
// milliseconds pass: 1 for a key, 0 for the timeout. Only a wait with a
// timeout sets a timer; Module.endidle ends such a wait at once. The page
// hears of each wait (Module.keywait, told whether it is timed) and its end.
EM_ASYNC_JS(int, sleepforkey, (int timeout), {
    return await new Promise((resolve) => {
        let timer = 0;
        const wake = (key) => {
            clearTimeout(timer);
            Module.wakeforkey = Module.endidle = null;
            if (Module.keywake)
                Module.keywake();
            resolve(key);
        };
        Module.wakeforkey = () => wake(1);
        if (timeout >= 0) {
            timer = setTimeout(() => wake(0), timeout);
            Module.endidle = () => wake(0);
        }
        if (Module.keywait)
            Module.keywait(timeout >= 0);
        if (Module.sleepstarted)
            Module.sleepstarted();
    });
});

EM_JS(void, wakeforkey, (), {
    if (Module.wakeforkey)
        Module.wakeforkey();
});

EM_JS(void, settitle, (const char *title), {
    document.title = UTF8ToString(title);
});

// The page's fullscreen, which also locks the keyboard so that keys such as
// Ctrl+F4 reach the page rather than the browser.
EM_JS(void, togglefullscreen, (), {
    if (Module.togglefullscreen)
        Module.togglefullscreen();
});

// clang-format on

namespace {

void queuepress(const byte code[], int count) {
    if (shown.count == queuesize)
        return; // as a full keyboard buffer drops keys
    keypress &press = shown.queue[(shown.first + shown.count) % queuesize];
    press.count = count;
    for (int i = 0; i < count; i++)
        press.code[i] = code[i];
    shown.count++;
    wakeforkey();
}

int takepress(byte codes[], int max) {
    const keypress &press = shown.queue[shown.first];
    shown.first = (shown.first + 1) % queuesize;
    shown.count--;
    int count = press.count < max ? press.count : max;
    for (int i = 0; i < count; i++)
        codes[i] = press.code[i];
    return count;
}

} // namespace

// The keydown listener's question: the codes of the press in shown.key and
// shown.code are queued; returns whether the page takes the key from the
// browser (its default action prevented).
extern "C" EMSCRIPTEN_KEEPALIVE bool webkeydown(bool shift, bool ctrl, bool alt, bool altgraph,
                                                bool meta, bool capslock) {
    unsigned modifiers = (shift ? dom_shift : 0) | (ctrl ? dom_ctrl : 0) | (alt ? dom_alt : 0) |
                         (altgraph ? dom_altgraph : 0) | (meta ? dom_meta : 0) |
                         (capslock ? dom_capslock : 0);
    domkeypress press = translatedomkey(shown.key, shown.code, modifiers);
    if (press.fullscreen)
        togglefullscreen();
    if (press.count > 0)
        queuepress(press.code, press.count);
    return !press.keepdefault;
}

// The page asks the program to end, as a desktop window's close button does.
extern "C" EMSCRIPTEN_KEEPALIVE void webclosewindow() {
    const byte close[1] = {escapecode};
    queuepress(close, 1);
}

// A close request the page made before the window opened stays queued.
bool openwindow(const byte *framebuffer, char *why, size_t whysize) {
    if (!startcanvas(screenwidth, screenheight, shown.key, shown.code, keytextsize)) {
        std::snprintf(why, whysize, "the page has no <canvas id=\"screen\">");
        return false;
    }
    shown.framebuffer = framebuffer;
    webcanvascolours();
    return true;
}

void presentwindow(screenrect dirty) {
    if (dirty.right < dirty.left || dirty.bottom < dirty.top)
        return;
    scalerect(shown.framebuffer, dirty, shown.colours, canvaspixels, screenwidth, 1);
    drawcanvas(canvaspixels, screenwidth, screenheight, dirty.left, dirty.top, dirty.right,
               dirty.bottom);
}

int waitkey(byte codes[], int max, int timeoutms) {
    while (shown.count == 0)
        if (!sleepforkey(timeoutms))
            return 0;
    return takepress(codes, max);
}

// The canvas belongs to the page, which no display connection can take away.
const char *windowlost() {
    return nullptr;
}

// Before the window opens too: the title is the page's.
void titlewindow(const char *title) {
    settitle(title);
}

// The page shows every line of standard error already, the end's included.
void allowdialogs(bool) {}

void showmessage(const char *) {}

void closewindow() {
    stopcanvas();
    shown.framebuffer = nullptr;
    shown.first = shown.count = 0;
}
