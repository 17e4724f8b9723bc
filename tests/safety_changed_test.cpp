// Changed under foot: a file another program changed, replaced or created
// while the editor ran is never overwritten (the objects go to a rescue
// file and the recovery copy), while a touch alone changes nothing. The
// browser's branch, where the idle copy is the file itself, keeps what it
// saved as the file the next save must find.
#include "safetyrun.h"

namespace {

// Another program writes the file in place: same inode, new contents.
void changeinplace() {
    std::ofstream(objects, std::ios::binary | std::ios::in)
        .write(reinterpret_cast<const char *>(blankfile().data()), std::streamsize(filebytes));
}

// As changeinplace, with the timestamps put back: a change within one tick
// of the clock, seen only in the bytes.
void changewithinatick() {
    struct stat before;
    stat(objects, &before);
    changeinplace();
    timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, objects, times, 0);
}

// OBJECTS.DAT read-only, in a directory of nobody's own, so that only the
// file's permission stands between nobody and a rename over it.
bool readonlyfornobody() {
    writebytes(objects, fixturefile());
    return chown(".", nobodyuid(), nobodygid()) == 0 &&
           chown(objects, nobodyuid(), nobodygid()) == 0 && chmod(objects, 0444) == 0;
}

struct changedcase {
    const char *name;
    users who;
    bool (*prepare)();
    void (*during)();
    const char *why;  // nullptr: the save goes ahead
    bytes (*after)(); // OBJECTS.DAT afterwards
};

const changedcase changedcases[] = {
    {"another program changed the file in place", oneuser, fixture, changeinplace,
     "another program changed it after it was loaded", blankfile},
    {"changed within one clock tick, same size: the bytes tell", oneuser, fixture,
     changewithinatick, "another program changed it after it was loaded", blankfile},
    {"another program replaced the file", oneuser, fixture,
     [] {
         writebytes("new.dat", blankfile());
         rename("new.dat", objects);
     },
     "another program replaced it after it was loaded", blankfile},
    {"another program created the file", oneuser, [] { return true; },
     [] { writebytes(objects, blankfile()); },
     "another program created it after it was found missing", blankfile},
    {"touched only: the save goes ahead", oneuser, fixture,
     [] { utimensat(AT_FDCWD, objects, nullptr, 0); }, nullptr, fixtureedited},
    {"a read-only file of a user who is not root is not replaced", nobodyedits, readonlyfornobody,
     nullptr, "Permission denied", fixturefile},
};

TEST(ChangedSafetyTest, AFileChangedUnderFootIsNeverOverwritten) {
    for (const changedcase &c : changedcases) {
        SCOPED_TRACE(c.name);
        if (!safetyplaces::canrun(c.who, c.name))
            continue;
        safetyplaces places;
        ASSERT_TRUE(c.prepare());
        bytes loaded = fs::exists(objects) ? readbytes(objects) : blankfile();
        childrun run = places.edit(paintright, c.during, c.who);
        bytes edited = withedit(loaded), after = c.after();
        std::string rescue = rescuenamed(run.stderrtext);
        if (c.why == nullptr) {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.stderrtext, "");
            checkobjects(&after, nullptr);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.stderrtext, cannotsave(c.why, rescue));
            checkrescue(rescue, where.tmpdir, edited);
            checkobjects(&after, &edited);
        }
        places.checkleftclean();
    }
}

struct browsercase {
    const char *name;
    std::vector<int> keys;
    void (*during)();
    int status;
    bytes (*after)();
};

const browsercase browsercases[] = {
    {"an idle save, more edits, then Escape: the second save finds the first's file",
     {0, 0x4D, ' ', scriptedidle, '5', ' '},
     nullptr,
     0,
     [] { return withcolour(5); }},
    {"an idle save, more edits, then another program's change: not overwritten",
     {0, 0x4D, ' ', scriptedidle, '5', ' '},
     changeinplace,
     1,
     blankfile},
};

TEST(ChangedSafetyTest, TheBrowsersIdleSaveKeepsTheIdentityOfWhatItSaved) {
    for (const browsercase &c : browsercases) {
        SCOPED_TRACE(c.name);
        safetyplaces places;
        fixture();
        childrun run = runinchild([&] {
            scriptkeys(c.keys);
            scriptatend(c.during);
            return spritedit(objects, true);
        });
        EXPECT_EQ(run.status, c.status) << run.stderrtext;
        std::string rescue = rescuenamed(run.stderrtext);
        if (c.status != 0) {
            EXPECT_EQ(run.stderrtext,
                      cannotsave("another program changed it after it was loaded", rescue));
            checkrescue(rescue, where.tmpdir, withcolour(5));
        }
        EXPECT_EQ(firstbytedifference(readbytes(objects), c.after()), "");
        EXPECT_EQ(directoryentries("."),
                  (std::vector<std::string>{".OBJECTS.DAT.history", objects}))
            << "no recovery copy";
        places.checkleftclean();
    }
}

} // namespace
