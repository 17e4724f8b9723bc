// The save's policy, called directly: which links are followed, which files
// may be replaced, where a path leads (chains and loops tested here once),
// and what identifies a file: its inode and the bytes read, not its clock.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "objfile/savefile.h"
#include "tempdir.h"
#include "testfiles.h"

namespace {

// Calls the save's policy functions directly, with table cases. mayfollowlink is given directory
// modes and owners, replaceproblem is given pairs of file identities, and resolvepath is given a
// tree of links built in a temporary directory. identifyfile is called before and after changes to
// a file, showing that the identity follows the inode and the bytes but not the timestamps. A last
// test checks that reading the bytes through a held descriptor keeps that descriptor's record
// lock.
constexpr unsigned sticky = 01777, plaindir = 0755, worldnotsticky = 0777, stickyonly = 01755;
// Plain numbers given straight to mayfollowlink, so no such users need exist.
constexpr unsigned me = 1000, dirowner = 0, stranger = 4321;

struct followcase {
    const char *name;
    unsigned dirmode, linkowner;
    bool follows;
};

const followcase followcases[] = {
    {"a stranger's link in a plain directory is followed", plaindir, stranger, true},
    {"a stranger's link in a sticky, world-writable directory is not", sticky, stranger, false},
    {"one's own link there is", sticky, me, true},
    {"the directory owner's link there is", sticky, dirowner, true},
    {"world-writable without the sticky bit follows", worldnotsticky, stranger, true},
    {"sticky but not world-writable follows", stickyonly, stranger, true},
};

TEST(SavePolicyTest, LinksAreFollowedAsTheKernelsProtectedSymlinksRule) {
    for (const followcase &c : followcases) {
        SCOPED_TRACE(c.name);
        // S_IFDIR makes the mode a directory's. Across the cases, a link is refused only when its
        // directory is both sticky and world-writable and the link belongs neither to the follower
        // nor to the directory's owner, as the kernel's protected_symlinks setting does.
        EXPECT_EQ(mayfollowlink(c.dirmode | S_IFDIR, dirowner, c.linkowner, me), c.follows);
    }
}

// A file as loaded: inode 7 on device 3, 2144 bytes hashing to 0xABC.
fileidentity loadedfile() {
    // The fields in order, as the cases' names read them: present, a directory, writable, a link,
    // device, inode, size, content hash.
    return fileidentity{true, false, true, 0, 3, 7, 2144, 0xABC};
}

fileidentity missingfile() {
    // All zero and false, which the cases treat as a missing file.
    return fileidentity{};
}

struct replacecase {
    const char *name;
    // A function rather than a value, so that nullptr can mean no identity at all, which differs
    // from the identity of a missing file.
    fileidentity (*expected)(); // nullptr: any file may be replaced
    fileidentity now;
    const char *problem; // nullptr: may replace
};

// Tracing the loaded file (device 3, inode 7, size 2144, hash 0xABC): hash 0xABD or size 2145 is
// reported as changed in place, and inode 8 or device 4 as replaced. The link row differs in inode
// too, yet it expects the link message, so that check comes before the inode comparison.
const replacecase replacecases[] = {
    {"the file as loaded may be replaced", loadedfile, loadedfile(), nullptr},
    {"touched or copied back, same bytes: still the file loaded",
     loadedfile,
     {true, false, true, 0, 3, 7, 2144, 0xABC},
     nullptr},
    {"same inode and size, other bytes: changed in place",
     loadedfile,
     {true, false, true, 0, 3, 7, 2144, 0xABD},
     "another program changed it after it was loaded"},
    {"same inode, other size: changed in place",
     loadedfile,
     {true, false, true, 0, 3, 7, 2145, 0xABC},
     "another program changed it after it was loaded"},
    {"another inode: replaced",
     loadedfile,
     {true, false, true, 0, 3, 8, 2144, 0xABC},
     "another program replaced it after it was loaded"},
    {"the same inode on another device: replaced",
     loadedfile,
     {true, false, true, 0, 4, 7, 2144, 0xABC},
     "another program replaced it after it was loaded"},
    {"a link where the file was: not followed",
     loadedfile,
     {true, false, true, 9, 3, 9, 11, 0},
     "a symbolic link was put in its place after it was loaded"},
    {"gone: nothing to overwrite", loadedfile, missingfile(), nullptr},
    {"created after it was found missing", missingfile, loadedfile(),
     "another program created it after it was found missing"},
    {"still missing", missingfile, missingfile(), nullptr},
    {"a directory is never replaced, loaded or not",
     nullptr,
     {true, true, true, 0, 3, 7, 4096, 0},
     "Is a directory"},
    {"a file its user may not write is not replaced",
     nullptr,
     {true, false, false, 0, 3, 7, 2144, 0xABC},
     "Permission denied"},
    {"without an identity any writable file is replaced",
     nullptr,
     {true, false, true, 0, 5, 55, 1, 0x1},
     nullptr},
};

TEST(SavePolicyTest, ReplaceOnlyWhatWasLoadedAndMayBeWritten) {
    for (const replacecase &c : replacecases) {
        SCOPED_TRACE(c.name);
        fileidentity expected = c.expected != nullptr ? c.expected() : fileidentity{};
        // A missing expectation passes nullptr, so only the directory and writability rules can
        // refuse.
        const char *problem = replaceproblem(c.expected != nullptr ? &expected : nullptr, c.now);
        // Both sides are turned into strings with a placeholder for null, so a failure prints
        // readable text.
        EXPECT_EQ(std::string(problem != nullptr ? problem : "(may replace)"),
                  std::string(c.problem != nullptr ? c.problem : "(may replace)"));
    }
}

struct resolvecase {
    const char *name;
    const char *path;
    const char *target; // nullptr: refused with why
    const char *why;
    bool link; // the path itself is a link
};

// real.dat, sub/inner.dat, and links: a chain through a directory, a
// dangling chain, a loop, a link into a linked directory.
void makelinks() {
    writebytes("real.dat", bytes{1});
    mkdir("sub", 0755);
    writebytes("sub/inner.dat", bytes{2});
    // symlink does not check its target, so links may be made before what they name exists.
    symlink("chain/one", "start");
    mkdir("chain", 0755);
    symlink("two", "chain/one");
    // Each link is read relative to its own directory: start, then chain/one, then chain/two, then
    // chain/../sub/inner.dat, with the ".." left in place.
    symlink("../sub/inner.dat", "chain/two");
    symlink("nowhere", "dangling");
    // dangling leads to nowhere and then to nothing.dat, which does not exist.
    symlink("nothing.dat", "nowhere");
    symlink("b", "a");
    // a and b name each other, so resolving either never ends on its own.
    symlink("a", "b");
    symlink("sub", "linkeddir");
}

// Only the path's own links are followed. The directory link in linkeddir/inner.dat stays in the
// result, and the kernel follows it when the path is opened.
const resolvecase resolvecases[] = {
    {"a plain file leads to itself", "real.dat", "real.dat", "", false},
    {"a missing file leads to where it would be", "new.dat", "new.dat", "", false},
    {"a chain keeps each link's own directory", "start", "chain/../sub/inner.dat", "", true},
    {"a dangling chain leads to the file it would create", "dangling", "nothing.dat", "", true},
    {"a loop is refused", "a", nullptr, "Too many levels of symbolic links", true},
    {"a linked directory is the kernel's to follow", "linkeddir/inner.dat", "linkeddir/inner.dat",
     "", false},
    {"a directory's spelling names no file", "sub/..", nullptr, "Is a directory", false},
    {"nor does a trailing dot", "sub/.", nullptr, "Is a directory", false},
};

TEST(SavePolicyTest, PathsLeadThroughTheirLinksOneAtATime) {
    tempdir work("resolve");
    work.enter();
    makelinks();
    for (const resolvecase &c : resolvecases) {
        SCOPED_TRACE(c.name);
        char target[PATH_MAX] = "", why[256] = "";
        unsigned long long link = 0;
        bool resolved = resolvepath(c.path, target, &link, why, sizeof why);
        EXPECT_EQ(resolved, c.target != nullptr) << why;
        EXPECT_EQ(std::string(resolved ? target : why), std::string(c.target ? c.target : c.why));
        if (resolved) {
            // link is checked only on success; a nonzero value marks the path itself as a link.
            EXPECT_EQ(link != 0, c.link);
        }
    }
}

// A file's identity through identifyfile, before and after a change.
struct identitycase {
    const char *name;
    void (*change)(); // to "file", whose bytes were {1, 2, 3}
    bool same;        // replaceproblem still allows it
};

// Rewrites the file in place and puts its timestamps back, as a change
// within one tick of the clock would leave them.
void rewritewithsametimes(const bytes &data) {
    struct stat before;
    stat("file", &before);
    int fd = open("file", O_WRONLY);
    if (fd < 0 || write(fd, data.data(), data.size()) != ssize_t(data.size()))
        ADD_FAILURE() << "cannot rewrite file";
    close(fd);
    // utimensat takes the access time first and the modification time second.
    timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, "file", times, 0);
}

