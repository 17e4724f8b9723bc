// spritetool: the editor's OBJECTS.DAT out to PNG sprite sheets and C
// headers, back in from PNG, shown in a terminal, and checked by the same
// rules the editor loads it by.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "objfile/objectformat.h"
#include "objfile/savefile.h"
#include "platform/imageblock.h"
#include "platform/palette.h"
#include "tools/pngio.h"
#include "version.h"

namespace {

constexpr const char *toolname = "spritetool";

constexpr int exitok = 0;
constexpr int exitbadinput = 1;
constexpr int exitmisuse = 2;

constexpr int maxexportscale = 32;
// Keeps a decoded import under 64 MB of RGBA.
constexpr int maximportscale = 64;
// Room for such a sheet even stored without compression.
constexpr size_t maxpngbytes = size_t(128) << 20;

// The editor's screen shows two columns of eight objects, 0 to 7 on the left.
constexpr int gridcolumns = 2;
constexpr int gridrows = objectcount / gridcolumns;

// Colour mode of show: four objects side by side fit 80 columns.
constexpr int objectsperband = 4;
constexpr int bandgap = 2;
constexpr const char *upperhalfblock = "\xE2\x96\x80";

using objectpicture = std::array<std::array<byte, objectside>, objectside>; // [y][x]

enum class sheetlayout { grid, strip };
enum class outputformat { png, c };

struct options {
    std::vector<std::string> files;
    std::string output;
    bool hasoutput = false;
    bool layoutset = false;
    bool scaleset = false;
    sheetlayout layout = sheetlayout::grid;
    int scale = 1;
    outputformat format = outputformat::png;
    bool nearest = false;
    bool force = false;
};

// ---- Messages --------------------------------------------------------------

int report(const std::string &where, const std::string &problem) {
    std::fprintf(stderr, "%s: %s: %s\n", toolname, where.c_str(), problem.c_str());
    return exitbadinput;
}

std::string errnotext() {
    return std::strerror(errno);
}

// ---- Files -----------------------------------------------------------------

// Reads path, keeping at most keep bytes. An object file is counted to its
// end, so a long one's size can be told without holding it; any other file
// longer than keep is refused, so a pipe that never ends cannot fill memory.
bool readfile(const std::string &path, bool regularonly, size_t keep, bytes *data, long long *size,
              std::string *why) {
    // Object files open as the editor opens them; a PNG may come from a pipe.
    char reason[256];
    long long ignored;
    int fd = regularonly ? openobjectfile(path.c_str(), &ignored, reason, sizeof reason)
                         : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = regularonly ? reason : errnotext();
        return false;
    }
    data->clear();
    *size = 0;
    unsigned char chunk[65536];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        size_t kept = std::min(size_t(got), keep - data->size());
        data->insert(data->end(), chunk, chunk + kept);
        *size += got;
        if (!regularonly && size_t(*size) > keep) {
            *why = "larger than " + std::to_string(keep >> 20) + " MB";
            close(fd);
            return false;
        }
    }
    if (got < 0)
        *why = errnotext();
    close(fd);
    return got == 0;
}

// Replaces path with data whole, or leaves it as it was.
bool writefile(const std::string &path, const bytes &data, std::string *why) {
    char reason[256];
    savefile file;
    if (!beginsave(path.c_str(), &file, reason, sizeof reason)) {
        *why = reason;
        return false;
    }
    if (!writesave(&file, data.data(), data.size(), reason, sizeof reason)) {
        abandonsave(&file);
        *why = reason;
        return false;
    }
    if (!finishsave(&file, reason, sizeof reason)) {
        *why = reason;
        return false;
    }
    return true;
}

// ---- The object file ---------------------------------------------------------

const byte *objectblock(const bytes &objects, int objnum) {
    return objects.data() + objnum * objectblocksize;
}

// Why the editor would refuse the file: its size, then each bad header among
// the whole blocks it holds.
std::vector<std::string> objectfileproblems(const bytes &data, long long size) {
    std::vector<std::string> problems;
    char why[128];
    if (!checkobjectfilesize(size, why, sizeof why))
        problems.push_back(why);
    int wholeblocks = int(data.size() / objectblocksize);
    for (int objnum = 0; objnum < std::min(wholeblocks, objectcount); objnum++) {
        if (!checkobjectheader(objectblock(data, objnum), objnum, why, sizeof why))
            problems.push_back(why);
    }
    return problems;
}

