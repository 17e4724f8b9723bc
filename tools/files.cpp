// File reading and writing for spritetool, on the object file's opener and
// the shared save code.
#include "tools/files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "objfile/filelock.h"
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

bool writeall(int fd, const bytes &data, std::string *why) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t written = write(fd, data.data() + done, data.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            *why = std::strerror(errno);
            return false;
        }
        done += size_t(written);
    }
    return true;
}

// Whether info is of the file standard output already writes to, as when
// the output is /dev/stdout and the shell sent standard output to a file.
bool isstandardoutput(const struct stat &info) {
    struct stat output;
    return fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == info.st_dev &&
           output.st_ino == info.st_ino;
}

// Writes to a character device or FIFO as it is. Opening a FIFO for writing
// waits for a reader, so it is opened without waiting: no reader is an error.
bool writestream(const std::string &path, bool fifo, const bytes &data, std::string *why) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        *why = fifo && errno == ENXIO ? "is a FIFO with no reader" : std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    // Whatever is at path now was opened without O_TRUNC: nothing is lost yet.
    if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        close(fd);
        *why = "changed while it was being opened";
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool written = writeall(fd, data, why);
    if (close(fd) != 0 && written) {
        *why = std::strerror(errno);
        written = false;
    }
    return written;
}

// Replaces a regular file (or creates one) through the shared save code: a
// temporary file beside it, synced and renamed into place. heldfd is the
// import's locked descriptor of it, or -1: the save reads the file through
// it, since closing another descriptor of the file would drop the lock.
bool replacefile(const std::string &path, const bytes &data, int heldfd, std::string *why) {
    char reason[PATH_MAX + 256];
    savefile file;
    if (!beginreplace(path.c_str(), saverules{nullptr, heldfd, true}, &file, reason,
                      sizeof reason)) {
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

} // namespace

std::string objectfileat(const std::string &path) {
    char file[PATH_MAX];
    return objectfilepath(path.c_str(), file) ? file : path;
}

// Reads the object file open at fd from where it stands; its size is size.
static bool readopenobjectfile(int fd, bytes *data, long long *size, std::string *why) {
    // Enough to see the line that ends a recovery copy.
    bool read = readupto(fd, size_t(objectfilesize) + recoverylinesize, data, why);
    if (read && *size > objectfilesize && size_t(*size) == data->size() &&
        isrecoveryline(data->data() + objectfilesize, data->size() - size_t(objectfilesize)))
        *size = objectfilesize; // a recovery copy: its objects are an object file
    if (data->size() > size_t(objectfilesize))
        data->resize(size_t(objectfilesize));
    return read;
}

bool readobjectfile(const std::string &path, bytes *data, long long *size, std::string *why) {
    char reason[256];
    int fd = openobjectfile(path.c_str(), size, reason, sizeof reason);
    if (fd < 0) {
        *why = reason;
        return false;
    }
    bool read = readopenobjectfile(fd, data, size, why);
    close(fd);
    return read;
}

bool readheldobjectfile(int heldfd, bytes *data, long long *size, std::string *why) {
    struct stat info;
    if (fstat(heldfd, &info) != 0 || lseek(heldfd, 0, SEEK_SET) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    *size = info.st_size;
    return readopenobjectfile(heldfd, data, size, why);
}

bool readinputfile(const std::string &path, size_t limit, bytes *data, std::string *why) {
    // Opening a FIFO waits for a writer; opened without waiting, one with no
    // writer reads as empty.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // One byte past the limit tells a file at the limit from a longer one.
    bool read = readupto(fd, limit + 1, data, why);
    close(fd);
    if (read && data->size() > limit) {
        *why = "larger than " + std::to_string(limit >> 20) + " MB";
        return false;
    }
    return read;
}

bool writeheldfile(const std::string &path, const bytes &data, existingfile existing, int heldfd,
                   std::string *why) {
    if (path == standardoutputname)
        return writeall(STDOUT_FILENO, data, why);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        // Nothing there yet, or a link to nothing: the save creates it.
        if (errno == ENOENT)
            return replacefile(path, data, heldfd, why);
        *why = std::strerror(errno);
        return false;
    }
    if (S_ISREG(info.st_mode) && isstandardoutput(info))
        return writeall(STDOUT_FILENO, data, why);
    if (S_ISREG(info.st_mode) && existing == existingfile::keep) {
        *why = "already exists (use --force to replace it)";
        return false;
    }
    if (S_ISREG(info.st_mode))
        return replacefile(path, data, heldfd, why);
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))
        return writestream(path, S_ISFIFO(info.st_mode), data, why);
    *why = S_ISDIR(info.st_mode)    ? std::strerror(EISDIR)
           : S_ISSOCK(info.st_mode) ? "is a socket, not a file"
                                    : "is a block device, not a file";
    return false;
}

bool writeoutputfile(const std::string &path, const bytes &data, existingfile existing,
                     std::string *why) {
    return writeheldfile(path, data, existing, -1, why);
}

// Any regular file, or none yet, may be an editor's object file; a device or
// FIFO output is never locked, as nothing is replaced there.
static bool editorcouldhold(const std::string &path) {
    struct stat info;
    return path != standardoutputname && (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode));
}

bool writeobjectsoutput(const std::string &path, const bytes &data, existingfile existing,
                        std::string *why) {
    if (!editorcouldhold(path))
        return writeoutputfile(path, data, existing, why);
    filelock lock;
    char reason[PATH_MAX + 512];
    if (!lockfile(path.c_str(), &lock, reason, sizeof reason)) {
        *why = reason;
        return false;
    }
    bool written = writeheldfile(path, data, existing, lock.filefd, why);
    if (written && lock.fd >= 0)
        removeleftovers(lock.target); // of saves killed beside the file
    unlockfile(&lock);
    return written;
}

bool samefile(const std::string &first, const std::string &second) {
    struct stat a, b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}
