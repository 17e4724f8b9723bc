// Object files outside the format, which the editor and spritetool both
// refuse untouched, each with the one-line reason both give after
// "PROGRAM: OBJECTS.DAT: ". Shared so that the two cannot drift apart.
#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testfiles.h"

// Sixteen 16 x 16 blocks of scrambled pixels, every colour in each: a file
// both programs accept, for the bad ones to start from.
inline bytes goodobjectfile() {
    // Sixteen blocks of fileblocksize bytes each; the reasons below put that at 2144 bytes, so a
    // block is 134.
    bytes file(16 * fileblocksize, 0);
    unsigned state = 12345;
    // Each block starts with a little-endian width word at offset 0 and a height word at offset 2,
    // both set to 15, the largest allowed. Bytes 4 up to fileblocksize - 3 get pixels, and the
    // last two stay 0.
    for (size_t block = 0; block < file.size(); block += fileblocksize) {
        file[block] = 0x0F;
        file[block + 2] = 0x0F;
        for (size_t i = 4; i < fileblocksize - 2; i++) {
            // With a fixed seed, every call gives the same bytes, so badobjectfilechange can
            // compare a file against a fresh copy.
            state = state * 1103515245 + 12345;
            file[block + i] = static_cast<unsigned char>(state >> 16);
        }
    }
    return file;
}

inline bytes goodobjectfilesized(size_t size) {
    bytes file = goodobjectfile();
    // Grows with zero bytes or cuts the tail off. For example, 10 * 134 gives the 1340-byte file
    // the table expects.
    file.resize(size, 0);
    return file;
}

inline bytes goodobjectfilewith(size_t offset, unsigned char value) {
    bytes file = goodobjectfile();
    file[offset] = value;
    return file;
}

inline bytes emptyobjectfile() {
    return {};
}
inline bytes tenblocks() {
    return goodobjectfilesized(10 * fileblocksize);
}
inline bytes onebyteshort() {
    return goodobjectfilesized(16 * fileblocksize - 1);
}
inline bytes onebytetoomany() {
    return goodobjectfilesized(16 * fileblocksize + 1);
}
inline bytes widthsixteeninblock5() {
    return goodobjectfilewith(5 * fileblocksize, 16);
}
inline bytes widthhighbyteinlastblock() {
    // Offset +1 is the high byte of the last block's width word, so the word reads 1 * 256 + 15 =
    // 271.
    return goodobjectfilewith(15 * fileblocksize + 1, 1);
}
inline bytes heightfortyinblock2() {
    return goodobjectfilewith(2 * fileblocksize + 2, 40);
}
inline bytes heightfortyinlastblock() {
    return goodobjectfilewith(15 * fileblocksize + 2, 40);
}

// Only content is written as bytes; the other kinds are made as filesystem objects of that type.
enum class badobjectkind { content, directory, devicelink, fifo };

struct badobjectfile {
    const char *name;
    badobjectkind kind;
    // Called again when checking for changes, so it must give the same bytes each time.
    bytes (*content)(); // for badobjectkind::content, else nullptr
    const char *reason;
};

// Each reason is the text both programs print after "PROGRAM: OBJECTS.DAT: ".
inline const badobjectfile badobjectfiles[] = {
    {"empty file", badobjectkind::content, emptyobjectfile,
     "0 bytes, expected 2144 (16 blocks of 134)"},
    {"ten blocks", badobjectkind::content, tenblocks,
     "1340 bytes, expected 2144 (16 blocks of 134)"},
    {"one byte short", badobjectkind::content, onebyteshort,
     "2143 bytes, expected 2144 (16 blocks of 134)"},
    {"one byte too many", badobjectkind::content, onebytetoomany,
     "2145 bytes, expected 2144 (16 blocks of 134)"},
    {"width word 16 in block 5", badobjectkind::content, widthsixteeninblock5,
     "block 5 has width word 16, at most 15"},
    {"width word's high byte checked too, in the last block", badobjectkind::content,
     widthhighbyteinlastblock, "block 15 has width word 271, at most 15"},
    {"height word 40 in block 2", badobjectkind::content, heightfortyinblock2,
     "block 2 has height word 40, at most 15"},
    {"height word 40 in the last block", badobjectkind::content, heightfortyinlastblock,
     "block 15 has height word 40, at most 15"},
    {"a directory", badobjectkind::directory, nullptr, "Is a directory"},
    {"a link to a device, which has no size to check", badobjectkind::devicelink, nullptr,
     "not a regular file"},
    {"a named pipe with no writer, which must not hang the reader", badobjectkind::fifo, nullptr,
     "not a regular file"},
};

// The device a devicelink row points at.
constexpr const char *baddevice = "/dev/null";

// Puts the bad file at path; empty when made, else what failed.
inline std::string makebadobjectfile(const badobjectfile &bad, const std::string &path) {
    bool made = true;
    switch (bad.kind) {
    case badobjectkind::content:
        writebytes(path, bad.content());
        // writebytes reports nothing here, so success is judged by whether a regular file now
        // stands at path.
        made = std::filesystem::is_regular_file(path);
        break;
    case badobjectkind::directory:
        made = mkdir(path.c_str(), 0755) == 0;
        break;
    case badobjectkind::devicelink:
        made = symlink(baddevice, path.c_str()) == 0;
        break;
    case badobjectkind::fifo:
        made = mkfifo(path.c_str(), 0644) == 0;
        break;
    }
    // Any failed step reports the path, never the errno reason.
    return made ? "" : "cannot make " + path;
}

// Empty when the bad file is still at path as it was made, else what changed.
inline std::string badobjectfilechange(const badobjectfile &bad, const std::string &path) {
    namespace fs = std::filesystem;
    // The error_code overloads never throw. A query that fails gives false, so it counts as a
    // change.
    std::error_code error;
    switch (bad.kind) {
    case badobjectkind::content:
        // The link test comes first, because readbytes would follow a link and could find the same
        // bytes.
        return fs::is_symlink(path, error) ? "replaced by a link"
                                           : firstbytedifference(readbytes(path), bad.content());
    case badobjectkind::directory:
        // symlink_status keeps a link to a directory from passing, and the directory must still
        // hold nothing.
        return fs::is_directory(fs::symlink_status(path, error)) && fs::is_empty(path, error)
                   ? ""
                   : "no longer an empty directory";
    case badobjectkind::devicelink:
        // The link must still point at exactly baddevice; the device itself is not examined.
        return fs::is_symlink(path, error) && fs::read_symlink(path, error) == baddevice
                   ? ""
                   : "no longer a link to " + std::string(baddevice);
    case badobjectkind::fifo:
        return fs::is_fifo(fs::symlink_status(path, error)) ? "" : "no longer a named pipe";
    }
    // Reached only for a value outside the four enumerators.
    return "unknown kind";
}
