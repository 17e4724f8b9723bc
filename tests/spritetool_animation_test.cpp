// spritetool's GIFs read back by giflib's own decoder (frames, order, delays,
// transparency, looping, every pixel), PNG transparency read back by libpng,
// and show's tiles and terminal animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <png.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "spritetoolrun.h"

namespace {

// Object 1: (2, 0) colour 9. Object 2: (0, 0) colour 1, (1, 0) colour 10,
// (15, 15) colour 15. Object 3: the 5 x 3 block, (0, 0) colour 1 and (4, 2)
// colour 12, then 0xFF filler.
const marked animationmarks[] = {{1, 2, 0, 9}, {2, 0, 0, 1}, {2, 1, 0, 10}, {2, 15, 15, 15}};

// The object file every test here writes. Blank objects get the marks above, and object 3 is
// turned into the small block by putsmallblock.
bytes animationobjects() {
    bytes objects = blankobjects();
    for (const marked &mark : animationmarks)
        setblockpixel(blockof(objects, mark.objnum), objectside, mark.x, mark.y, mark.colour);
    putsmallblock(objects, 3);
    return objects;
}

// A width x height image of colour 0 but for the pixels of objnum's marks,
// the object's top-left at (left, top), each pixel scale x scale.
struct expectedimage {
    // Colour indices in row-major order, all 0 to start.
    int width, height;
    std::vector<int> pixels;
    expectedimage(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
    // Paints a scale x scale square whose corner is at (x * scale, y * scale). For example, x = 2
    // at scale 2 covers columns 4 and 5.
    void set(int x, int y, int colour, int scale) {
        for (int dy = 0; dy < scale; dy++)
            for (int dx = 0; dx < scale; dx++)
                pixels[size_t(y * scale + dy) * width + x * scale + dx] = colour;
    }
    void object(int objnum, int left, int top, int scale) {
        for (const marked &mark : animationmarks)
            if (mark.objnum == objnum)
                set(left + mark.x, top + mark.y, mark.colour, scale);
        // Object 3 has no entry in animationmarks, so its two coloured pixels are set here at the
        // same spots the comment above gives.
        if (objnum == 3) {
            set(left, top, 1, scale);
            set(left + 4, top + 2, 12, scale);
        }
    }
};

expectedimage objectframe(int objnum, int scale) {
    expectedimage image(objectside * scale, objectside * scale);
    image.object(objnum, 0, 0, scale);
    return image;
}

// ---- GIFs, decoded by giflib's DGifSlurp --------------------------------------------

struct gifframe {
    expectedimage image{0, 0};
    // These starting values stay only when a frame has no graphics control block, because they are
    // filled in only when DGifSavedExtensionToGCB succeeds.
    int delay = -1, transparent = NO_TRANSPARENT_COLOR, disposal = -1;
};

struct decodedgif {
    std::string error; // "" when decoded
    int width = 0, height = 0;
    std::vector<uint32_t> colours;
    int loops = -1; // the NETSCAPE2.0 loop count, -1 without one
    std::vector<gifframe> frames;
};

// The GIF bytes, and the offset readmemory moves forward.
struct memoryinput {
    const bytes *data;
    size_t at;
};

// The input callback for giflib. It copies up to length bytes, fewer at the end of the data, and
// returns the count, which is 0 once the data is used up.
int readmemory(GifFileType *file, GifByteType *into, int length) {
    memoryinput *input = static_cast<memoryinput *>(file->UserData);
    size_t count = std::min(size_t(length), input->data->size() - input->at);
    std::memcpy(into, input->data->data() + input->at, count);
    input->at += count;
    return int(count);
}

// The loop count of a NETSCAPE2.0 block among the extension blocks, or -1.
int loopcount(const SavedImage &image) {
    // Stops one short, so that next always exists.
    for (int i = 0; i + 1 < image.ExtensionBlockCount; i++) {
        const ExtensionBlock &block = image.ExtensionBlocks[i];
        const ExtensionBlock &next = image.ExtensionBlocks[i + 1];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 &&
            next.Bytes[0] == 1)
            return next.Bytes[1] | next.Bytes[2] << 8;
    }
    return -1;
}

// Returns giflib's message instead of failing, so that the test can assert it is "" and show it
// when it is not.
decodedgif decodegif(const bytes &data) {
    decodedgif result;
    memoryinput input{&data, 0};
    int error = 0;
    GifFileType *file = DGifOpen(&input, readmemory, &error);
    if (file == nullptr || DGifSlurp(file) != GIF_OK) {
        // When DGifOpen fails, the file is null and the code is in error; after a failed slurp, it
        // is in file->Error.
        result.error = GifErrorString(file != nullptr ? file->Error : error);
        if (file != nullptr)
            DGifCloseFile(file, &error);
        return result;
    }
    result.width = file->SWidth;
    result.height = file->SHeight;
    for (int i = 0; file->SColorMap != nullptr && i < file->SColorMap->ColorCount; i++) {
        const GifColorType &c = file->SColorMap->Colors[i];
        result.colours.push_back(uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue);
    }
    // Looks for the loop block only among the first frame's extension blocks.
    if (file->ImageCount > 0)
        result.loops = loopcount(file->SavedImages[0]);
    for (int i = 0; i < file->ImageCount; i++) {
        const SavedImage &saved = file->SavedImages[i];
        gifframe frame;
        frame.image = expectedimage(saved.ImageDesc.Width, saved.ImageDesc.Height);
        for (size_t at = 0; at < frame.image.pixels.size(); at++)
            frame.image.pixels[at] = saved.RasterBits[at];
        GraphicsControlBlock control;
        if (DGifSavedExtensionToGCB(file, i, &control) == GIF_OK) {
            frame.delay = control.DelayTime;
            frame.transparent = control.TransparentColor;
            frame.disposal = control.DisposalMode;
        }
        result.frames.push_back(frame);
    }
    DGifCloseFile(file, &error);
    return result;
}

const std::vector<uint32_t> egacolours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Objects 1 to 3 down the left column at y = 16 * objnum and scale 1, with object 0 left blank.
expectedimage gridsheet() {
    expectedimage sheet(32, 128);
    for (int objnum : {1, 2, 3})
        sheet.object(objnum, 0, objnum * objectside, 1);
    return sheet;
}

// Objects 3 and 1 side by side, as --objects 3,1 draws them.
expectedimage pickedstrip() {
    expectedimage strip(32, 16);
    strip.object(3, 0, 0, 1);
    strip.object(1, 16, 0, 1);
    return strip;
}

struct gifcase {
    const char *name;
    std::vector<std::string> args;
    int loops;
    std::vector<expectedimage> frames;
    int delay, transparent;
};

// Joins the tool-running fixture with the gifcase parameter.
class SpritetoolGif : public SpritetoolTest, public ::testing::WithParamInterface<gifcase> {};

TEST_P(SpritetoolGif, DecodesToTheFramesInOrder) {
    const gifcase &c = GetParam();
    // Writes the object file the tool reads.
    put(objectfilename, animationobjects());
    std::vector<std::string> args{"export", "-o", "out.gif"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    runresult result = run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    decodedgif gif = decodegif(get("out.gif"));
    ASSERT_EQ(gif.error, "");
    EXPECT_EQ(gif.colours, egacolours);
    EXPECT_EQ(gif.loops, c.loops);
    ASSERT_EQ(gif.frames.size(), c.frames.size());
    // The logical screen must be the size of the first frame.
    EXPECT_EQ(gif.width, c.frames[0].width);
    EXPECT_EQ(gif.height, c.frames[0].height);
    for (size_t i = 0; i < c.frames.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const gifframe &frame = gif.frames[i];
        EXPECT_EQ(frame.delay, c.delay);
        EXPECT_EQ(frame.transparent, c.transparent);
        // Every frame must be disposed to the background.
        EXPECT_EQ(frame.disposal, DISPOSE_BACKGROUND);
        ASSERT_EQ(frame.image.width, c.frames[i].width);
        ASSERT_EQ(frame.image.height, c.frames[i].height);
        EXPECT_EQ(frame.image.pixels, c.frames[i].pixels);
    }
}

// The delays are in hundredths of a second: 10 fps gives 10, and 3 fps gives 100 / 3 = 33.3,
// rounded to 33. The still images have delay 0. The range "3-1" runs downward, giving 3, 2, 1.
// Only animations of more than one frame carry a loop block (0); the others give -1. With
// --transparent, index 0 is the transparent colour.
INSTANTIATE_TEST_SUITE_P(
    Gifs, SpritetoolGif,
    ::testing::Values(
        gifcase{"AnimationLoopsForeverInTheListsOrder",
                {"--animate", "2,1,3,2", "--fps", "10", "--scale", "2", "--transparent"},
                0,
                {objectframe(2, 2), objectframe(1, 2), objectframe(3, 2), objectframe(2, 2)},
                10,
                0},
        gifcase{"DelayIsHundredthsRoundedAndOpaqueWithoutTransparent",
                {"--animate", "3-1", "--fps", "3"},
                0,
                {objectframe(3, 1), objectframe(2, 1), objectframe(1, 1)},
                33,
                NO_TRANSPARENT_COLOR},
        gifcase{"OneFrameDoesNotLoop",
                {"--animate", "2"},
                -1,
                {objectframe(2, 1)},
                13,
                NO_TRANSPARENT_COLOR},
        gifcase{"PickedObjectsMakeAStripInTheirOrder",
                {"--objects", "3,1"},
                -1,
                {pickedstrip()},
                0,
                NO_TRANSPARENT_COLOR},
        gifcase{"StillSheetIsTheGridAsThePngHasIt", {"--transparent"}, -1, {gridsheet()}, 0, 0}),
    casename<gifcase>);

// ImageMagick reads GIFs with a decoder of its own: the frames' delays, the
// loop count, and each pixel's colour and alpha.
std::string commandoutput(const std::string &command) {
    // Collects a shell command's whole standard output, or "" if the pipe can't be opened; the
    // exit status is ignored.
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, got);
    pclose(pipe);
    return out;
}

// ImageMagick's text dump of an image of colour indices: "x,y: (r,g,b,a)".
std::string magicktext(const expectedimage &image, bool transparentzero) {
    // Colour 9 at (2, 0), for example, becomes "2,0: (85,85,255,255)". With transparentzero,
    // colour 0 gets alpha 0 and every other colour gets 255.
    std::string text;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            int colour = image.pixels[size_t(y) * image.width + x];
            uint32_t rgb = egacolours[colour];
            bool clear = transparentzero && colour == 0;
            text += std::to_string(x) + "," + std::to_string(y) + ": (" +
                    std::to_string(rgb >> 16) + "," + std::to_string(rgb >> 8 & 0xFF) + "," +
                    std::to_string(rgb & 0xFF) + "," + (clear ? "0" : "255") + ")\n";
        }
    return text;
}

