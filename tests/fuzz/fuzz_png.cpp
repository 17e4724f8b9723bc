// Fuzzes spritetool's whole import path: PNG bytes in memory to an object
// file, through libpng, the size check, colour matching and block cutting.
// Each input is read in both layouts; at most one takes any given size.
// Chunk CRCs are put right before reading, or nearly every mutation would stop
// at the first checksum.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <zlib.h>

#include "objfile/objectformat.h"
#include "tools/sheetpng.h"

static uint32_t bigendian(const unsigned char *at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// Rewrites the CRC of each whole chunk after the 8-byte signature.
static void fixcrcs(bytes *png) {
    constexpr size_t signature = 8, lengthbytes = 4, typebytes = 4, crcbytes = 4;
    size_t at = signature;
    while (png->size() - at >= lengthbytes + typebytes + crcbytes) {
        size_t length = bigendian(png->data() + at);
        if (length > png->size() - at - lengthbytes - typebytes - crcbytes)
            break;
        unsigned char *typed = png->data() + at + lengthbytes;
        uint32_t crc = uint32_t(crc32(0, typed, uInt(typebytes + length)));
        unsigned char *stored = typed + typebytes + length;
        for (int i = 0; i < 4; i++)
            stored[i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
        at += lengthbytes + typebytes + length + crcbytes;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    bytes png(data, data + size);
    if (size >= 8)
        fixcrcs(&png);
    // The last byte picks --nearest and --sample; in a PNG it is the end
    // chunk's CRC, which mutations change as readily as any other byte.
    bool nearest = size > 0 && (data[size - 1] & 1) != 0;
    cellsampling sampling =
        size > 0 && (data[size - 1] & 2) != 0 ? cellsampling::centre : cellsampling::all;
    for (sheetlayout layout : {sheetlayout::grid, sheetlayout::strip}) {
        bytes objects;
        int changed = 0;
        std::string why;
        bool imported = importpng(png, layout, sampling, nearest, &objects, &changed, &why);
        // An import that succeeds gives a whole object file; one that fails says why.
        if (imported ? objects.size() != size_t(objectfilesize) : why.empty())
            abort();
    }
    return 0;
}
