// The atomic replace against faults of its system calls (through the fault
// shim) and another program's moves at the worst moments: each case checks
// the exact bytes at the path afterwards, that no temporary file is left,
// and what the save said.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "faultshim.h"
#include "objfile/savefile.h"
#include "tempdir.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;

// Each table case saves newbytes over hero.dat in a fresh temporary directory, after arming faults
// or callbacks in the fault shim. It then checks the save's result, its reason text and its
// notkept text, what lies at hero.dat, and that the directory holds only hero.dat. The three byte
// sets differ in content and length, so a byte comparison tells whose file ended up at the path.
// The shim is cleared after the loaded file is identified and again after the save, so only the
// save's own calls meet the armed faults. Two more tests count the syncs around the swap and check
// extended attributes and ACLs.
const bytes oldbytes = {'o', 'l', 'd', 0, 1, 2, 3};
const bytes newbytes = {'n', 'e', 'w', 9, 8, 7, 6, 5, 4};
const bytes otherbytes = {'o', 't', 'h', 'e', 'r'};
constexpr const char *file = "hero.dat";
// Given to the shim beside a call kind, so that a fault, callback or count applies only to calls
// on the save's temporary files, whose names the cases expect to start this way.
constexpr const char *temps = ".hero.dat.tmp-";

// Another program puts its own file in the save's place.
void replacefile() {
    writebytes("theirs", otherbytes);
    // A rename rather than a rewrite in place, so hero.dat gets a new inode, which is how the
    // save's checks tell a replacement from an in-place change.
    rename("theirs", file);
}

void makedirectory() {
    // The file is removed first because mkdir fails on a name that already exists.
    unlink(file);
    mkdir(file, 0755);
}

void createfile() {
    // Only used where hero.dat was missing at load, so this creates the file rather than replacing
    // it.
    writebytes(file, otherbytes);
}

// One row of the fault table: whether an old file exists, what is armed, and the reason, notkept
// text and contents expected at the path afterwards.
struct faultcase {
    const char *name;
    bool oldfile;        // hero.dat holds oldbytes before the save
    // Runs after the loaded file is identified and the shim cleared, so its faults reach only the
    // save.
    void (*arm)();       // the faults and moves of this case
    const char *why;     // nullptr: the save succeeds
    // Empty where the save kept everything it tried to keep; every failing case expects it empty.
    const char *notkept; // what the save says it could not keep
    const bytes *after;  // at hero.dat afterwards; nullptr: a directory
};

const faultcase faultcases[] = {
    {"no fault: the new bytes replace the old", true, [] {}, nullptr, "", &newbytes},
    {"a failed sync of the new file fails the save", true,
     [] { armfault(faultcall::fsync, EIO, temps); }, "Input/output error", "", &oldbytes},
    {"replaced between the first check and the swap", true,
     [] { beforecall(faultcall::fsync, replacefile, temps); },
     "another program replaced it after it was loaded", "", &otherbytes},
    {"replaced there, where no exchange is possible: the check before the rename", true,
     [] {
         beforecall(faultcall::fsync, replacefile, temps);
         // With no exchange the save falls back to a plain rename, so only the check made before
         // that rename can stop it from overwriting the other program's file.
         armfault(faultcall::exchange, EINVAL);
     },
     "another program replaced it after it was loaded", "", &otherbytes},
    {"replaced just before the exchange: what came out is put back", true,
     [] { beforecall(faultcall::exchange, replacefile); },
     "another program replaced it after it was loaded", "", &otherbytes},
    {"a directory just before the exchange is put back", true,
     [] { beforecall(faultcall::exchange, makedirectory); }, "Is a directory", "", nullptr},
    {"no exchange on this file system: a plain rename", true,
     [] { armfault(faultcall::exchange, EINVAL); }, nullptr, "", &newbytes},
    {"no exchange in this kernel: a plain rename", true,
     [] { armfault(faultcall::exchange, ENOSYS); }, nullptr, "", &newbytes},
    {"created while a first save was written", false,
     [] { beforecall(faultcall::fsync, createfile, temps); },
     "another program created it after it was found missing", "", &otherbytes},
    {"created just before the rename of a first save", false,
     [] { beforecall(faultcall::rename, createfile); },
     "another program created it while it was being saved", "", &otherbytes},
    {"a file system without owners (FAT through FUSE) still saves", true,
     [] { armfault(faultcall::fchown, ENOSYS); }, nullptr, "owner", &newbytes},
    {"one that cannot change modes still saves", true,
     [] { armfault(faultcall::fchmod, EOPNOTSUPP); }, nullptr, "permissions", &newbytes},
    {"one that refuses the owner as invalid still saves", true,
     [] { armfault(faultcall::fchown, EINVAL); }, nullptr, "owner", &newbytes},
    {"an owner change that really fails fails the save", true,
     [] { armfault(faultcall::fchown, EIO); }, "Input/output error", "", &oldbytes},
};