TEST_F(SpritetoolTest, AnotherDecoderSeesTheSameAnimation) {
    put(objectfilename, animationobjects());
    ASSERT_EQ(
        run({"export", "-o", "walk.gif", "--animate", "2,3", "--fps", "4", "--transparent"}).status,
        0);
    // Quotes the path for the shell.
    std::string gif = "'" + at("walk.gif") + "'";
    // One entry per frame: scene, delay, width, height and dispose mode. At 4 fps the delay is 25
    // hundredths.
    EXPECT_EQ(commandoutput("timeout 10 identify -format '%s %T %w %h %D;' " + gif),
              "0 25 16 16 Background;1 25 16 16 Background;");
    EXPECT_NE(commandoutput("timeout 10 identify -verbose " + gif).find("Iterations: 0\n"),
              std::string::npos);
    for (int frame : {0, 1}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Each line: "x,y: (r,g,b,a)  #hex  name"; the hex and the name are left out.
        std::string dump =
            commandoutput("timeout 10 convert " + gif + "'[" + std::to_string(frame) +
                          "]' -depth 8 txt:- | " + "sed -n '2,$p' | cut -d' ' -f1,2 | tr -d ' '");
        // Frame 0 is object 2 and frame 1 is object 3, in the order the list gave them.
        std::string expected = magicktext(objectframe(frame == 0 ? 2 : 3, 1), true);
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(dump, expected);
    }
}