// Reads the object file, or reports the first reason the editor would refuse it.
bool loadobjectfile(const std::string &path, bytes *objects) {
    long long size = 0;
    std::string why;
    if (!readfile(path, true, objectfilesize, objects, &size, &why)) {
        report(path, why);
        return false;
    }
    std::vector<std::string> problems = objectfileproblems(*objects, size);
    if (!problems.empty()) {
        report(path, problems.front());
        return false;
    }
    return true;
}

int blockwidth(const byte *block) {
    return int(blockwidthword(block)) + 1;
}
int blockheight(const byte *block) {
    return int(blockheightword(block)) + 1;
}

// The object as the editor paints it: a smaller block fills the top-left
// corner and the rest stays colour 0.
objectpicture paintobject(const byte *block) {
    objectpicture picture{};
    int width = blockwidth(block);
    for (int y = 0; y < blockheight(block); y++) {
        for (int x = 0; x < width; x++)
            picture[y][x] = blockpixel(block, width, x, y);
    }
    return picture;
}

std::array<objectpicture, objectcount> paintobjects(const bytes &objects) {
    std::array<objectpicture, objectcount> pictures;
    for (int objnum = 0; objnum < objectcount; objnum++)
        pictures[objnum] = paintobject(objectblock(objects, objnum));
    return pictures;
}

char hexdigit(byte colour) {
    return "0123456789abcdef"[colour];
}

std::string hexrow(const objectpicture &picture, int y) {
    std::string row;
    for (int x = 0; x < objectside; x++)
        row += hexdigit(picture[y][x]);
    return row;
}

// ---- Sheets ------------------------------------------------------------------

struct sheetsize {
    int width, height;
};

sheetsize layoutsize(sheetlayout layout) {
    if (layout == sheetlayout::grid)
        return {gridcolumns * objectside, gridrows * objectside};
    return {objectcount * objectside, objectside};
}

struct sheetpoint {
    int x, y;
};

// Top-left pixel of object objnum on an unscaled sheet.
sheetpoint cellorigin(sheetlayout layout, int objnum) {
    if (layout == sheetlayout::grid)
        return {objnum / gridrows * objectside, objnum % gridrows * objectside};
    return {objnum * objectside, 0};
}

std::array<uint32_t, colourcount> sheetpalette() {
    std::array<uint32_t, colourcount> palette;
    for (int colour = 0; colour < colourcount; colour++)
        palette[colour] = egatorgb(egapalette[colour]);
    return palette;
}

indexedimage drawsheet(const bytes &objects, sheetlayout layout) {
    sheetsize size = layoutsize(layout);
    indexedimage sheet{size.width, size.height, bytes(size_t(size.width) * size.height)};
    for (int objnum = 0; objnum < objectcount; objnum++) {
        objectpicture picture = paintobject(objectblock(objects, objnum));
        sheetpoint origin = cellorigin(layout, objnum);
        for (int y = 0; y < objectside; y++) {
            byte *row = sheet.pixels.data() + size_t(origin.y + y) * size.width;
            std::copy(picture[y].begin(), picture[y].end(), row + origin.x);
        }
    }
    return sheet;
}

indexedimage enlarge(const indexedimage &image, int scale) {
    indexedimage large{image.width * scale, image.height * scale, {}};
    large.pixels.resize(size_t(large.width) * large.height);
    for (int y = 0; y < large.height; y++) {
        for (int x = 0; x < large.width; x++)
            large.pixels[size_t(y) * large.width + x] =
                image.pixels[size_t(y / scale) * image.width + x / scale];
    }
    return large;
}

