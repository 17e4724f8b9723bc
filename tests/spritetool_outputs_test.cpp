// Where spritetool's output goes: a file is replaced whole and only with
// --force, links stay links, devices and FIFOs are written to and never
// replaced, and anything else is refused naming it. The bytes expected are
// those the same export writes to a new file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "objfile/objectformat.h"
#include "spritetoolrun.h"

namespace {

namespace fs = std::filesystem;

// What a row sets up, and what the run left.
struct scene {
    // The working directory of this test.
    std::string work;
    bytes sheet;     // what the export writes to a new file
    int reader = -1; // the read end of a FIFO, when a row opens one
    runresult result;
    // Joins a name to the working directory, so setups and checks address the same files.
    std::string at(const std::string &name) const { return work + "/" + name; }
};

// Three bytes that no exported sheet equals, so replacing them can be seen.
const bytes oldcontents = {'o', 'l', 'd'};

std::string nothing(scene *) {
    return "";
}

// Leaves an existing sheet.png for the rows that test whether it is kept or replaced.
std::string oldfile(scene *s) {
    writebytes(s->at("sheet.png"), oldcontents);
    return "";
}

// Makes the chain out.png -> l2 -> target. Both links hold relative text, resolved in the working
// directory. If either symlink call fails, the errno text is returned and the row fails at setup.
std::string linkchain(scene *s, const char *target) {
    if (symlink(target, s->at("l2").c_str()) != 0 || symlink("l2", s->at("out.png").c_str()) != 0)
        return std::string("symlink: ") + std::strerror(errno);
    return "";
}

std::string chaintoanoldfile(scene *s) {
    writebytes(s->at("real.png"), oldcontents);
    return linkchain(s, "real.png");
}

// sub exists but sub/x.png does not, so the chain's end can be created.
std::string chaintoamissingfile(scene *s) {
    fs::create_directory(s->at("sub"));
    return linkchain(s, "sub/x.png");
}

std::string chainintoamissingdirectory(scene *s) {
    return linkchain(s, "missing/x.png");
}

// l2 points back to out.png, so resolving either link never ends.
std::string twolinkloop(scene *s) {
    return linkchain(s, "out.png");
}

std::string fifo(scene *s) {
    return mkfifo(s->at("sheet.png").c_str(), 0644) == 0 ? "" : std::strerror(errno);
}

// Opened without waiting, so the test does not block before the tool runs;
// the sheet is far smaller than a pipe's buffer.
std::string fifowithareader(scene *s) {
    // O_NONBLOCK lets the read end open before any writer exists. A mkfifo error is reported in
    // preference to an open error.
    std::string made = fifo(s);
    s->reader = open(s->at("sheet.png").c_str(), O_RDONLY | O_NONBLOCK);
    return !made.empty() ? made : s->reader < 0 ? std::strerror(errno) : "";
}

// A device node of the kernel's null or full device, here in the test's
// directory; only root may make one.
std::string device(scene *s, unsigned minor) {
    // Rows set up here are skipped rather than failed when the node cannot be made, for example
    // when not running as root.
    std::string path = s->at("device.png");
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
        return "skip: cannot make a device node here: " + std::string(std::strerror(errno));
    // A node that can be made is also opened for writing here, so a row is skipped when the tool
    // could not write to it anyway.
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return "skip: cannot open a device node here: " + std::string(std::strerror(errno));
    close(fd);
    return "";
}

// Makes device.png as the null device.
std::string nulldevice(scene *s) {
    return device(s, 3);
}

// Makes device.png as the full device.
std::string fulldevice(scene *s) {
    return device(s, 7);
}

std::string directory(scene *s) {
    return fs::create_directory(s->at("sheet.png")) ? "" : "cannot make the directory";
}

std::string socketfile(scene *s) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = s->at("sheet.png");
    // The path must fit with its terminating NUL in sun_path, so one of sun_path's size or longer
    // is skipped.
    if (path.size() >= sizeof address.sun_path)
        return "skip: the directory's path is too long for a socket";
    std::strcpy(address.sun_path, path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // bind makes the socket's file at sheet.png. Closing the descriptor leaves that file behind
    // for the tool to meet.
    bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return bound ? "" : std::strerror(errno);
}

// ---- What a row expects afterwards ------------------------------------------------

std::string contentis(const scene &s, const std::string &name, const bytes &expected) {
    // Names the file in the difference, so a row checking several files says which one differs.
    std::string difference = firstbytedifference(readbytes(s.at(name)), expected);
    return difference.empty() ? "" : name + ": " + difference;
}

// Takes names by value, because the object file is added to every list and the list is sorted. Any
// file the tool left or removed makes the comparison fail.
std::string entriesare(const scene &s, std::vector<std::string> names) {
    names.push_back(objectfilename);
    std::sort(names.begin(), names.end());
    return directoryentries(s.work) == names ? "" : "other files in the directory";
}

// Passing an error_code keeps these filesystem calls from throwing. The target is compared as the
// link's stored text, not as a resolved path.
std::string linkis(const scene &s, const std::string &name, const std::string &target) {
    std::error_code error;
    fs::path path = s.at(name);
    return fs::is_symlink(path, error) && fs::read_symlink(path, error) == target
               ? ""
               : name + " is no longer a link to " + target;
}

// Every argument has been computed before the call. The first non-empty problem in the order
// listed is reported.
std::string firstof(std::initializer_list<std::string> problems) {
    for (const std::string &problem : problems)
        if (!problem.empty())
            return problem;
    return "";
}

std::string newsheet(const scene &s) {
    return firstof({contentis(s, "sheet.png", s.sheet), entriesare(s, {"sheet.png"})});
}

std::string oldsheet(const scene &s) {
    return firstof({contentis(s, "sheet.png", oldcontents), entriesare(s, {"sheet.png"})});
}

// --force must write through both links into real.png and leave each link as it was.
std::string oldfileattheend(const scene &s) {
    return firstof({linkis(s, "out.png", "l2"), linkis(s, "l2", "real.png"),
                    contentis(s, "real.png", s.sheet),
                    entriesare(s, {"l2", "out.png", "real.png"})});
}

// The tool must create sub/x.png through the chain and add nothing at the top level besides sub.
std::string newfileattheend(const scene &s) {
    return firstof({linkis(s, "out.png", "l2"), linkis(s, "l2", "sub/x.png"),
                    contentis(s, "sub/x.png", s.sheet), entriesare(s, {"l2", "out.png", "sub"})});
}

// A refused chain must leave both links unchanged and create nothing.
std::string chainuntouched(const scene &s, const char *target) {
    return firstof(
        {linkis(s, "out.png", "l2"), linkis(s, "l2", target), entriesare(s, {"l2", "out.png"})});
}

std::string chainintomissingdirectoryuntouched(const scene &s) {
    return chainuntouched(s, "missing/x.png");
}

std::string loopuntouched(const scene &s) {
    return chainuntouched(s, "out.png");
}

// symlink_status does not follow links, so a link put in place of sheet.png does not pass as the
// original kind.
std::string kind(const scene &s, bool (*is)(fs::file_status), const char *what) {
    std::error_code error;
    return is(fs::symlink_status(s.at("sheet.png"), error))
               ? ""
               : "sheet.png is no longer " + std::string(what);
}

// The buffer is one byte longer than the sheet, so extra bytes written to the FIFO show up as a
// difference. A failed read (-1) on the non-blocking end is treated as nothing read.
std::string fifogotthesheet(const scene &s) {
    bytes got(s.sheet.size() + 1);
    ssize_t size = read(s.reader, got.data(), got.size());
    got.resize(size_t(std::max<ssize_t>(size, 0)));
    return firstof({firstbytedifference(got, s.sheet),
                    kind(
                        s, [](fs::file_status f) { return fs::is_fifo(f); }, "a FIFO")});
}

std::string fifountouched(const scene &s) {
    return kind(
        s, [](fs::file_status f) { return fs::is_fifo(f); }, "a FIFO");
}

// lstat does not follow a link, so a regular file or link left in place of the node fails the
// check. Major 1 is the device that device() made.
std::string deviceuntouched(const scene &s) {
    struct stat info;
    bool device = lstat(s.at("device.png").c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
                  major(info.st_rdev) == 1;
    return firstof(
        {device ? "" : "device.png is no longer the device", entriesare(s, {"device.png"})});
}

// An empty directory shows that nothing was written inside it.
std::string directoryuntouched(const scene &s) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(s.at("sheet.png"), error)) &&
                   fs::is_empty(s.at("sheet.png"), error)
               ? ""
               : "sheet.png is no longer an empty directory";
}

