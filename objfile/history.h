// The history of an object file: whole states of its sixteen blocks, each
// with the time it was recorded, appended to a hidden file beside it,
// .NAME.history, so that a state lost to a stray key can be had back.
//
// Each record is a fixed size and carries its own checksum: a record cut
// short by a crash, or damaged, is passed over, and the ones around it
// still read. The file is private (0600), and one of another user's, or a
// link, or a file with other names, is never read or written.
#pragma once

#include <cstddef>
#include <vector>

#include "objfile/objectformat.h"

// A record: "SPH1", the time (seconds since the epoch, signed, 8 bytes),
// the 2144 bytes of the object file, then the CRC-32 of all that; numbers
// little-endian.
constexpr size_t historymagicsize = 4;
constexpr size_t historytimesize = 8;
constexpr size_t historychecksumsize = 4;
constexpr size_t historyrecordsize =
    historymagicsize + historytimesize + size_t(objectfilesize) + historychecksumsize;
// The file is never larger than this.
constexpr long long maxhistorybytes = 2 * 1024 * 1024;
constexpr long long maxhistoryrecords = maxhistorybytes / (long long)historyrecordsize;
// Thinning runs each time the file grows by this many records, and leaves
// room for as many more, so that a full file is not rewritten at every append.
constexpr long long historythinningstep = 121;
constexpr long long maxthinnedrecords = maxhistoryrecords - historythinningstep;

struct historystate {
    long long time; // seconds since the epoch
    byte objects[objectfilesize];
};

// The history of the object file at path (PATH_MAX bytes): .NAME.history
// beside the file path's links lead to, as a save follows them, so that every
// way of naming one file finds one history; a hidden NAME keeps its one dot.
// False, with why, when the links may not be followed or the name is too long.
bool historypathof(const char *path, char *historypath, char *why, size_t whysize);

// Appends objects, as recorded at time now, to path's history, unless they
// equal its newest state; then thins it when it has grown (see thinhistory).
// Only for the holder of path's lock. False, with why, when the history
// cannot be written or is not to be trusted.
bool recordhistory(const char *path, const byte *objects, long long now, char *why, size_t whysize);

// path's history, oldest first, damaged records left out. No history is an
// empty one (*found false). False, with why, when it cannot be read or is
// not to be trusted.
bool readhistory(const char *path, std::vector<historystate> *states, bool *found, char *why,
                 size_t whysize);

// Which states thinning keeps at time now: every one of the last hour, then
// the newest of each ten minutes for a day, then the newest of each day for
// ninety days; the newest state always; and of those the newest
// maxthinnedrecords. states is oldest first, and stays so.
void thinstates(std::vector<historystate> *states, long long now);

// Rewrites path's history atomically with the states thinstates keeps. Only
// for the holder of path's lock.
bool thinhistory(const char *path, long long now, char *why, size_t whysize);
