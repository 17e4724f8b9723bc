// The objects drawn as text for show.
#include "tools/terminal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/palette.h"
#include "tools/objects.h"

namespace {

constexpr int bandgap = 2;
constexpr int defaultcolumns = 80;
// The glyph drawn for each pair of pixel rows: its foreground colour fills the top half and its
// background the bottom half.
constexpr const char *upperhalfblock = "\xE2\x96\x80";
// Ends each line so the last background colour does not carry on past the line's end.
constexpr const char *resetcolour = "\x1b[0m";

// Looks up the colour's palette entry as 0xRRGGBB and writes it as a 24-bit colour escape; layer
// 38 sets the foreground and 48 the background, so 0xAA5500 as a foreground gives ";2;170;85;0m"
// after "38".
std::string truecolour(int layer, byte colour) {
    uint32_t rgb = egatorgb(egapalette[colour]);
    return "\x1b[" + std::to_string(layer) + ";2;" + std::to_string(rgb >> 16) + ";" +
           std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
}

constexpr int foreground = 38, background = 48;

// One upper half block: the upper pixel's colour over the lower's.
std::string halfblock(byte upper, byte lower) {
    return truecolour(foreground, upper) + truecolour(background, lower) + upperhalfblock;
}

// Pixel rows y and y + 1 as one line of upper half blocks.
std::string halfblockrow(const objectpicture &picture, int y) {
    std::string line;
    for (int x = 0; x < objectside; x++)
        line += halfblock(picture[y][x], picture[y + 1][x]);
    return line + resetcolour;
}

// Objects first to last - 1 side by side, headed by their numbers.
std::string band(const std::array<objectpicture, objectcount> &pictures, int first, int last) {
    std::string heading;
    for (int objnum = first; objnum < last; objnum++) {
        std::string label = "object " + std::to_string(objnum);
        // Pads each label to an object's width plus the gap, so the label sits over its own
        // picture: with 16-pixel objects, "object 10" (9 characters) gets 9 spaces.
        heading += label + std::string(objectside + bandgap - label.size(), ' ');
    }
    // Drops the last label's padding so the heading has no trailing spaces.
    heading.erase(heading.find_last_not_of(' ') + 1);
    std::string text = heading + "\n";
    // Steps two rows at a time because each text line shows an upper and a lower pixel row.
    for (int y = 0; y < objectside; y += 2) {
        std::string line;
        for (int objnum = first; objnum < last; objnum++) {
            line += halfblockrow(pictures[objnum], y);
            // The gap goes only between objects, never after the last one.
            if (objnum + 1 < last)
                line += std::string(bandgap, ' ');
        }
        text += line + "\n";
    }
    return text;
}

// A positive whole number, or 0.
int columnsfrom(const char *text) {
    // Refuses null, empty, any non-digit, or more than five digits, which keeps atoi within int;
    // "0" still gives 0, which the caller treats as no width.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 5 ||
        std::strspn(text, "0123456789") != std::strlen(text))
        return 0;
    return std::atoi(text);
}

} // namespace

bool colourwanted() {
    const char *nocolor = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) && (nocolor == nullptr || nocolor[0] == '\0');
}

std::string hexlisting(const bytes &objects) {
    std::array<objectpicture, objectcount> pictures = paintobjects(objects);
    std::string text;
    for (int objnum = 0; objnum < objectcount; objnum++) {
        text += "object " + std::to_string(objnum) + "\n";
        for (int y = 0; y < objectside; y++)
            text += hexrow(pictures[objnum], y) + "\n";
    }
    return text;
}

int terminalcolumns() {
    struct winsize size;
    // A width of 0 means the terminal gave none, so COLUMNS is tried next.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    int columns = columnsfrom(std::getenv("COLUMNS"));
    return columns > 0 ? columns : defaultcolumns;
}

int objectsperrow(int columns) {
    // Every object but the last also needs a gap, hence the added bandgap: 80 columns gives (80 +
    // 2) / 18 = 4 objects with 16-pixel objects.
    int fit = (columns + bandgap) / (objectside + bandgap);
    return std::max(1, std::min(fit, objectcount));
}

std::string colourbands(const bytes &objects, int perrow) {
    std::array<objectpicture, objectcount> pictures = paintobjects(objects);
    std::string text;
    // A blank line separates each band from the one before it; the last band holds whatever
    // objects remain.
    for (int first = 0; first < objectcount; first += perrow)
        text +=
            (first > 0 ? "\n" : "") + band(pictures, first, std::min(first + perrow, objectcount));
    return text;
}

std::string colourlines(const indexedimage &image) {
    std::string text;
    // Needs a lower row for every upper one, so an odd last row is left out; upper[x + width] is
    // the same column one row down.
    for (int y = 0; y + 1 < image.height; y += 2) {
        const byte *upper = image.pixels.data() + size_t(y) * image.width;
        for (int x = 0; x < image.width; x++)
            text += halfblock(upper[x], upper[x + image.width]);
        text += std::string(resetcolour) + "\n";
    }
    return text;
}

std::string hexlines(const indexedimage &image) {
    std::string text;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++)
            text += "0123456789abcdef"[image.pixels[size_t(y) * image.width + x]];
        text += "\n";
    }
    return text;
}

std::string cursorup(int lines) {
    return "\x1b[" + std::to_string(lines) + "A";
}