// ---- PNG transparency, read back by libpng -------------------------------------------

// Each pixel's alpha, decoded as RGBA.
std::vector<int> pngalpha(const bytes &png, int *width, int *height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Returns an empty vector on failure, so the size assertion in the caller fails.
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return {};
    // The format must be set before PNG_IMAGE_SIZE, which then counts 4 bytes per pixel.
    image.format = PNG_FORMAT_RGBA;
    bytes pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    *width = int(image.width);
    *height = int(image.height);
    std::vector<int> alpha;
    // Alpha is every fourth byte, starting at offset 3.
    for (size_t at = 3; at < pixels.size(); at += 4)
        alpha.push_back(pixels[at]);
    return alpha;
}

TEST_F(SpritetoolTest, TransparentPngHasColourZeroClearAndTheRestOpaque) {
    put(objectfilename, animationobjects());
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "--transparent" : "opaque");
        std::vector<std::string> args{"export", "-o", "out.png", "--force"};
        if (transparent)
            args.push_back("--transparent");
        ASSERT_EQ(run(args).status, 0);
        int width = 0, height = 0;
        std::vector<int> alpha = pngalpha(get("out.png"), &width, &height);
        ASSERT_EQ(alpha.size(), size_t(32 * 128));
        expectedimage sheet = gridsheet();
        for (size_t at = 0; at < alpha.size(); at++)
            EXPECT_EQ(alpha[at], transparent && sheet.pixels[at] == 0 ? 0 : 255)
                << "pixel (" << at % 32 << ", " << at / 32 << ")";
    }
}

// ---- show --tile and show --animate --------------------------------------------------