// Sixteen 16 x 16 blocks from an unscaled sheet, trailing bytes zero.
bytes cutobjects(const indexedimage &sheet, sheetlayout layout) {
    bytes objects(objectfilesize, 0);
    for (int objnum = 0; objnum < objectcount; objnum++) {
        byte *block = objects.data() + objnum * objectblocksize;
        sheetpoint origin = cellorigin(layout, objnum);
        setblockheader(block, objectside, objectside);
        for (int y = 0; y < objectside; y++) {
            for (int x = 0; x < objectside; x++) {
                size_t at = size_t(origin.y + y) * sheet.width + origin.x + x;
                setblockpixel(block, objectside, x, y, sheet.pixels[at]);
            }
        }
    }
    return objects;
}

// ---- Colours -------------------------------------------------------------------

constexpr int nocolour = -1;

int exactcolour(uint32_t rgb, const std::array<uint32_t, colourcount> &palette) {
    for (int colour = 0; colour < colourcount; colour++) {
        if (palette[colour] == rgb)
            return colour;
    }
    return nocolour;
}

int channeldistance(uint32_t a, uint32_t b, int shift) {
    int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    return difference * difference;
}

// Squared RGB distance; ties go to the lower index.
int nearestcolour(uint32_t rgb, const std::array<uint32_t, colourcount> &palette) {
    int best = 0, bestdistance = 0;
    for (int colour = 0; colour < colourcount; colour++) {
        int distance = channeldistance(rgb, palette[colour], 16) +
                       channeldistance(rgb, palette[colour], 8) +
                       channeldistance(rgb, palette[colour], 0);
        if (colour == 0 || distance < bestdistance) {
            best = colour;
            bestdistance = distance;
        }
    }
    return best;
}

// ---- export ------------------------------------------------------------------

std::string guardname(const std::string &path) {
    std::string guard = "SPRITETOOL_";
    for (char c : path.substr(path.find_last_of('/') + 1))
        guard += std::isalnum(static_cast<unsigned char>(c)) ? char(std::toupper(c)) : '_';
    return guard;
}

std::string hexbytes(const byte *data, size_t count) {
    std::string text;
    char one[8];
    for (size_t i = 0; i < count; i++) {
        std::snprintf(one, sizeof one, "%s0x%02X,", i == 0 ? "" : " ", data[i]);
        text += one;
    }
    return text;
}

// The block's bytes, header first, then eight to a line: one pixel row of a 16 x 16 block.
std::string cblock(const byte *block) {
    constexpr size_t perline = 8;
    std::string text = "    {" + hexbytes(block, blockheadersize) + "\n";
    for (size_t at = blockheadersize; at < objectblocksize; at += perline) {
        size_t count = std::min(perline, objectblocksize - at);
        text += "     " + hexbytes(block + at, count) + "\n";
    }
    text.insert(text.size() - 2, "}");
    return text;
}

std::string cobject(const byte *block, int objnum) {
    objectpicture picture = paintobject(block);
    std::string text = "    /* object " + std::to_string(objnum) + "\n";
    for (int y = 0; y < objectside; y++)
        text += "       " + hexrow(picture, y) + "\n";
    return text + "     */\n" + cblock(block);
}

std::string cheader(const bytes &objects, const std::string &outpath) {
    std::string guard = guardname(outpath);
    std::string text =
        "/* Sixteen 16 x 16 sprites, each an image block exactly as OBJECTS.DAT\n"
        "   stores it. Paint object n with putimage(left, top, objects[n], COPY_PUT).\n"
        "   Written by spritetool. */\n";
    text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    text += "static const unsigned char objects[" + std::to_string(objectcount) + "][" +
            std::to_string(objectblocksize) + "] = {\n";
    for (int objnum = 0; objnum < objectcount; objnum++)
        text += cobject(objectblock(objects, objnum), objnum);
    text.erase(text.size() - 2, 1); // no comma after the last block
    return text + "};\n\n#endif\n";
}

