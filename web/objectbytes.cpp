// Object files in memory: the editor's own checks, and its load and save
// done as spritetool paints objects onto a sheet and cuts them back out.
#include "web/objectbytes.h"

#include "tools/sheet.h"

bool checkobjectbytes(const byte *data, long long size, char *why, size_t whysize) {
    if (!checkobjectfilesize(size, why, whysize))
        return false;
    for (int objnum = 0; objnum < objectcount; objnum++)
        if (!checkobjectheader(data + objnum * objectblocksize, objnum, why, whysize))
            return false;
    return true;
}

bytes savedobjects(const bytes *objects) {
    sheetsize size = layoutsize(sheetlayout::grid);
    indexedimage sheet{size.width, size.height, bytes(size_t(size.width) * size.height, 0)};
    if (objects != nullptr)
        sheet = drawsheet(*objects, sheetlayout::grid);
    return cutobjects(sheet, sheetlayout::grid);
}
