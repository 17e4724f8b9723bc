// Object files in memory: the editor's load and save done as spritetool
// paints objects onto a sheet and cuts them back out.
#include "web/objectbytes.h"

#include "tools/sheet.h"

bytes savedobjects(const bytes *objects) {
    sheetsize size = layoutsize(sheetlayout::grid);
    indexedimage sheet{size.width, size.height, bytes(size_t(size.width) * size.height, 0)};
    if (objects != nullptr)
        sheet = drawsheet(*objects, sheetlayout::grid);
    return cutobjects(sheet, sheetlayout::grid);
}
