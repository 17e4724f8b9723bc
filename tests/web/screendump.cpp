// The desktop editor's model of the browser edition: runs the editor in DIR
// over the scripted window, typing the given console codes (decimal) and then
// Escape, and writes the screen as it was at the last key wait to standard
// output as 640 x 350 RGBA pixels in the desktop's colours. The editor loads
// DIR/OBJECTS.DAT first and saves it at the end, as always.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "editor/editor.h"
#include "platform/palette.h"
#include "scripted.h"

constexpr int exitmisuse = 2;

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: screendump DIR [CODE...]\n");
        return exitmisuse;
    }
    std::vector<int> codes;
    for (int i = 2; i < argc; i++)
        codes.push_back(std::atoi(argv[i]));
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return exitmisuse;
    }
    scriptkeys(codes);
    int status = spritedit();
    if (status != 0)
        return status;
    std::vector<byte> rgba;
    for (byte index : screensatwait().back()) {
        uint32_t rgb = egatorgb(egapalette[index]);
        rgba.insert(rgba.end(), {byte(rgb >> 16), byte(rgb >> 8), byte(rgb), 0xFF});
    }
    return std::fwrite(rgba.data(), rgba.size(), 1, stdout) == 1 ? 0 : 1;
}