TEST(SaveFaultTest, EachFaultLeavesOneWholeFileAndNoTemporary) {
    for (const faultcase &c : faultcases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so a file or temporary left by one case cannot pass or
        // fail another.
        tempdir work("savefault");
        work.enter();
        if (c.oldfile)
            writebytes(file, oldbytes);
        char target[PATH_MAX], why[256] = "";
        fileidentity loaded;
        // The identity taken here is what the save later compares against; in the cases without an
        // old file it records hero.dat as missing.
        ASSERT_TRUE(identifyfile(file, true, -1, target, &loaded, why, sizeof why));
        clearfaults();
        c.arm();
        savefile save;
        // The steps short-circuit, so why holds the first failing step's reason and the later
        // steps never run.
        bool saved = beginreplace(file, saverules{&loaded, -1, true}, &save, why, sizeof why) &&
                     writesave(&save, newbytes.data(), newbytes.size(), why, sizeof why) &&
                     finishsave(&save, why, sizeof why);
        // Abandoned only on failure; the directory listing below then shows whether the temporary
        // file was removed.
        if (!saved)
            abandonsave(&save);
        // Cleared before the checks, so that reading hero.dat back meets no armed fault or
        // callback.
        clearfaults();
        EXPECT_EQ(saved, c.why == nullptr);
        // why is compared only on failure, because on success it may still hold text from an
        // earlier step.
        EXPECT_EQ(std::string(saved ? "" : why), std::string(c.why ? c.why : ""));
        EXPECT_EQ(std::string(save.notkept), c.notkept);
        if (c.after != nullptr) {
            EXPECT_EQ(firstbytedifference(readbytes(file), *c.after), "");
        } else {
            EXPECT_TRUE(fs::is_directory(file));
        }
        // Exactly one entry: any leftover temporary, or the other program's "theirs" file left
        // unrenamed, fails this.
        EXPECT_EQ(directoryentries("."), std::vector<std::string>{file})
            << "a temporary file or a move was left";
    }
}

// The new file is synced before it takes the old one's place: a save whose
// sync is skipped keeps no promise across a power cut.
TEST(SaveFaultTest, TheNewFileIsSyncedBeforeTheSwapAndTheDirectoryAfter) {
    tempdir work("savesync");
    work.enter();
    writebytes(file, oldbytes);
    clearfaults();
    // Static because the callback must be a captureless lambda, which converts to a plain function
    // pointer and can still reach a static local.
    static int syncsbeforeswap = -1;
    // Taken when the exchange is about to run; 1 means the temporary file was synced exactly once
    // before it took the old file's place.
    beforecall(faultcall::exchange, [] { syncsbeforeswap = callcount(faultcall::fsync, temps); });
    savefile save;
    char why[256];
    ASSERT_TRUE(beginsave(file, &save, why, sizeof why)) << why;
    ASSERT_TRUE(writesave(&save, newbytes.data(), newbytes.size(), why, sizeof why)) << why;
    ASSERT_TRUE(finishsave(&save, why, sizeof why)) << why;
    EXPECT_EQ(syncsbeforeswap, 1);
    // Counts every fsync on a path under the work directory: the temporary file and then the
    // directory itself.
    EXPECT_EQ(callcount(faultcall::fsync, work.path()), 2) << "the file, then its directory";
    // With no filter this counts every fsync, so no sync happened outside the work directory.
    EXPECT_EQ(callcount(faultcall::fsync), 2);
    clearfaults();
}

