// File reading and writing for spritetool, on the object file's opener and
// the shared save code.
#include "tools/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "objfile/objectformat.h"
#include "objfile/savefile.h"

namespace {

// Reads at most most bytes from fd, stopping early at its end.
bool readupto(int fd, size_t most, bytes *data, std::string *why) {
    data->clear();
    unsigned char chunk[65536];
    while (data->size() < most) {
        ssize_t got = read(fd, chunk, std::min(sizeof chunk, most - data->size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *why = std::strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        data->insert(data->end(), chunk, chunk + got);
    }
    return true;
}

} // namespace

bool readobjectfile(const std::string &path, bytes *data, long long *size, std::string *why) {
    char reason[256];
    int fd = openobjectfile(path.c_str(), size, reason, sizeof reason);
    if (fd < 0) {
        *why = reason;
        return false;
    }
    bool read = readupto(fd, size_t(objectfilesize), data, why);
    close(fd);
    return read;
}

bool readinputfile(const std::string &path, size_t limit, bytes *data, std::string *why) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    // One byte past the limit tells a file at the limit from a longer one.
    bool read = readupto(fd, limit + 1, data, why);
    close(fd);
    if (read && data->size() > limit) {
        *why = "larger than " + std::to_string(limit >> 20) + " MB";
        return false;
    }
    return read;
}

bool writeoutputfile(const std::string &path, const bytes &data, std::string *why) {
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

bool outputexists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool samefile(const std::string &first, const std::string &second) {
    struct stat a, b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}
