// PNG encoding and decoding in memory. libpng reports errors by longjmp, so
// every function that calls into it keeps only plain locals after its setjmp
// and all C++ objects live in its caller: a longjmp then skips no destructor.
#include "tools/pngio.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <png.h>

namespace {

constexpr int palettebitdepth = 4;
constexpr png_byte opaque = 0xFF;
constexpr size_t pngsignaturesize = 8;

// What libpng's callbacks share with the function that set them up.
struct pngsession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const bytes *input = nullptr;
    size_t readoffset = 0;
    bytes *output = nullptr;
    char error[200] = "";
};

pngsession *sessionof(png_structp png) {
    return static_cast<pngsession *>(png_get_error_ptr(png));
}

[[noreturn]] void onerror(png_structp png, png_const_charp message) {
    pngsession *session = sessionof(png);
    std::snprintf(session->error, sizeof session->error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings (an odd ancillary chunk, say) change nothing spritetool reads or writes.
void onwarning(png_structp, png_const_charp) {}

void readfrommemory(png_structp png, png_bytep data, size_t length) {
    pngsession *session = sessionof(png);
    if (length > session->input->size() - session->readoffset)
        png_error(png, "file ends early");
    std::memcpy(data, session->input->data() + session->readoffset, length);
    session->readoffset += length;
}

void writetomemory(png_structp png, png_bytep data, size_t length) {
    bool stored = false;
    try {
        bytes *output = sessionof(png)->output;
        output->insert(output->end(), data, data + length);
        stored = true;
    } catch (const std::bad_alloc &) {
    }
    if (!stored)
        png_error(png, "out of memory");
}

void flushnothing(png_structp) {}

bool fail(const char *what, std::string *why) {
    *why = what;
    return false;
}

bool failpng(const pngsession &session, std::string *why) {
    *why = std::string("bad PNG: ") + session.error;
    return false;
}

std::vector<png_bytep> rowpointers(bytes &pixels, int height) {
    std::vector<png_bytep> rows(height);
    size_t rowbytes = height > 0 ? pixels.size() / height : 0;
    for (int y = 0; y < height; y++)
        rows[y] = pixels.data() + y * rowbytes;
    return rows;
}

bool writeindexed(pngsession &session, const indexedimage &image, const png_color *palette,
                  png_bytep *rows) {
    if (setjmp(png_jmpbuf(session.png)))
        return false;
    png_set_write_fn(session.png, &session, writetomemory, flushnothing);
    png_set_IHDR(session.png, session.info, image.width, image.height, palettebitdepth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(session.png, session.info, palette, pngpalettesize);
    png_write_info(session.png, session.info);
    // One index per byte in, two per byte out.
    png_set_packing(session.png);
    png_write_image(session.png, rows);
    png_write_end(session.png, session.info);
    return true;
}

// Every colour type and depth becomes 8-bit RGBA; transparency becomes alpha.
void normalisetorgba(png_structp png) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, opaque, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
}

bool readheader(pngsession &session, png_uint_32 *width, png_uint_32 *height, size_t *rowbytes) {
    if (setjmp(png_jmpbuf(session.png)))
        return false;
    png_set_read_fn(session.png, &session, readfrommemory);
    png_read_info(session.png, session.info);
    normalisetorgba(session.png);
    png_read_update_info(session.png, session.info);
    *width = png_get_image_width(session.png, session.info);
    *height = png_get_image_height(session.png, session.info);
    *rowbytes = png_get_rowbytes(session.png, session.info);
    return true;
}

bool readpixels(pngsession &session, png_bytep *rows) {
    if (setjmp(png_jmpbuf(session.png)))
        return false;
    png_read_image(session.png, rows);
    png_read_end(session.png, nullptr);
    return true;
}

bool decodesession(pngsession &session, const pngsizecheck &acceptsize, rgbaimage *image,
                   std::string *why) {
    png_uint_32 width = 0, height = 0;
    size_t rowbytes = 0;
    if (!readheader(session, &width, &height, &rowbytes))
        return failpng(session, why);
    // libpng's own limit keeps both sides far below INT_MAX.
    if (!acceptsize(int(width), int(height), why))
        return false;
    if (rowbytes != size_t(width) * rgbapixelbytes)
        return fail("PNG did not decode to RGBA", why);
    image->width = int(width);
    image->height = int(height);
    image->pixels.assign(rowbytes * height, 0);
    std::vector<png_bytep> rows = rowpointers(image->pixels, image->height);
    if (!readpixels(session, rows.data()))
        return failpng(session, why);
    return true;
}

} // namespace

bool encodepng(const indexedimage &image, const uint32_t palette[pngpalettesize], bytes *png,
               std::string *why) {
    std::array<png_color, pngpalettesize> colours;
    for (int i = 0; i < pngpalettesize; i++)
        colours[i] = {png_byte(palette[i] >> 16), png_byte(palette[i] >> 8), png_byte(palette[i])};
    // libpng takes writable rows, so it gets a copy.
    bytes pixels = image.pixels;
    std::vector<png_bytep> rows = rowpointers(pixels, image.height);
    png->clear();
    pngsession session;
    session.output = png;
    session.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, onerror, onwarning);
    if (session.png == nullptr)
        return fail("out of memory", why);
    session.info = png_create_info_struct(session.png);
    bool written =
        session.info != nullptr && writeindexed(session, image, colours.data(), rows.data());
    if (!written)
        fail(session.info == nullptr ? "out of memory" : session.error, why);
    png_destroy_write_struct(&session.png, &session.info);
    return written;
}

bool decodepng(const bytes &png, const pngsizecheck &acceptsize, rgbaimage *image,
               std::string *why) {
    if (png.size() < pngsignaturesize || png_sig_cmp(png.data(), 0, pngsignaturesize) != 0)
        return fail("not a PNG file", why);
    pngsession session;
    session.input = &png;
    session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, onerror, onwarning);
    if (session.png == nullptr)
        return fail("out of memory", why);
    session.info = png_create_info_struct(session.png);
    bool decoded = session.info != nullptr ? decodesession(session, acceptsize, image, why)
                                           : fail("out of memory", why);
    png_destroy_read_struct(&session.png, &session.info, nullptr);
    return decoded;
}