std::string socketuntouched(const scene &s) {
    return kind(
        s, [](fs::file_status f) { return fs::is_socket(f); }, "a socket");
}

// The sheet must arrive on standard output, and no file named "-" may be created.
std::string sheetonstandardoutput(const scene &s) {
    std::string difference =
        firstbytedifference(bytes(s.result.out.begin(), s.result.out.end()), s.sheet);
    return firstof({difference.empty() ? "" : "standard output: " + difference, entriesare(s, {})});
}

// Checks that the refused export left the object file holding the same oddobjects() it was given.
std::string objectfileuntouched(const scene &s) {
    return firstof({contentis(s, objectfilename, oddobjects()), entriesare(s, {})});
}

// A row of the output table. args are the whole command line, including "export". err is the exact
// text expected on standard error.
struct outputcase {
    const char *name;
    std::string (*setup)(scene *); // empty, "skip: why", or what failed
    std::vector<std::string> args;
    int status;
    const char *err;
    std::string (*check)(const scene &); // empty, or what is wrong afterwards
};

class SpritetoolOutput : public SpritetoolTest, public ::testing::WithParamInterface<outputcase> {
  protected:
    // Closes the FIFO's read end that fifowithareader opened.
    void TearDown() override {
        if (current.reader >= 0)
            close(current.reader);
    }
    // Set anew for each test, so reader is -1 unless this row's setup opened a FIFO.
    scene current;
};