const identitycase identitycases[] = {
    {"nothing done", [] {}, true},
    {"touched: the clock alone changes nothing", [] { utimensat(AT_FDCWD, "file", nullptr, 0); },
     true},
    {"the same bytes written again",
     [] {
         rewritewithsametimes({1, 2, 3});
     },
     true},
    {"other bytes of the same size within one clock tick",
     [] {
         rewritewithsametimes({1, 2, 4});
     },
     false},
    {"replaced by a copy of itself",
     [] {
         writebytes("copy", {1, 2, 3});
         // Same bytes under a new inode, which the identity must still report as a different file.
         rename("copy", "file");
     },
     false},
};

TEST(SavePolicyTest, IdentityIsTheInodeAndTheBytesNotTheClock) {
    tempdir work("identity");
    work.enter();
    for (const identitycase &c : identitycases) {
        SCOPED_TRACE(c.name);
        writebytes("file", {1, 2, 3});
        char target[PATH_MAX], why[256];
        fileidentity before, after;
        // -1: no held descriptor, so identifyfile reads through one of its own.
        ASSERT_TRUE(identifyfile("file", true, -1, target, &before, why, sizeof why)) << why;
        c.change();
        ASSERT_TRUE(identifyfile("file", true, -1, target, &after, why, sizeof why)) << why;
        EXPECT_EQ(replaceproblem(&before, after) == nullptr, c.same);
    }
}

