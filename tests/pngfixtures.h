// PNG files built for tests: through libpng's simplified writer from RGBA
// pixels, or chunk by chunk for what no encoder writes (hostile sizes,
// surplus data, missing chunks).
#pragma once

#include <cstdint>
#include <png.h>
#include <vector>
#include <zlib.h>

#include "tools/image.h"

// ---- PNGs through libpng's simplified writer ----------------------------------

// width x height RGBA pixels (0xRRGGBBAA), all opaque black unless set.
struct rgbasheet {
    int width, height;
    std::vector<uint32_t> pixels;
    rgbasheet(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0x000000FF) {}
    void set(int x, int y, uint32_t rgba) { pixels[size_t(y) * width + x] = rgba; }
};

inline bytes encodergba(const rgbasheet &sheet) {
    bytes channels;
    for (uint32_t pixel : sheet.pixels)
        for (int shift = 24; shift >= 0; shift -= 8)
            channels.push_back(byte(pixel >> shift));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = sheet.width;
    image.height = sheet.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, channels.data(), 0, nullptr);
    bytes png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, channels.data(), 0, nullptr);
    png.resize(size);
    return png;
}

// ---- PNGs built chunk by chunk, for what no encoder writes ---------------------

inline void append(bytes *to, const bytes &more) {
    to->insert(to->end(), more.begin(), more.end());
}

inline bytes bigendian(uint32_t value) {
    return {byte(value >> 24), byte(value >> 16), byte(value >> 8), byte(value)};
}

inline bytes pngchunk(const char *type, const bytes &data) {
    bytes chunk = bigendian(uint32_t(data.size()));
    bytes typed(type, type + 4);
    append(&typed, data);
    append(&chunk, typed);
    append(&chunk, bigendian(uint32_t(crc32(0, typed.data(), uInt(typed.size())))));
    return chunk;
}

inline bytes ihdr(uint32_t width, uint32_t height, int depth, int colourtype, bool interlaced) {
    bytes data = bigendian(width);
    append(&data, bigendian(height));
    append(&data, {byte(depth), byte(colourtype), 0, 0, byte(interlaced ? 1 : 0)});
    return pngchunk("IHDR", data);
}

inline bytes pngfile(const std::vector<bytes> &chunks) {
    bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const bytes &chunk : chunks)
        append(&file, chunk);
    return file;
}

// Deflates in into out with the given flush.
inline void deflateinto(z_stream *stream, const bytes &in, int flush, bytes *out) {
    stream->next_in = const_cast<Bytef *>(in.data());
    stream->avail_in = uInt(in.size());
    unsigned char buffer[65536];
    do {
        stream->next_out = buffer;
        stream->avail_out = sizeof buffer;
        deflate(stream, flush);
        out->insert(out->end(), buffer, buffer + sizeof buffer - stream->avail_out);
    } while (stream->avail_out == 0);
}

constexpr size_t megabyte = size_t(1) << 20;

// A zlib stream of raw followed by zeromegabytes MB of zeros. After a full
// flush deflate forgets what came before, so each megabyte of zeros deflates
// to the same bytes and is deflated only once.
inline bytes zlibwithzeros(const bytes &raw, size_t zeromegabytes) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    bytes out, zeropiece;
    deflateinto(&stream, raw, Z_FULL_FLUSH, &out);
    const bytes zeros(megabyte, 0);
    deflateinto(&stream, zeros, Z_FULL_FLUSH, &zeropiece);
    deflateEnd(&stream);
    uLong adler = adler32(adler32(0, nullptr, 0), raw.data(), uInt(raw.size()));
    uLong zerosadler = adler32(adler32(0, nullptr, 0), zeros.data(), uInt(zeros.size()));
    for (size_t piece = 0; piece < zeromegabytes; piece++) {
        append(&out, zeropiece);
        adler = adler32_combine(adler, zerosadler, z_off_t(megabyte));
    }
    append(&out, {0x01, 0x00, 0x00, 0xFF, 0xFF}); // the final, empty stored block
    append(&out, bigendian(uint32_t(adler)));
    return out;
}

inline bytes zlibof(const bytes &raw) {
    return zlibwithzeros(raw, 0);
}