// The reference sheet comes from exporting to a fresh file. It is then removed, so that each row's
// directory check sees only what the row and the tool made.
TEST_P(SpritetoolOutput, GoesWhereItShouldAndReplacesOnlyAFile) {
    put(objectfilename, oddobjects());
    ASSERT_EQ(run({"export", "-o", "new.png"}).status, 0);
    current.work = work;
    current.sheet = get("new.png");
    fs::remove(at("new.png"));

    std::string setup = GetParam().setup(&current);
    // The six characters of "skip: " are dropped, leaving the reason for the skip.
    if (setup.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << setup.substr(6);
    ASSERT_EQ(setup, "");
    current.result = run(GetParam().args);
    EXPECT_EQ(current.result.status, GetParam().status);
    EXPECT_EQ(current.result.err, GetParam().err);
    EXPECT_EQ(GetParam().check(current), "");
}

// A device is written to but never replaced, even with --force. A FIFO with no reader is refused
// at once instead of blocking, and an output that names the object file itself is refused even
// with --force.
INSTANTIATE_TEST_SUITE_P(
    Outputs, SpritetoolOutput,
    ::testing::Values(
        outputcase{"NewFileIsCreated", nothing, {"export", "-o", "sheet.png"}, 0, "", newsheet},
        outputcase{"ExistingFileIsKeptWithoutForce",
                   oldfile,
                   {"export", "-o", "sheet.png"},
                   1,
                   "spritetool: sheet.png: already exists (use --force to replace it)\n",
                   oldsheet},
        outputcase{"ExistingFileIsReplacedWithForce",
                   oldfile,
                   {"export", "-o", "sheet.png", "--force"},
                   0,
                   "",
                   newsheet},
        outputcase{"ChainOfLinksKeepsEveryLinkAndReplacesTheFile",
                   chaintoanoldfile,
                   {"export", "-o", "out.png", "--force"},
                   0,
                   "",
                   oldfileattheend},
        outputcase{"ChainOfLinksToNothingCreatesTheFileAtItsEnd",
                   chaintoamissingfile,
                   {"export", "-o", "out.png"},
                   0,
                   "",
                   newfileattheend},
        outputcase{"ChainIntoAMissingDirectoryIsRefusedUntouched",
                   chainintoamissingdirectory,
                   {"export", "-o", "out.png"},
                   1,
                   "spritetool: out.png: No such file or directory\n",
                   chainintomissingdirectoryuntouched},
        outputcase{"LoopOfTwoLinksIsRefusedUntouched",
                   twolinkloop,
                   {"export", "-o", "out.png"},
                   1,
                   "spritetool: out.png: Too many levels of symbolic links\n",
                   loopuntouched},
        outputcase{"FifoWithAReaderGetsTheSheet",
                   fifowithareader,
                   {"export", "-o", "sheet.png"},
                   0,
                   "",
                   fifogotthesheet},
        outputcase{"FifoWithoutAReaderIsRefusedWithoutWaiting",
                   fifo,
                   {"export", "-o", "sheet.png"},
                   1,
                   "spritetool: sheet.png: is a FIFO with no reader\n",
                   fifountouched},
        outputcase{"CharacterDeviceIsWrittenToNotReplaced",
                   nulldevice,
                   {"export", "-o", "device.png", "--force"},
                   0,
                   "",
                   deviceuntouched},
        outputcase{"DeviceThatRefusesTheWriteIsReported",
                   fulldevice,
                   {"export", "-o", "device.png"},
                   1,
                   "spritetool: device.png: No space left on device\n",
                   deviceuntouched},
        outputcase{"DirectoryIsRefused",
                   directory,
                   {"export", "-o", "sheet.png"},
                   1,
                   "spritetool: sheet.png: Is a directory\n",
                   directoryuntouched},
        outputcase{"SocketIsRefused",
                   socketfile,
                   {"export", "-o", "sheet.png"},
                   1,
                   "spritetool: sheet.png: is a socket, not a file\n",
                   socketuntouched},
        outputcase{"DashIsStandardOutput",
                   nothing,
                   {"export", "-o", "-", "--format", "png"},
                   0,
                   "",
                   sheetonstandardoutput},
        outputcase{"DevStdoutRedirectedToAFileIsWrittenThroughStandardOutput",
                   nothing,
                   {"export", "-o", "/dev/stdout", "--format", "png"},
                   0,
                   "",
                   sheetonstandardoutput},
        outputcase{"ObjectFileBeingExportedIsNeverTheOutput",
                   nothing,
                   {"export", "-o", objectfilename, "--format", "png", "--force"},
                   1,
                   "spritetool: OBJECTS.DAT: is the object file being exported; choose another "
                   "output\n",
                   objectfileuntouched}),
    casename<outputcase>);

// Exports a sheet and imports it back, with the objects written to standard output.
TEST_F(SpritetoolTest, ImportWritesTheObjectsToStandardOutput) {
    put(objectfilename, colourfulobjects());
    ASSERT_EQ(run({"export", "-o", "sheet.png"}).status, 0);
    runresult result = run({"import", "sheet.png", "-o", "-"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    bytes expected = colourfulobjects();
    for (int objnum = 0; objnum < objectcount; objnum++)
        std::fill_n(blockof(expected, objnum) + objectblocksize - 2, 2, 0);
    EXPECT_EQ(firstbytedifference(bytes(result.out.begin(), result.out.end()), expected), "");
    // With "-o -" no file is created, so only the object file and the sheet remain.
    EXPECT_EQ(listing(), (std::vector<std::string>{objectfilename, "sheet.png"}));
}

// ---- The format follows the output's name ------------------------------------------

struct formatcase {
    const char *name;
    std::vector<std::string> args;
    int status;
    // The name of the output file to read on success.
    std::string err; // with misuse, the usage line follows
    const char *output;
    const char *starts; // the output's first bytes
};

class SpritetoolFormat : public SpritetoolTest, public ::testing::WithParamInterface<formatcase> {};

// A rejected command must create no file. On success, only the output's first bytes are checked,
// enough to tell which format was written.
TEST_P(SpritetoolFormat, FollowsTheExtensionUnlessGiven) {
    put(objectfilename, oddobjects());
    runresult result = run(GetParam().args);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.err, GetParam().err);
    if (GetParam().status != 0) {
        EXPECT_EQ(listing(), std::vector<std::string>{objectfilename});
        return;
    }
    std::string written = readtext(at(GetParam().output));
    // rfind with position 0 returning 0 means the output starts with starts. The first 16
    // characters are printed when it does not.
    EXPECT_EQ(written.rfind(GetParam().starts, 0), 0u) << written.substr(0, 16);
}

// The first four bytes of a PNG's signature.
constexpr const char *pngstart = "\x89PNG";
constexpr const char *cstart = "/* Sixteen";
// On misuse (status 2), this usage line follows the message on standard error.
const std::string exportusage =
    "usage: spritetool export [FILE] -o OUT [--format png|gif|c|bin] [--layout grid|strip] "
    "[--scale N] [--objects LIST] [--transparent] [--animate LIST [--fps N]] [--name NAME] "
    "[--mask] [--pixels planar|chunky4|chunky8] [--unsaved] [--force]\n";

// The extension is matched without regard to case, and only in the last part of the path. An
// option that has no meaning for the chosen format is misuse rather than being ignored. An
// explicit --format wins over any name.
INSTANTIATE_TEST_SUITE_P(
    Names, SpritetoolFormat,
    ::testing::Values(
        formatcase{"PngNameIsPng", {"export", "-o", "a.png"}, 0, "", "a.png", pngstart},
        formatcase{"CapitalPngIsPng", {"export", "-o", "A.PNG"}, 0, "", "A.PNG", pngstart},
        formatcase{"HeaderNameIsC", {"export", "-o", "a.h"}, 0, "", "a.h", cstart},
        formatcase{"SourceNameIsC", {"export", "-o", "a.c"}, 0, "", "a.c", cstart},
        formatcase{"BinNameIsTheBlocks", {"export", "-o", "a.bin"}, 0, "", "a.bin", "\x0F"},
        formatcase{"ScaleHasNoMeaningForBin",
                   {"export", "-o", "a.bin", "--scale", "2"},
                   2,
                   "spritetool: --scale has no meaning for a binary file\n" + exportusage,
                   "",
                   ""},
        formatcase{"PixelsHaveNoMeaningForAPng",
                   {"export", "-o", "a.png", "--pixels", "chunky4"},
                   2,
                   "spritetool: --pixels has no meaning for a PNG sheet\n" + exportusage,
                   "",
                   ""},
        formatcase{"MaskOnlyForAHeader",
                   {"export", "-o", "a.bin", "--mask"},
                   2,
                   "spritetool: --mask has no meaning for a binary file\n" + exportusage,
                   "",
                   ""},
        formatcase{"NameOnlyForAHeader",
                   {"export", "-o", "a.png", "--name", "hero"},
                   2,
                   "spritetool: --name has no meaning for a PNG sheet\n" + exportusage,
                   "",
                   ""},
        formatcase{"GifNameIsGif", {"export", "-o", "a.gif"}, 0, "", "a.gif", "GIF89a"},
        formatcase{"TransparentHasNoMeaningForAHeader",
                   {"export", "-o", "a.h", "--transparent"},
                   2,
                   "spritetool: --transparent has no meaning for a C header\n" + exportusage,
                   "",
                   ""},
        formatcase{"AnimateOnlyForAGif",
                   {"export", "-o", "a.png", "--animate", "0-3"},
                   2,
                   "spritetool: --animate has no meaning for a PNG sheet\n" + exportusage,
                   "",
                   ""},
        formatcase{"ObjectsAndAnimateBothListObjects",
                   {"export", "-o", "a.gif", "--animate", "0-3", "--objects", "1"},
                   2,
                   "spritetool: --objects has no meaning with --animate: its list gives the "
                   "frames\n" +
                       exportusage,
                   "",
                   ""},
        formatcase{"FpsNeedsAnimate",
                   {"export", "-o", "a.gif", "--fps", "5"},
                   2,
                   "spritetool: --fps needs --animate\n" + exportusage,
                   "",
                   ""},
        formatcase{"FormatOverridesTheName",
                   {"export", "-o", "sprites.bin", "--format", "c"},
                   0,
                   "",
                   "sprites.bin",
                   cstart},
        formatcase{"FormatOverridesAContraryName",
                   {"export", "-o", "a.h", "--format", "png"},
                   0,
                   "",
                   "a.h",
                   pngstart},
        formatcase{"UnknownExtensionIsMisuse",
                   {"export", "-o", "a.dat"},
                   2,
                   "spritetool: cannot tell the format from the name 'a.dat' (name it .png, .gif, "
                   ".h, .c or .bin, or give --format)\n" +
                       exportusage,
                   "",
                   ""},
        formatcase{"DotInTheDirectoryIsNoExtension",
                   {"export", "-o", "dir.png/sheet"},
                   2,
                   "spritetool: cannot tell the format from the name 'dir.png/sheet' (name it "
                   ".png, .gif, .h, .c or .bin, or give --format)\n" +
                       exportusage,
                   "",
                   ""},
        formatcase{"StandardOutputNeedsFormat",
                   {"export", "-o", "-"},
                   2,
                   "spritetool: standard output needs --format png, gif, c or bin\n" + exportusage,
                   "",
                   ""},
        formatcase{"LayoutHasNoMeaningForAHeaderNamedSo",
                   {"export", "-o", "a.h", "--layout", "strip"},
                   2,
                   "spritetool: --layout has no meaning for a C header\n" + exportusage,
                   "",
                   ""}),
    casename<formatcase>);

} // namespace