TEST_F(SpritetoolTest, TileRepeatsTheObjectThreeByThreeAsHexDigits) {
    put(objectfilename, animationobjects());
    runresult result = run({"show", "--tile", "2"});
    EXPECT_EQ(result.status, 0);
    // Object 2's pixels (0, 0) = 1 and (1, 0) = 10 give "1a" as hex digits, and (15, 15) = 15
    // gives the final "f".
    std::string row0 = "1a00000000000000", blank = std::string(16, '0'), row15 = "000000000000000f";
    std::string expected = "object 2 tiled 3 x 3\n";
    for (int y = 0; y < 48; y++) {
        // Rows 0, 16 and 32 start a tile, and rows 15, 31 and 47 end one.
        const std::string &row = y % 16 == 0 ? row0 : y % 16 == 15 ? row15 : blank;
        expected += row + row + row + "\n";
    }
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

TEST_F(SpritetoolTest, TileInATerminalIsHalfBlocksTwoRowsALine) {
    put(objectfilename, animationobjects());
    runresult result = runonterminal({"show", "--tile", "1"}, {}, 80);
    EXPECT_EQ(result.status, 0);
    // The third cell's first colour holds 85, 85, 255, which is colour 9, object 1's pixel at (2,
    // 0).
    std::string firstcells = "object 1 tiled 3 x 3\n"
                             "\x1b[38;2;0;0;0m\x1b[48;2;0;0;0m\xE2\x96\x80"
                             "\x1b[38;2;0;0;0m\x1b[48;2;0;0;0m\xE2\x96\x80"
                             "\x1b[38;2;85;85;255m\x1b[48;2;0;0;0m\xE2\x96\x80";
    EXPECT_EQ(result.out.rfind(firstcells, 0), 0u) << result.out.substr(0, 80);
    // The heading plus 24 lines, since the 48 rows of the tiling take two rows to a line.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1 + 24);
}

// Runs show --animate on a terminal, reads until frames headings have come,
// then interrupts it as a user would.
std::string playuntil(const std::string &work, int frames, int *signal) {
    int terminal = -1;
    struct winsize size = {};
    size.ws_col = 80;
    size.ws_row = 24;
    // The child gets an 80 x 24 pseudo-terminal as its output, so the tool sees a terminal.
    pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0)
        exectool(work, {"show", "--animate", "2,1,3", "--fps", "50"}, {});
    std::string out;
    char chunk[4096];
    ssize_t got;
    // Counts the "object " headings received so far.
    auto headings = [&] {
        size_t count = 0;
        for (size_t at = out.find("object "); at != std::string::npos;
             at = out.find("object ", at + 1))
            count++;
        return int(count);
    };
    // Waits for frames + 1 headings, so the frames-th frame is complete before the next one
    // begins. Reads that fail with EINTR are retried, and the loop ends at end of input or on an
    // error.
    while (headings() < frames + 1 &&
           ((got = read(terminal, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)))
        out.append(chunk, size_t(std::max<ssize_t>(got, 0)));
    // Stops the tool as Ctrl+C would, then waits for it, retrying when interrupted.
    kill(pid, SIGINT);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(terminal);
    *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The terminal sends each newline as "\r\n", so the carriage returns are stripped to let the
    // parsing match "\n" alone.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
}

TEST_F(SpritetoolTest, AnimationPlaysTheListOverItselfUntilInterrupted) {
    put(objectfilename, animationobjects());
    int signal = 0;
    // Five frames of the list 2,1,3 wrap around to 2,1.
    std::string out = playuntil(work, 5, &signal);
    EXPECT_EQ(signal, SIGINT);
    // Each frame: its heading, 8 lines of half blocks; then up over it.
    std::vector<std::string> headings;
    size_t at = 0;
    for (int frame = 0; frame < 5; frame++) {
        // Each frame after the first begins by moving back over the previous frame's 9 lines: its
        // heading and 8 lines.
        std::string up = frame == 0 ? "" : "\x1b[9A";
        ASSERT_EQ(out.compare(at, up.size(), up), 0) << "frame " << frame;
        at += up.size();
        // The heading ends in a 4-byte sequence, so the next part starts at end + 4.
        size_t end = out.find("\x1b[K\n", at);
        ASSERT_NE(end, std::string::npos);
        headings.push_back(out.substr(at, end - at));
        at = end + 4;
        for (int line = 0; line < 8; line++)
            at = out.find('\n', at) + 1;
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"object 2", "object 1", "object 3", "object 2",
                                                  "object 1"}));
}

TEST_F(SpritetoolTest, AnimationRefusesAPipe) {
    put(objectfilename, animationobjects());
    // Run without a terminal, standard output is a pipe, so the tool exits with status 1 and
    // writes nothing to it.
    runresult result = run({"show", "--animate", "0-1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "spritetool: standard output: show --animate plays in a colour terminal only\n");
    EXPECT_EQ(result.out, "");
}

} // namespace
