// The history file: fixed-size records, each checked by its own CRC-32, so
// that reading simply steps through the file a record at a time and passes
// over any record that does not check. An append first cuts off a torn
// tail, so records stay in step; thinning rewrites the file through the
// atomic save.
#include "objfile/history.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "objfile/savefile.h"

constexpr const char *historymarker = ".history";
constexpr const char historymagic[historymagicsize + 1] = "SPH1";
constexpr size_t historytimeoffset = historymagicsize;
constexpr size_t historyobjectsoffset = historytimeoffset + historytimesize;
constexpr size_t historychecksumoffset = historyobjectsoffset + size_t(objectfilesize);
constexpr mode_t historymode = 0600;
static_assert(historyrecordsize == 2160, "a record is 4 + 8 + 2144 + 4 bytes");
static_assert(maxhistoryrecords == 970 && maxthinnedrecords > 0, "2 MB holds 970 records");

constexpr long long minute = 60, hour = 60 * minute, day = 24 * hour;
constexpr long long everystate = hour;        // younger than this, every state is kept
constexpr long long tenminutes = 10 * minute; // then one per ten minutes
constexpr long long tenminutesuntil = day;
constexpr long long dailyuntil = 90 * day; // then one per day; older states go

// A larger file was not written by this code: refused rather than read into memory.
constexpr long long largesthistory = 64 * maxhistorybytes;
constexpr const char *historyshrank = "the history shrank while it was read";

using record = std::array<byte, historyrecordsize>;