// Whether two paths name one file: an export must not replace its own objects.
bool samefile(const std::string &first, const std::string &second) {
    struct stat a, b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

int exportobjects(const options &opts) {
    std::string inpath = opts.files.empty() ? objectfilename : opts.files[0];
    bytes objects;
    if (!loadobjectfile(inpath, &objects))
        return exitbadinput;
    bytes output;
    std::string why;
    if (opts.format == outputformat::c) {
        std::string header = cheader(objects, opts.output);
        output.assign(header.begin(), header.end());
    } else {
        indexedimage sheet = enlarge(drawsheet(objects, opts.layout), opts.scale);
        if (!encodepng(sheet, sheetpalette().data(), &output, &why))
            return report(opts.output, why);
    }
    if (samefile(inpath, opts.output))
        return report(opts.output, "is the object file being exported; choose another output");
    if (!writefile(opts.output, output, &why))
        return report(opts.output, why);
    return exitok;
}

// ---- import ------------------------------------------------------------------

// The sheet may be enlarged, by the same whole number both ways.
bool acceptsheetsize(sheetlayout layout, int width, int height, int *scale, std::string *why) {
    sheetsize base = layoutsize(layout);
    *scale = width / base.width;
    if (*scale >= 1 && *scale <= maximportscale && width == base.width * *scale &&
        height == base.height * *scale)
        return true;
    *why = "image is " + std::to_string(width) + " x " + std::to_string(height) + ", expected " +
           std::to_string(base.width) + " x " + std::to_string(base.height) +
           " or a whole multiple of it, up to " + std::to_string(maximportscale) + " times";
    return false;
}

struct sampling {
    const rgbaimage *image;
    std::array<uint32_t, colourcount> palette;
    int scale;
    bool nearest;
    int changed;
};

std::string colourname(uint32_t rgb) {
    char name[8];
    std::snprintf(name, sizeof name, "#%06x", unsigned(rgb));
    return name;
}

// The colour of image pixel (x, y): transparent is colour 0.
bool matchpixel(sampling *from, int x, int y, byte *colour, std::string *why) {
    const unsigned char *rgba =
        from->image->pixels.data() + (size_t(y) * from->image->width + x) * rgbapixelbytes;
    uint32_t rgb = uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    int exact = rgba[3] == 0 ? 0 : exactcolour(rgb, from->palette);
    if (exact != nocolour) {
        *colour = byte(exact);
        return true;
    }
    if (!from->nearest) {
        *why = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour " +
               colourname(rgb) + ", not one of the 16 colours (try --nearest)";
        return false;
    }
    *colour = byte(nearestcolour(rgb, from->palette));
    from->changed++;
    return true;
}

// The unscaled sheet: each cell's colour is its centre pixel's.
bool samplesheet(sampling *from, indexedimage *sheet, std::string *why) {
    sheet->width = from->image->width / from->scale;
    sheet->height = from->image->height / from->scale;
    sheet->pixels.assign(size_t(sheet->width) * sheet->height, 0);
    int centre = from->scale / 2;
    for (int y = 0; y < sheet->height; y++) {
        for (int x = 0; x < sheet->width; x++) {
            byte &colour = sheet->pixels[size_t(y) * sheet->width + x];
            if (!matchpixel(from, x * from->scale + centre, y * from->scale + centre, &colour, why))
                return false;
        }
    }
    return true;
}

bool outputexists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

int importobjects(const options &opts) {
    const std::string &inpath = opts.files[0];
    if (!opts.force && outputexists(opts.output))
        return report(opts.output, "already exists (use --force to replace it)");
    bytes png;
    long long size = 0;
    std::string why;
    if (!readfile(inpath, false, maxpngbytes, &png, &size, &why))
        return report(inpath, why);
    rgbaimage image;
    int scale = 1;
    auto acceptsize = [&](int width, int height, std::string *reason) {
        return acceptsheetsize(opts.layout, width, height, &scale, reason);
    };
    if (!decodepng(png, acceptsize, &image, &why))
        return report(inpath, why);
    sampling from{&image, sheetpalette(), scale, opts.nearest, 0};
    indexedimage sheet;
    if (!samplesheet(&from, &sheet, &why))
        return report(inpath, why);
    if (opts.nearest)
        report(inpath, "--nearest changed " + std::to_string(from.changed) +
                           (from.changed == 1 ? " pixel" : " pixels"));
    if (!writefile(opts.output, cutobjects(sheet, opts.layout), &why))
        return report(opts.output, why);
    return exitok;
}

// ---- show ------------------------------------------------------------------------

void showhex(const bytes &objects) {
    std::array<objectpicture, objectcount> pictures = paintobjects(objects);
    for (int objnum = 0; objnum < objectcount; objnum++) {
        std::printf("object %d\n", objnum);
        for (int y = 0; y < objectside; y++)
            std::printf("%s\n", hexrow(pictures[objnum], y).c_str());
    }
}

std::string truecolour(int layer, byte colour) {
    uint32_t rgb = egatorgb(egapalette[colour]);
    return "\x1b[" + std::to_string(layer) + ";2;" + std::to_string(rgb >> 16) + ";" +
           std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
}

// Pixel rows y and y + 1 as one line of upper half blocks.
std::string halfblockrow(const objectpicture &picture, int y) {
    constexpr int foreground = 38, background = 48;
    std::string line;
    for (int x = 0; x < objectside; x++)
        line += truecolour(foreground, picture[y][x]) + truecolour(background, picture[y + 1][x]) +
                upperhalfblock;
    return line + "\x1b[0m";
}

void showband(const std::array<objectpicture, objectcount> &pictures, int first) {
    std::string heading;
    for (int objnum = first; objnum < first + objectsperband; objnum++) {
        std::string label = "object " + std::to_string(objnum);
        heading += label + std::string(objectside + bandgap - label.size(), ' ');
    }
    heading.erase(heading.find_last_not_of(' ') + 1);
    std::printf("%s\n", heading.c_str());
    for (int y = 0; y < objectside; y += 2) {
        std::string line;
        for (int objnum = first; objnum < first + objectsperband; objnum++) {
            line += halfblockrow(pictures[objnum], y);
            if (objnum + 1 < first + objectsperband)
                line += std::string(bandgap, ' ');
        }
        std::printf("%s\n", line.c_str());
    }
}

void showcolour(const bytes &objects) {
    std::array<objectpicture, objectcount> pictures = paintobjects(objects);
    for (int first = 0; first < objectcount; first += objectsperband) {
        if (first > 0)
            std::printf("\n");
        showband(pictures, first);
    }
}

bool colourwanted() {
    const char *nocolor = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) && (nocolor == nullptr || nocolor[0] == '\0');
}

