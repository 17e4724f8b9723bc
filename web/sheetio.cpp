// PNG sheets for the page, with spritetool's own rules: the page draws the
// sheet to download and encodes it (sheetpng.js), and decodes a loaded PNG
// to RGBA, which is checked and cut into objects here exactly as
// `spritetool import` does (whole multiples of a layout, exact colours).
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "objfile/objectformat.h"
#include "tools/image.h"
#include "tools/sheet.h"

namespace {

// The layouts a loaded sheet may be in, the first tried first.
constexpr sheetlayout importlayouts[] = {sheetlayout::grid, sheetlayout::strip};

// A sheet going out, a sheet coming in and what became of it.
struct sheetbuffers {
    byte outgoing[objectfilesize]; // the objects to draw
    indexedimage sheet;
    colourtable colours;
    rgbaimage image;
    sheetlayout layout;
    int scale;
    bytes objects;
    std::string why;
};

sheetbuffers sheets;

} // namespace

extern "C" {

// Where the page puts the objects (an object file's bytes) to draw.
EMSCRIPTEN_KEEPALIVE byte *webobjectsbuffer() {
    return sheets.outgoing;
}

// The grid sheet of the objects in webobjectsbuffer(), each pixel a scale x
// scale square: colour indices, row by row, webdrawnwidth() wide.
EMSCRIPTEN_KEEPALIVE const byte *webdrawsheet(int scale) {
    bytes objects(sheets.outgoing, sheets.outgoing + objectfilesize);
    sheets.sheet = enlarge(drawsheet(objects, sheetlayout::grid), scale);
    return sheets.sheet.pixels.data();
}

EMSCRIPTEN_KEEPALIVE int webdrawnwidth() {
    return sheets.sheet.width;
}

EMSCRIPTEN_KEEPALIVE int webdrawnheight() {
    return sheets.sheet.height;
}

// The sixteen colours as 0xRRGGBB, the sheet's palette.
EMSCRIPTEN_KEEPALIVE const uint32_t *websheetcolours() {
    sheets.colours = editorcolours();
    return sheets.colours.data();
}

// Whether an image of width x height is a sheet in one of spritetool's
// layouts, at a whole multiple; null when it is (and the RGBA buffer to
// fill is then at webimagebuffer()), else why not.
EMSCRIPTEN_KEEPALIVE const char *webchecksheetsize(int width, int height) {
    std::string why;
    for (sheetlayout layout : importlayouts) {
        std::string reason;
        if (acceptsheetsize(layout, width, height, &sheets.scale, &reason)) {
            sheets.layout = layout;
            sheets.image = {width, height, bytes(size_t(width) * height * rgbapixelbytes)};
            return nullptr;
        }
        if (why.empty())
            why = reason;
    }
    sheets.why = why;
    return sheets.why.c_str();
}

EMSCRIPTEN_KEEPALIVE byte *webimagebuffer() {
    return sheets.image.pixels.data();
}

// Cuts the objects out of the RGBA image in webimagebuffer(); null when every
// pixel is one of the sixteen colours and each cell one colour, as
// spritetool import's default asks (the objects are then at
// webimportedobjects()), else why not, naming the pixel.
EMSCRIPTEN_KEEPALIVE const char *webimportsheet() {
    indexedimage sheet;
    int changed = 0;
    if (!samplesheet(sheets.image, sheets.layout, sheets.scale, cellsampling::all, false, &sheet,
                     &changed, &sheets.why)) {
        // The page has none of spritetool's options to suggest.
        sheets.why = sheets.why.substr(0, sheets.why.find(" (try --"));
        return sheets.why.c_str();
    }
    sheets.objects = cutobjects(sheet, sheets.layout);
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE const byte *webimportedobjects() {
    return sheets.objects.data();
}

} // extern "C"
