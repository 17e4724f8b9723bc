// Symbolic links against an adversary: links the save must not follow are
// refused at start or end in a rescue, leaving their victim as it was; links
// the user made are kept, the file at their end replaced, and the lock,
// recovery copy and temporary files live beside that file.
#include "safetyrun.h"

namespace {

std::string victim() {
    return where.victims + "/victim.dat";
}

// A sticky, world-writable directory like /tmp, and a file of root's elsewhere.
bool stickywithvictim() {
    writebytes(victim(), victimfile());
    return chmod(".", 01777) == 0;
}

void plantvictimlink() {
    if (symlink(victim().c_str(), objects) != 0)
        fprintf(stderr, "symlink: %s\n", strerror(errno));
}

struct refusedcase {
    const char *name;
    users who;
    bool (*prepare)();
    void (*during)(); // nullptr: the link is there at start
    const char *why;
};

const char *const notfollowed = "OBJECTS.DAT is another user's symbolic link in a sticky, "
                                "world-writable directory; not followed (remove it, or ask its "
                                "owner to)";

const refusedcase refusedcases[] = {
    {"another user's link planted in a sticky directory while the editor runs", nobodyplants,
     stickywithvictim, [] { asnobody(plantvictimlink); }, notfollowed},
    {"another user's link in a sticky directory at start", nobodyplants,
     [] {
         stickywithvictim();
         asnobody(plantvictimlink);
         return true;
     },
     nullptr, notfollowed},
    {"one's own link put in the file's place after loading", oneuser,
     [] {
         writebytes(victim(), victimfile());
         return fixture();
     },
     [] {
         unlink(objects);
         plantvictimlink();
     },
     "a symbolic link was put in its place after it was loaded"},
};

TEST(LinkSafetyTest, LinksThatMustNotBeFollowedLeaveTheirVictimAlone) {
    for (const refusedcase &c : refusedcases) {
        SCOPED_TRACE(c.name);
        if (!safetyplaces::canrun(c.who, c.name))
            continue;
        safetyplaces places;
        ASSERT_TRUE(c.prepare());
        bool plainfile = fs::is_regular_file(fs::symlink_status(objects));
        bytes before = plainfile ? readbytes(objects) : blankfile();
        childrun run = places.edit(paintright, c.during);
        EXPECT_EQ(run.status, 1);
        std::string rescue = rescuenamed(run.stderrtext);
        if (c.during != nullptr) {
            EXPECT_EQ(run.stderrtext, cannotsave(c.why, rescue));
            checkrescue(rescue, where.tmpdir, withedit(before));
            EXPECT_EQ(firstbytedifference(firstblocks(readbytes(recovery)), withedit(before)), "");
        } else {
            EXPECT_EQ(run.stderrtext, std::string("spritedit: OBJECTS.DAT: ") + c.why + "\n");
        }
        EXPECT_EQ(fs::read_symlink(objects), victim());
        EXPECT_EQ(firstbytedifference(readbytes(victim()), victimfile()), "");
        places.checkleftclean();
    }
}

struct keptcase {
    const char *name;
    users who;
    bool (*prepare)();
    std::vector<int> keys;
    void (*during)();
    const char *end; // the file at the links' end, relative to the victims' directory
    void (*check)(); // the links and what lies beside the end afterwards
};

// A killed save's temporary file beside the end of a link into another directory.
bool linkwithleftover() {
    writebytes(victim(), fixturefile());
    writebytes(where.victims + "/.victim.dat.tmp-a1B2c3", bytes{1, 2, 3});
    writebytes(where.victims + "/.victim.dat.tmp-short", bytes{4});
    return symlink(victim().c_str(), objects) == 0;
}

// A directory the user nobody cannot write, holding nobody's own link to a
// file nobody may write in a directory of nobody's.
bool linkoutofunwritable() {
    std::string dir = where.victims + "/nobodys";
    mkdir(dir.c_str(), 0755);
    writebytes(dir + "/real.dat", fixturefile());
    return chown(dir.c_str(), nobodyuid(), nobodygid()) == 0 &&
           chown((dir + "/real.dat").c_str(), nobodyuid(), nobodygid()) == 0 &&
           symlink((dir + "/real.dat").c_str(), objects) == 0 &&
           lchown(objects, nobodyuid(), nobodygid()) == 0;
}

// While the editor runs: its lock and recovery copy are beside the file
// reached, and a second editor there is refused.
void companionsbesidereal() {
    std::string dir = where.victims + "/nobodys";
    for (const char *name : {"/.real.dat.lock", "/.real.dat.recovery"})
        if (!fs::exists(dir + name))
            fprintf(stderr, "no %s beside the file\n", name);
    childrun second = runinchild([] {
        scriptkeys({' '});
        return spritedit(objects, false);
    });
    if (second.status != 1)
        fprintf(stderr, "a second editor ran: %s\n", second.stderrtext.c_str());
}

const keptcase keptcases[] = {
    {"a chain of links keeps every link and replaces only the file at its end", oneuser,
     [] {
         fs::create_directories(where.victims + "/chain");
         writebytes(where.victims + "/real.dat", fixturefile());
         return symlink((where.victims + "/chain/one").c_str(), objects) == 0 &&
                symlink("two", (where.victims + "/chain/one").c_str()) == 0 &&
                symlink("../real.dat", (where.victims + "/chain/two").c_str()) == 0;
     },
     paintright, nullptr, "real.dat",
     [] {
         EXPECT_EQ(fs::read_symlink("chain/one"), "two");
         EXPECT_EQ(fs::read_symlink("chain/two"), "../real.dat");
         EXPECT_EQ(directoryentries("."),
                   (std::vector<std::string>{".real.dat.history", "chain", "real.dat"}));
     }},
    {"a killed save's temporary file behind a link into another directory is removed, and only "
     "that",
     oneuser, linkwithleftover, paintright, nullptr, "victim.dat",
     [] {
         EXPECT_EQ(directoryentries("."),
                   (std::vector<std::string>{".victim.dat.history", ".victim.dat.tmp-short",
                                             "victim.dat"}));
     }},
    {"in a directory the user cannot write, the lock and recovery copy are beside the file "
     "reached",
     nobodyedits,
     linkoutofunwritable,
     {0, 0x4D, ' ', scriptedidle},
     companionsbesidereal,
     "nobodys/real.dat",
     [] {
         EXPECT_EQ(directoryentries("nobodys"),
                   (std::vector<std::string>{".real.dat.history", "real.dat"}));
     }},
};

TEST(LinkSafetyTest, TheUsersLinksAreKeptAndTheFileAtTheirEndReplaced) {
    for (const keptcase &c : keptcases) {
        SCOPED_TRACE(c.name);
        if (!safetyplaces::canrun(c.who, c.name))
            continue;
        safetyplaces places;
        ASSERT_TRUE(c.prepare());
        childrun run = places.edit(c.keys, c.during, c.who);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.stderrtext, "");
        EXPECT_TRUE(fs::is_symlink(objects));
        EXPECT_EQ(directoryentries("."), std::vector<std::string>{objects});
        EXPECT_EQ(firstbytedifference(readbytes(where.victims + "/" + c.end), fixtureedited()), "");
        ASSERT_EQ(chdir(where.victims.c_str()), 0);
        c.check();
        ASSERT_EQ(chdir(where.work.c_str()), 0);
        places.checkleftclean();
    }
}

} // namespace
