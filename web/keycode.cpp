// The code the editor acts on for a DOM key press, for the page's text
// alternative of the canvas, which follows the current object and colour as
// the keys change them. The translation is the program's own.
#include <emscripten.h>

#include "platform/domkeys.h"

namespace {

constexpr int keytextsize = 64;
constexpr int nocode = -1;

char keytext[keytextsize];
char codetext[keytextsize];

} // namespace

extern "C" {

// Where the page writes a KeyboardEvent's key and code (UTF-8, terminated).
EMSCRIPTEN_KEEPALIVE char *webkeytext() {
    return keytext;
}

EMSCRIPTEN_KEEPALIVE char *webcodetext() {
    return codetext;
}

// The last code the press gives (a character, or the code after the 0 of a
// key without one), or -1 when it gives none. modifiers: dommodifier bits.
EMSCRIPTEN_KEEPALIVE int webkeycode(unsigned modifiers) {
    domkeypress press = translatedomkey(keytext, codetext, modifiers);
    return press.count > 0 ? press.code[press.count - 1] : nocode;
}

} // extern "C"