// The bytes are read through the descriptor the saver holds, so that its
// record lock on the file is not dropped by another descriptor's close.
TEST(SavePolicyTest, IdentityReadsThroughTheHeldDescriptor) {
    tempdir work("held");
    work.enter();
    writebytes("file", {1, 2, 3});
    int held = open("file", O_RDWR);
    ASSERT_GE(held, 0);
    // Zeroed fields mean SEEK_SET, start 0 and length 0, which is the whole file.
    struct flock take = {};
    take.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(held, F_SETLK, &take), 0);
    char target[PATH_MAX], why[256];
    fileidentity identity;
    // If the identity were read through its own descriptor, closing that descriptor would release
    // every POSIX record lock this process holds on the file, this one included.
    ASSERT_TRUE(identifyfile("file", true, held, target, &identity, why, sizeof why)) << why;
    EXPECT_EQ(identity.contenthash, hashbytes(hashstart, bytes{1, 2, 3}.data(), 3));
    // Another process sees the lock still held.
    pid_t child = fork();
    if (child == 0) {
        int fd = open("file", O_RDWR);
        struct flock query = {};
        query.l_type = F_WRLCK;
        // F_GETLK sets l_type to F_UNLCK when nothing would block the lock, so exit 0 means the
        // parent's lock is still held; _exit skips the test framework's exit handlers in the
        // child.
        _exit(fd >= 0 && fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // 0 only for a normal exit with code 0.
    EXPECT_EQ(status, 0) << "the identity's read dropped the lock";
    close(held);
}

} // namespace