int showobjects(const options &opts) {
    bytes objects;
    if (!loadobjectfile(opts.files.empty() ? objectfilename : opts.files[0], &objects))
        return exitbadinput;
    if (colourwanted())
        showcolour(objects);
    else
        showhex(objects);
    return exitok;
}

// ---- check -------------------------------------------------------------------------

std::string smallerblocks(const bytes &objects) {
    std::string notes;
    for (int objnum = 0; objnum < objectcount; objnum++) {
        const byte *block = objectblock(objects, objnum);
        if (blockwidth(block) == objectside && blockheight(block) == objectside)
            continue;
        notes += notes.empty() ? " (" : ", ";
        notes += "block " + std::to_string(objnum) + " is " + std::to_string(blockwidth(block)) +
                 " x " + std::to_string(blockheight(block));
    }
    return notes.empty() ? notes : notes + ")";
}

int checkobjects(const options &opts) {
    std::string path = opts.files.empty() ? objectfilename : opts.files[0];
    bytes objects;
    long long size = 0;
    std::string why;
    if (!readfile(path, true, objectfilesize, &objects, &size, &why))
        return report(path, why);
    std::vector<std::string> problems = objectfileproblems(objects, size);
    for (const std::string &problem : problems)
        report(path, problem);
    if (!problems.empty())
        return exitbadinput;
    std::printf("ok: %d objects%s\n", objectcount, smallerblocks(objects).c_str());
    return exitok;
}

// ---- Command line --------------------------------------------------------------------

enum optionbit : unsigned {
    takesoutput = 1,
    takeslayout = 2,
    takesscale = 4,
    takesformat = 8,
    takesnearest = 16,
    takesforce = 32,
};

struct command {
    const char *name;
    const char *usage;
    const char *help;
    unsigned accepts;
    int maxfiles;
    bool needsfile;
    int (*run)(const options &);
};

