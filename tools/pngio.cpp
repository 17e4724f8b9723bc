// PNG encoding and decoding in memory. libpng reports errors by longjmp, so
// every function that calls into it keeps only plain locals after its setjmp
// and all C++ objects live in its caller: a longjmp then skips no destructor.
#include "tools/pngio.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <png.h>
#include <string>
#include <vector>

namespace {

constexpr int palettebitdepth = 4;
constexpr png_byte opaque = 0xFF;
constexpr size_t pngsignaturesize = 8;
// The largest ancillary chunk libpng may hold: a palette or its transparency
// needs under a kilobyte.
constexpr png_alloc_size_t maxchunkbytes = 1 << 16;
// How much of the file libpng is given at a time.
constexpr size_t feedbytes = 1 << 16;

// What libpng's callbacks share with the function that set them up.
struct pngsession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const bytes *input = nullptr;
    size_t readoffset = 0;
    bytes *output = nullptr;
    char error[200] = "";
    // Reading: what the file's header said, and where its rows go.
    const pngsizecheck *acceptsize = nullptr;
    rgbaimage *image = nullptr;
    std::string *why = nullptr;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0, height = 0;
    bool palette = false, interlaced = false;
    bool started = false, refused = false;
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
                  bool transparentzero, png_bytep *rows) {
    if (setjmp(png_jmpbuf(session.png)))
        return false;
    png_set_write_fn(session.png, &session, writetomemory, flushnothing);
    png_set_IHDR(session.png, session.info, image.width, image.height, palettebitdepth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(session.png, session.info, palette, pngpalettesize);
    // One alpha for index 0; the indices past the chunk's end stay opaque.
    png_byte clear[] = {0};
    if (transparentzero)
        png_set_tRNS(session.png, session.info, clear, 1, nullptr);
    png_write_info(session.png, session.info);
    // One index per byte in, two per byte out.
    png_set_packing(session.png);
    png_write_image(session.png, rows);
    png_write_end(session.png, session.info);
    return true;
}

// Bounds on what a file can make libpng allocate or inflate before the image
// data: the size check in oninfo bounds the rest. Only the chunks
// that decide pixels (IHDR, PLTE, tRNS, IDAT) are read; text, colour profiles
// and every other chunk are skipped unread, so none of them inflates anything.
void limitreading(png_structp png) {
    png_set_chunk_malloc_max(png, maxchunkbytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// Palette images keep one index per byte, to be checked against the palette
// before they become colours; every other colour type and depth becomes 8-bit
// RGBA, transparency becoming alpha.
void normalise(png_structp png, bool palette) {
    if (palette) {
        png_set_packing(png);
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, opaque, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
}

// Whether the caller takes an image of the size the header gives.
bool acceptimage(pngsession &session) {
    // libpng's own limit keeps both sides far below INT_MAX.
    return (*session.acceptsize)(int(session.width), int(session.height), session.why);
}

// Makes room for the decoded rows once the transforms have set their size.
bool makeroom(pngsession &session) {
    size_t pixelbytes = session.palette ? 1 : rgbapixelbytes;
    if (png_get_rowbytes(session.png, session.info) != session.width * pixelbytes) {
        *session.why = "PNG did not decode to RGBA";
        return false;
    }
    rgbaimage &image = *session.image;
    image.width = int(session.width);
    image.height = int(session.height);
    try {
        image.pixels.assign(size_t(session.width) * session.height * rgbapixelbytes, 0);
        session.rows = rowpointers(image.pixels, image.height);
    } catch (const std::bad_alloc &) {
        *session.why = "out of memory";
        return false;
    }
    return true;
}

// Called once the chunks before the image data are read. The size is checked
// before libpng or this code allocates anything for the rows.
void oninfo(png_structp png, png_infop info) {
    pngsession *session = static_cast<pngsession *>(png_get_progressive_ptr(png));
    session->width = png_get_image_width(png, info);
    session->height = png_get_image_height(png, info);
    session->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    session->palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (!acceptimage(*session)) {
        session->refused = true;
        png_longjmp(png, 1);
    }
    normalise(png, session->palette);
    png_read_update_info(png, info);
    if (!makeroom(*session)) {
        session->refused = true;
        png_longjmp(png, 1);
    }
    session->started = true;
}

void onrow(png_structp png, png_bytep row, png_uint_32 rownum, int) {
    pngsession *session = static_cast<pngsession *>(png_get_progressive_ptr(png));
    png_progressive_combine_row(png, session->rows[rownum], row);
}

// Whether libpng has moved past the last row (of the last pass).
bool imagecomplete(const pngsession &session) {
    constexpr int lastpass = 6;
    return session.started &&
           (png_get_current_pass_number(session.png) > lastpass ||
            (!session.interlaced && png_get_current_row_number(session.png) >= session.height));
}

// Gives libpng the file a piece at a time and stops once the last row is in:
// data after it, however much it would inflate to, is never looked at.
bool feedrows(pngsession &session, const bytes &png) {
    if (setjmp(png_jmpbuf(session.png)))
        return false;
    png_set_progressive_read_fn(session.png, &session, oninfo, onrow, nullptr);
    for (size_t at = 0; at < png.size() && !imagecomplete(session); at += feedbytes) {
        size_t piece = png.size() - at < feedbytes ? png.size() - at : feedbytes;
        png_process_data(session.png, session.info, const_cast<png_bytep>(png.data() + at), piece);
    }
    return true;
}

// Turns the palette indices at the start of each row into RGBA, refusing an
// index the palette does not have.
bool expandpalette(pngsession &session, std::string *why) {
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(session.png, session.info, &palette, &entries);
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (png_get_valid(session.png, session.info, PNG_INFO_tRNS))
        png_get_tRNS(session.png, session.info, &alpha, &alphas, nullptr);
    rgbaimage &image = *session.image;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            int index = session.rows[y][x];
            if (index < entries)
                continue;
            *why = "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                   ") has palette index " + std::to_string(index) + ", but the palette has " +
                   std::to_string(entries) + (entries == 1 ? " entry" : " entries");
            return false;
        }
        // Right to left, so no index is overwritten before it is read.
        for (int x = image.width - 1; x >= 0; x--) {
            int index = session.rows[y][x];
            png_bytep rgba = session.rows[y] + size_t(x) * rgbapixelbytes;
            rgba[3] = index < alphas ? alpha[index] : opaque;
            rgba[0] = palette[index].red;
            rgba[1] = palette[index].green;
            rgba[2] = palette[index].blue;
        }
    }
    return true;
}

bool decodesession(pngsession &session, const bytes &png, std::string *why) {
    limitreading(session.png);
    if (!feedrows(session, png))
        return session.refused ? false : failpng(session, why);
    if (!imagecomplete(session))
        return fail("bad PNG: image data ends early", why);
    return !session.palette || expandpalette(session, why);
}

} // namespace

bool encodepng(const indexedimage &image, const uint32_t palette[pngpalettesize],
               bool transparentzero, bytes *png, std::string *why) {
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
    bool written = session.info != nullptr &&
                   writeindexed(session, image, colours.data(), transparentzero, rows.data());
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
    session.acceptsize = &acceptsize;
    session.image = image;
    session.why = why;
    session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, onerror, onwarning);
    if (session.png == nullptr)
        return fail("out of memory", why);
    session.info = png_create_info_struct(session.png);
    bool decoded =
        session.info != nullptr ? decodesession(session, png, why) : fail("out of memory", why);
    png_destroy_read_struct(&session.png, &session.info, nullptr);
    return decoded;
}
