// GIF encoding through giflib's stream writer, into memory: a global colour
// table, the NETSCAPE2.0 loop extension for an animation, and a graphic
// control block before each frame for its delay and transparency.
#include "tools/gifio.h"

#include <cassert>
#include <cstring>
#include <gif_lib.h>

namespace {

// Bits per colour-table index: 4 gives 1 << 4 = 16 entries. The static_assert stops the build if
// gifpalettesize is not that power of two.
constexpr int colourbits = 4;
static_assert(1 << colourbits == gifpalettesize, "a GIF colour table is a power of two");
// A NETSCAPE2.0 loop count of 0 means the animation repeats without end.
constexpr int loopforever = 0;
// The graphic control extension's body: packed flags, a two-byte delay and the transparent index.
constexpr int graphiccontrolsize = 4;

// giflib's output callback. UserData is the bytes EGifOpen was given, and returning length tells
// giflib that every byte was taken.
int writetomemory(GifFileType *file, const GifByteType *data, int length) {
    bytes *output = static_cast<bytes *>(file->UserData);
    output->insert(output->end(), data, data + length);
    return length;
}

// "NETSCAPE2.0", then sub-block 1: loop count, little-endian.
bool putloop(GifFileType *file) {
    const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block id 1, then the count, low byte first: with loopforever this is {1, 0, 0}.
    const GifByteType loop[] = {1, loopforever & 0xFF, loopforever >> 8};
    return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(file, sizeof application, application) == GIF_OK &&
           EGifPutExtensionBlock(file, sizeof loop, loop) == GIF_OK &&
           EGifPutExtensionTrailer(file) == GIF_OK;
}

// Each frame replaces the last whole: a transparent pixel shows what lay
// under the image, never the frame before.
bool putframe(GifFileType *file, const gifmovie &movie, const indexedimage &frame) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_BACKGROUND;
    // GIF delays are in hundredths of a second, so movie.delay is taken in those units.
    control.DelayTime = movie.delay;
    control.TransparentColor =
        movie.transparent == notransparency ? NO_TRANSPARENT_COLOR : movie.transparent;
    GifByteType extension[graphiccontrolsize];
    EGifGCBToExtension(&control, extension);
    // The control block must come before the descriptor of the image it governs. The image sits at
    // 0,0, is not interlaced and has no local colour table, so the global one applies.
    if (EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, graphiccontrolsize, extension) != GIF_OK ||
        EGifPutImageDesc(file, 0, 0, frame.width, frame.height, false, nullptr) != GIF_OK)
        return false;
    // giflib takes writable rows, so each goes through a copy.
    bytes row(frame.width);
    for (int y = 0; y < frame.height; y++) {
        // Row y starts at y * width; the size_t cast keeps a large image's offset from overflowing
        // int.
        std::memcpy(row.data(), frame.pixels.data() + size_t(y) * frame.width, row.size());
        if (EGifPutLine(file, row.data(), frame.width) != GIF_OK)
            return false;
    }
    return true;
}

bool putmovie(GifFileType *file, const gifmovie &movie, ColorMapObject *colours) {
    const indexedimage &first = movie.frames.front();
    // Asks for a GIF89a header, the version that has the control and application extensions.
    EGifSetGifVersion(file, true);
    if (EGifPutScreenDesc(file, first.width, first.height, colourbits, 0, colours) != GIF_OK)
        return false;
    // Only an animation gets the loop extension, placed after the screen descriptor and before the
    // first frame; a single frame stays a still sheet.
    if (movie.frames.size() > 1 && !putloop(file))
        return false;
    for (const indexedimage &frame : movie.frames) {
        if (!putframe(file, movie, frame))
            return false;
    }
    return true;
}

} // namespace

bool encodegif(const gifmovie &movie, const uint32_t palette[gifpalettesize], bytes *gif,
               std::string *why) {
    // front() on an empty frame list is undefined, so a caller must pass at least one frame.
    assert(!movie.frames.empty());
    GifColorType entries[gifpalettesize];
    // Each palette entry is 0xRRGGBB: 0x00AA5500 becomes red 0xAA, green 0x55 and blue 0x00.
    for (int i = 0; i < gifpalettesize; i++)
        entries[i] = {GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8),
                      GifByteType(palette[i])};
    gif->clear();
    int error = 0;
    GifFileType *file = EGifOpen(gif, writetomemory, &error);
    ColorMapObject *colours = GifMakeMapObject(gifpalettesize, entries);
    bool written = file != nullptr && colours != nullptr && putmovie(file, movie, colours);
    // The error code is read here, before EGifCloseFile frees file.
    if (file != nullptr && !written)
        error = file->Error;
    GifFreeMapObject(colours);
    // After a success, closing writes the trailer and may report its own error. After a failure,
    // nullptr keeps the code already taken.
    if (file != nullptr && EGifCloseFile(file, written ? &error : nullptr) != GIF_OK)
        written = false;
    // A code that giflib has no message for is reported as out of memory.
    if (!written)
        *why = std::string("cannot write the GIF: ") +
               (GifErrorString(error) != nullptr ? GifErrorString(error) : "out of memory");
    return written;
}