// Whether this file system takes user extended attributes and ACLs.
bool attributesworkhere() {
    writebytes("probe", {});
    // system returns 0 only when setfacl exists and the command succeeds, so a missing tool skips
    // the test as well.
    bool works = setxattr("probe", "user.probe", "1", 1, 0) == 0 &&
                 system("setfacl -m u:4321:rw- probe 2>/dev/null") == 0;
    unlink("probe");
    return works;
}

std::string attribute(const char *path, const char *name) {
    char value[256];
    ssize_t length = getxattr(path, name, value, sizeof value);
    // The value is not NUL-terminated, so the returned length bounds the string; a failed read
    // gives "(none)".
    return length < 0 ? "(none)" : std::string(value, size_t(length));
}

std::string aclof(const char *path) {
    // -c leaves out the header naming the file, so the listings before and after the save can be
    // compared as text.
    std::string command = std::string("getfacl -cp ") + path + " 2>/dev/null > acl.txt";
    std::string text = system(command.c_str()) == 0 ? readtext("acl.txt") : "(no getfacl)";
    unlink("acl.txt");
    return text;
}

struct attributecase {
    const char *name;
    int fsetxattrerror; // 0: the file system keeps attributes
    const char *notkept;
    const char *note; // user.note afterwards
    mode_t mode;      // afterwards
    bool aclkept;
};

// With an ACL, the group bits that stat shows are the mask: setting u:4321:rw- on a 0600 file
// shows as 0660. The first case compares against that stat, so its mode field goes unused. The
// second expects 0600, since copying 0660 as a plain mode would give the owning group read and
// write.
const attributecase attributecases[] = {
    {"every extended attribute and the ACL are kept, the mode as it was", 0, "", "level one", 0640,
     true},
    {"where none can be kept the save goes ahead, says so, and never widens the group", EOPNOTSUPP,
     "system.posix_acl_access, user.note", "(none)", 0600, false},
};

TEST(SaveFaultTest, ExtendedAttributesAndACLsAreKeptOrSaidToBeLost) {
    for (const attributecase &c : attributecases) {
        SCOPED_TRACE(c.name);
        tempdir work("saveattr");
        work.enter();
        if (!attributesworkhere()) {
            std::cout << "[ SKIPPED  ] no user attributes or setfacl here\n";
            // Returns from the whole test, not just this case; every case would probe the same
            // file system.
            return;
        }
        writebytes(file, oldbytes);
        // Owner rw, owning group none; user 4321 may read and write: the mask rw.
        ASSERT_EQ(chmod(file, 0600), 0);
        ASSERT_EQ(system("setfacl -m u:4321:rw- hero.dat"), 0);
        ASSERT_EQ(setxattr(file, "user.note", "level one", 9, 0), 0);
        std::string aclbefore = aclof(file);
        struct stat before;
        ASSERT_EQ(stat(file, &before), 0);
        clearfaults();
        armfault(faultcall::fsetxattr, c.fsetxattrerror);
        savefile save;
        char why[256];
        bool saved = beginsave(file, &save, why, sizeof why) &&
                     writesave(&save, newbytes.data(), newbytes.size(), why, sizeof why) &&
                     finishsave(&save, why, sizeof why);
        clearfaults();
        ASSERT_TRUE(saved) << why;
        EXPECT_EQ(std::string(save.notkept), c.notkept);
        EXPECT_EQ(firstbytedifference(readbytes(file), newbytes), "");
        EXPECT_EQ(attribute(file, "user.note"), c.note);
        struct stat after;
        ASSERT_EQ(stat(file, &after), 0);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
        EXPECT_EQ(after.st_mode & 07777, c.aclkept ? before.st_mode & 07777 : c.mode);
        if (c.aclkept) {
            EXPECT_EQ(aclof(file), aclbefore);
        }
        // aclof removes its acl.txt, so hero.dat is still the only entry.
        EXPECT_EQ(directoryentries("."), std::vector<std::string>{file});
    }
}

} // namespace
