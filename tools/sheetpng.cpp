// Export and import of sheets between object file bytes and PNG bytes.
#include "tools/sheetpng.h"

#include "tools/pngio.h"

bool exportpng(const indexedimage &sheet, int scale, bool transparentzero, bytes *png,
               std::string *why) {
    return encodepng(enlarge(sheet, scale), editorcolours().data(), transparentzero, png, why);
}

bool importpng(const bytes &png, sheetlayout layout, cellsampling sampling, bool nearest,
               bytes *objects, int *changed, std::string *why) {
    // scale starts at 1 and acceptsheetsize sets it when decodepng calls acceptsize with the
    // image's size, so samplesheet, which runs only after decoding succeeds, reads this image's
    // scale.
    int scale = 1;
    auto acceptsize = [&](int width, int height, std::string *reason) {
        return acceptsheetsize(layout, width, height, &scale, reason);
    };
    rgbaimage image;
    indexedimage sheet;
    if (!decodepng(png, acceptsize, &image, why) ||
        !samplesheet(image, layout, scale, sampling, nearest, &sheet, changed, why))
        return false;
    *objects = cutobjects(sheet, layout);
    return true;
}