const command commands[] = {
    {"export", "spritetool export [FILE] -o OUT [--layout grid|strip] [--scale N] [--format png|c]",
     "Writes the sixteen objects of FILE (default OBJECTS.DAT) to OUT.\n"
     "\n"
     "  -o OUT            the file to write (replaced whole, never left half-written)\n"
     "  --format png      a 16-colour indexed PNG sprite sheet (the default)\n"
     "  --format c        a C header: static const unsigned char objects[16][134],\n"
     "                    each block exactly as stored, with a picture of each object\n"
     "  --layout grid     2 columns of 8 objects, 0 to 7 on the left, as the editor\n"
     "                    shows them: 32 x 128 pixels (the default)\n"
     "  --layout strip    objects 0 to 15 left to right: 256 x 16 pixels\n"
     "  --scale N         each pixel as an N x N square, N from 1 to 32\n",
     takesoutput | takeslayout | takesscale | takesformat, 1, false, exportobjects},
    {"import", "spritetool import IN.png -o FILE [--layout grid|strip] [--nearest] [--force]",
     "Reads a PNG sprite sheet and writes its sixteen objects to FILE as 16 x 16 blocks.\n"
     "\n"
     "  -o FILE           the object file to write, usually OBJECTS.DAT\n"
     "  --layout grid     the sheet is 2 columns of 8 objects (the default)\n"
     "  --layout strip    the sheet is objects 0 to 15 left to right\n"
     "  --nearest         take colours that are not one of the 16 as the nearest one\n"
     "  --force           replace FILE if it exists\n"
     "\n"
     "The sheet may be enlarged by a whole number, the same both ways; each cell is\n"
     "read at its centre. A fully transparent pixel is colour 0.\n",
     takesoutput | takeslayout | takesnearest | takesforce, 1, true, importobjects},
    {"show", "spritetool show [FILE]",
     "Shows the sixteen objects of FILE (default OBJECTS.DAT) in the terminal, in\n"
     "colour, or as hex digits when standard output is not a terminal or NO_COLOR is set.\n",
     0, 1, false, showobjects},
    {"check", "spritetool check [FILE]",
     "Checks FILE (default OBJECTS.DAT) as the editor does when it loads it, and\n"
     "prints one line per problem, or \"ok\".\n",
     0, 1, false, checkobjects},
};

constexpr const char *toolusage =
    "spritetool export|import|show|check [ARGS] (see spritetool --help)";

int misuse(const std::string &problem, const char *usage) {
    std::fprintf(stderr, "%s: %s\nusage: %s\n", toolname, problem.c_str(), usage);
    return exitmisuse;
}

int toolhelp() {
    std::printf("usage: spritetool COMMAND [ARGS]\n"
                "\n"
                "Works on the sprite editor's OBJECTS.DAT: sixteen 16 x 16 objects.\n"
                "\n");
    for (const command &each : commands)
        std::printf("  %s\n", each.usage);
    std::printf(
        "\nspritetool COMMAND --help tells more. spritetool --version prints the version.\n");
    return exitok;
}

int commandhelp(const command &which) {
    std::printf("usage: %s\n\n%s", which.usage, which.help);
    return exitok;
}

struct optionname {
    const char *name;
    optionbit bit;
    bool takesvalue;
};

constexpr optionname optionnames[] = {
    {"-o", takesoutput, true},          {"--layout", takeslayout, true},
    {"--scale", takesscale, true},      {"--format", takesformat, true},
    {"--nearest", takesnearest, false}, {"--force", takesforce, false},
};

const optionname *findoption(const std::string &name) {
    for (const optionname &each : optionnames) {
        if (name == each.name)
            return &each;
    }
    return nullptr;
}

bool parsescale(const std::string &text, int *scale) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *scale = std::stoi(text);
    return *scale >= 1 && *scale <= maxexportscale;
}