// The CRC-32 of zlib and PNG (reflected, polynomial 0xEDB88320).
static constexpr std::array<unsigned, 256> crctable() {
    std::array<unsigned, 256> table = {};
    for (unsigned n = 0; n < 256; n++) {
        unsigned c = n;
        for (int bit = 0; bit < 8; bit++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

static unsigned crc32of(const byte *data, size_t size) {
    static constexpr std::array<unsigned, 256> table = crctable();
    unsigned c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

static void putle(byte *at, unsigned long long value, size_t size) {
    for (size_t i = 0; i < size; i++)
        at[i] = byte(value >> (8 * i));
}

static unsigned long long getle(const byte *at, size_t size) {
    unsigned long long value = 0;
    for (size_t i = 0; i < size; i++)
        value |= (unsigned long long)at[i] << (8 * i);
    return value;
}

static void encoderecord(const byte *objects, long long time, record *out) {
    byte *at = out->data();
    memcpy(at, historymagic, historymagicsize);
    putle(at + historytimeoffset, (unsigned long long)time, historytimesize);
    memcpy(at + historyobjectsoffset, objects, size_t(objectfilesize));
    putle(at + historychecksumoffset, crc32of(at, historychecksumoffset), historychecksumsize);
}

// Whether the bytes at at are a whole, undamaged record; if so, its state.
static bool decoderecord(const byte *at, historystate *state) {
    if (memcmp(at, historymagic, historymagicsize) != 0 ||
        getle(at + historychecksumoffset, historychecksumsize) !=
            crc32of(at, historychecksumoffset))
        return false;
    state->time = (long long)getle(at + historytimeoffset, historytimesize);
    memcpy(state->objects, at + historyobjectsoffset, size_t(objectfilesize));
    return true;
}

bool historypathof(const char *path, char *historypath, char *why, size_t whysize) {
    char target[PATH_MAX];
    unsigned long long link;
    if (!resolvepath(path, target, &link, why, whysize))
        return false;
    return companionpath(target, historymarker, historypath) ||
           failwhy("path too long", why, whysize);
}

// Whether fd is a history this user may trust: a regular file of the user's
// own with no other name. Another user's file may have been planted to be
// read as ours or to collect what we write; a second name may be a file of
// ours elsewhere.
static bool trustedhistory(int fd, long long *size, char *why, size_t whysize) {
    struct stat status;
    if (fstat(fd, &status) != 0)
        return failerrno(why, whysize);
    if (!S_ISREG(status.st_mode))
        return failwhy("not a regular file; not a history", why, whysize);
    if (status.st_uid != geteuid())
        return failwhy("another user's file; not trusted", why, whysize);
    if (status.st_nlink != 1)
        return failwhy("a file with other names; not trusted", why, whysize);
    if (status.st_size > largesthistory)
        return failwhy("too large for a history", why, whysize);
    *size = status.st_size;
    return true;
}

// Opens the history file at historypath as flags ask (a link there is
// refused) and checks it. -1 with why, and errno ENOENT when there is none.
static int openhistory(const char *historypath, int flags, long long *size, char *why,
                       size_t whysize) {
    // Not waiting: a FIFO there is refused below, not waited on.
    int fd = open(historypath, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, historymode);
    if (fd < 0) {
        int error = errno;
        const char *problem = error == ELOOP    ? "a symbolic link; not a history"
                              : error == EISDIR ? "not a regular file; not a history"
                                                : strerror(error);
        snprintf(why, whysize, "%s: %s", historypath, problem);
        errno = error;
        return -1;
    }
    char problem[128];
    if (!trustedhistory(fd, size, problem, sizeof problem)) {
        snprintf(why, whysize, "%s: %s", historypath, problem);
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// The states of the history file at historypath; see readhistory.
static bool readstates(const char *historypath, std::vector<historystate> *states, bool *found,
                       char *why, size_t whysize) {
    states->clear();
    long long size = 0;
    int fd = openhistory(historypath, O_RDONLY, &size, why, whysize);
    *found = fd >= 0;
    if (fd < 0)
        return errno == ENOENT;
    std::vector<byte> data(size_t(size - size % (long long)historyrecordsize));
    char problem[128];
    bool read = readall(fd, data.data(), data.size(), 0, historyshrank, problem, sizeof problem);
    close(fd);
    if (!read)
        snprintf(why, whysize, "%s: %s", historypath, problem);
    historystate state;
    for (size_t at = 0; read && at < data.size(); at += historyrecordsize)
        if (decoderecord(data.data() + at, &state))
            states->push_back(state);
    return read;
}

bool readhistory(const char *path, std::vector<historystate> *states, bool *found, char *why,
                 size_t whysize) {
    char historypath[PATH_MAX];
    states->clear();
    *found = false;
    return historypathof(path, historypath, why, whysize) &&
           readstates(historypath, states, found, why, whysize);
}

static long long floordiv(long long value, long long divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// Whether thinning keeps a state of this time that is not the newest.
// The sets hold the periods whose newest state has been kept.
static bool keepstate(long long time, long long now, std::set<long long> *tenminutesseen,
                      std::set<long long> *daysseen) {
    long long age = now - time;
    if (age < everystate)
        return true;
    if (age < tenminutesuntil)
        return tenminutesseen->insert(floordiv(time, tenminutes)).second;
    if (age < dailyuntil)
        return daysseen->insert(floordiv(time, day)).second;
    return false;
}

void thinstates(std::vector<historystate> *states, long long now) {
    std::set<long long> tenminutesseen, daysseen;
    std::vector<historystate> kept; // newest first
    for (size_t i = states->size(); i-- > 0 && (long long)kept.size() < maxthinnedrecords;) {
        const historystate &state = (*states)[i];
        if (i + 1 == states->size() || keepstate(state.time, now, &tenminutesseen, &daysseen))
            kept.push_back(state);
    }
    states->assign(kept.rbegin(), kept.rend());
}

// Rewrites the history file at historypath with what thinning keeps.
static bool thinfile(const char *historypath, long long now, char *why, size_t whysize) {
    std::vector<historystate> states;
    bool found = false;
    if (!readstates(historypath, &states, &found, why, whysize))
        return false;
    if (!found)
        return true; // nothing to thin
    thinstates(&states, now);
    savefile save;
    char problem[PATH_MAX + 128];
    saverules rules = {nullptr, -1, false}; // this file itself, private to its user
    bool written = beginreplace(historypath, rules, &save, problem, sizeof problem);
    record encoded;
    for (size_t i = 0; written && i < states.size(); i++) {
        encoderecord(states[i].objects, states[i].time, &encoded);
        written = writesave(&save, encoded.data(), encoded.size(), problem, sizeof problem);
    }
    if (written && finishsave(&save, problem, sizeof problem))
        return true;
    abandonsave(&save);
    snprintf(why, whysize, "%s: %s", historypath, problem);
    return false;
}

bool thinhistory(const char *path, long long now, char *why, size_t whysize) {
    char historypath[PATH_MAX];
    return historypathof(path, historypath, why, whysize) &&
           thinfile(historypath, now, why, whysize);
}

// Whether the newest whole record of fd's count records holds objects.
static bool newestis(int fd, long long count, const byte *objects) {
    record newest;
    historystate state;
    char unused[128];
    return count > 0 &&
           readall(fd, newest.data(), newest.size(), (count - 1) * (long long)historyrecordsize,
                   historyshrank, unused, sizeof unused) &&
           decoderecord(newest.data(), &state) &&
           memcmp(state.objects, objects, size_t(objectfilesize)) == 0;
}

static bool needsthinning(long long count) {
    return count + 1 > maxhistoryrecords || (count + 1) % historythinningstep == 0;
}

// Opens the history file for appending, created if need be, with a torn
// tail cut off; *count is how many whole records it holds.
static int openforappend(const char *historypath, long long *count, char *why, size_t whysize) {
    long long size = 0;
    int fd = openhistory(historypath, O_RDWR | O_APPEND | O_CREAT, &size, why, whysize);
    if (fd < 0)
        return -1;
    *count = size / (long long)historyrecordsize;
    if (size % (long long)historyrecordsize != 0 &&
        ftruncate(fd, *count * (long long)historyrecordsize) != 0) {
        snprintf(why, whysize, "%s: %s", historypath, strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

bool recordhistory(const char *path, const byte *objects, long long now, char *why,
                   size_t whysize) {
    char historypath[PATH_MAX];
    long long count = 0;
    int fd = -1;
    if (!historypathof(path, historypath, why, whysize) ||
        (fd = openforappend(historypath, &count, why, whysize)) < 0)
        return false;
    if (newestis(fd, count, objects)) {
        close(fd);
        return true;
    }
    if (needsthinning(count)) {
        close(fd); // thinning puts a new file in its place
        if (!thinfile(historypath, now, why, whysize) ||
            (fd = openforappend(historypath, &count, why, whysize)) < 0)
            return false;
    }
    record encoded;
    encoderecord(objects, now, &encoded);
    char problem[128];
    bool written = writeall(fd, encoded.data(), encoded.size(), problem, sizeof problem) &&
                   (fdatasync(fd) == 0 || failerrno(problem, sizeof problem));
    // A failed write may leave part of a record: the next append cuts it off.
    if (close(fd) != 0 && written)
        written = failerrno(problem, sizeof problem);
    if (!written)
        snprintf(why, whysize, "%s: %s", historypath, problem);
    return written;
}
