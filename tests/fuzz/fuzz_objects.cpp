// Fuzzes the two ways outside bytes reach the screen: a block painted with
// putimage anywhere, and OBJECTS.DAT read by loadobjects.
//
// The first byte picks the mode:
//   0  paint: int16 left, int16 top (little-endian), then the block
//   1  load: the rest is the file as it is
//   2  load: the rest cut or zero-padded to the file's size, so the header
//      checks and the painting are reached and not only the size check
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "objfile/objectformat.h"
#include "objfile/objfile.h"
#include "platform/graphics.h"
#include "screen/screen.h"

// One directory for the whole run; its OBJECTS.DAT is rewritten per input.
static char workdir[] = "/tmp/fuzz_objects-XXXXXX";

static void removeworkdir() {
    unlink(objectfilename);
    rmdir(workdir);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (mkdtemp(workdir) == nullptr || chdir(workdir) != 0) {
        perror("fuzz_objects: temporary directory");
        abort();
    }
    atexit(removeworkdir); // a crash leaves it, with the last input in it
    // Graphics stays up for every input; closegraph would only be undone again.
    registerbgidriver(EGAVGA_driver);
    int driver = EGA, mode = EGAHI;
    initgraph(&driver, &mode, "");
    // Drawn once: what a load leaves on screen cannot change the next one.
    setupscreen();
    return 0;
}

static void paint(const uint8_t *data, size_t size) {
    if (size < 4)
        return;
    int left = int16_t(data[0] | data[1] << 8);
    int top = int16_t(data[2] | data[3] << 8);
    // libFuzzer's buffer ends exactly at size, so a read past the block is caught.
    putimage(left, top, data + 4, COPY_PUT, size - 4);
}

static void load(const uint8_t *data, size_t size) {
    FILE *file = fopen(objectfilename, "wb");
    if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        perror("fuzz_objects: OBJECTS.DAT");
        abort();
    }
    char message[512];
    loadobjects(message, sizeof message);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0:
        paint(data + 1, size - 1);
        break;
    case 1:
        load(data + 1, size - 1);
        break;
    default: {
        std::vector<uint8_t> fitted(data + 1, data + size);
        fitted.resize(objectfilesize);
        load(fitted.data(), fitted.size());
    }
    }
    return 0;
}