// Stores one option's value; on a bad value says why.
bool setoption(const optionname &option, const std::string &value, options *opts,
               std::string *why) {
    switch (option.bit) {
    case takesoutput:
        opts->output = value;
        opts->hasoutput = true;
        return true;
    case takeslayout:
        opts->layoutset = true;
        opts->layout = value == "strip" ? sheetlayout::strip : sheetlayout::grid;
        *why = "--layout takes grid or strip, not '" + value + "'";
        return value == "grid" || value == "strip";
    case takesscale:
        opts->scaleset = true;
        *why = "--scale takes a whole number from 1 to " + std::to_string(maxexportscale) +
               ", not '" + value + "'";
        return parsescale(value, &opts->scale);
    case takesformat:
        opts->format = value == "c" ? outputformat::c : outputformat::png;
        *why = "--format takes png or c, not '" + value + "'";
        return value == "png" || value == "c";
    case takesnearest:
        opts->nearest = true;
        return true;
    case takesforce:
        opts->force = true;
        return true;
    }
    return false;
}

// What the command line asks of the command: help, or options for run.
enum class parsed { run, help, misuse };

parsed parseoption(const command &which, const std::vector<std::string> &args, size_t *at,
                   options *opts, std::string *why) {
    std::string arg = args[*at];
    size_t equals = arg.find('=');
    std::string name = arg.substr(0, arg.rfind("--", 0) == 0 ? equals : std::string::npos);
    const optionname *option = findoption(name);
    if (option == nullptr || !(which.accepts & option->bit)) {
        *why = "unknown option '" + arg + "' for " + which.name;
        return parsed::misuse;
    }
    std::string value;
    if (name.size() < arg.size()) {
        value = arg.substr(equals + 1);
    } else if (option->takesvalue) {
        if (++*at == args.size()) {
            *why = name + " needs a value";
            return parsed::misuse;
        }
        value = args[*at];
    }
    if (!option->takesvalue && name.size() < arg.size()) {
        *why = name + " takes no value";
        return parsed::misuse;
    }
    return setoption(*option, value, opts, why) ? parsed::run : parsed::misuse;
}

parsed parseargs(const command &which, const std::vector<std::string> &args, options *opts,
                 std::string *why) {
    bool optionsended = false;
    for (size_t at = 0; at < args.size(); at++) {
        const std::string &arg = args[at];
        if (!optionsended && (arg == "--help" || arg == "-h"))
            return parsed::help;
        if (!optionsended && arg == "--") {
            optionsended = true;
        } else if (!optionsended && arg.size() > 1 && arg[0] == '-') {
            parsed result = parseoption(which, args, &at, opts, why);
            if (result != parsed::run)
                return result;
        } else {
            opts->files.push_back(arg);
        }
    }
    return parsed::run;
}

// Rules no single option can check.
bool checkcombination(const command &which, const options &opts, std::string *why) {
    if (int(opts.files.size()) > which.maxfiles)
        *why =
            std::string(which.name) + " takes one file, given " + std::to_string(opts.files.size());
    else if (which.needsfile && opts.files.empty())
        *why = std::string(which.name) + " needs the PNG file to read";
    else if ((which.accepts & takesoutput) && !opts.hasoutput)
        *why = std::string(which.name) + " needs -o and the file to write";
    else if (opts.format == outputformat::c && (opts.layoutset || opts.scaleset))
        *why = std::string(opts.layoutset ? "--layout" : "--scale") +
               " has no meaning with --format c";
    else
        return true;
    return false;
}

int runcommand(const command &which, const std::vector<std::string> &args) {
    options opts;
    std::string why;
    parsed result = parseargs(which, args, &opts, &why);
    if (result == parsed::help)
        return commandhelp(which);
    if (result == parsed::misuse || !checkcombination(which, opts, &why))
        return misuse(why, which.usage);
    return which.run(opts);
}

int runtool(const std::vector<std::string> &args) {
    if (args.empty())
        return misuse("no command given", toolusage);
    if (args[0] == "--help" || args[0] == "-h")
        return toolhelp();
    if (args[0] == "--version") {
        std::printf("%s %s\n", toolname, spriteditversion);
        return exitok;
    }
    for (const command &each : commands) {
        if (args[0] == each.name)
            return runcommand(each, std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return misuse("unknown command '" + args[0] + "'", toolusage);
}

} // namespace

int main(int argc, char **argv) {
    int status = runtool(std::vector<std::string>(argv + 1, argv + argc));
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        status = report("standard output", errnotext());
    return status;
}
