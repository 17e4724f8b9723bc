// Crashes: edits kept in the recovery copy survive SIGKILL, whatever then
// happens to the object file without changing its bytes; when its bytes did
// change, the recovered edits are shown and the other content kept beside
// it. A save killed before its swap, or a display lost, loses nothing.
#include "safetyrun.h"

#include <sys/resource.h>

#include "objfile/history.h"

namespace {

// Runs the editor over paintright, plus an idle second, and kills it there
// with SIGKILL: what a crash, the OOM killer or a power cut leaves.
void crashafteredits() {
    writebytes(objects, fixturefile());
    // The keys move right, paint and idle for a second, so the recovery copy is written; the
    // action passed then kills the editor with SIGKILL, so it takes no exit path.
    childrun run = runeditor({0, 0x4D, ' ', scriptedidle}, [] { raise(SIGKILL); });
    EXPECT_EQ(run.signal, SIGKILL) << run.stderrtext;
    EXPECT_TRUE(fs::is_regular_file(recovery)) << "no recovery copy was kept";
    // The file's unchanged bytes show that the edits live only in the recovery copy.
    EXPECT_EQ(firstbytedifference(readbytes(objects), fixturefile()), "");
}

// file is taken by value, so the caller's bytes are left as they were.
bytes withtail(bytes file, const std::string &tail) {
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

// The exact standard error of a plain recovery; only the notkept rows expect it.
const std::string recovered = "spritedit: recovered unsaved edits from .OBJECTS.DAT.recovery; "
                              "Escape saves them to OBJECTS.DAT\n";

// Where the other content of a file changed after a crash is kept.
enum keptin { notkept, inhistory, inconflictfile };

struct crashcase {
    const char *name;
    void (*aftercrash)(); // what befalls OBJECTS.DAT before the next start
    keptin conflict;      // its bytes changed: where they are kept
};

// Each row does something to OBJECTS.DAT between the kill and the next start; only the last two
// change its bytes, and only the last turns the history into a link to /dev/null.
const crashcase crashcases[] = {
    {"nothing: the next start shows the edits and Escape saves them", [] {}, notkept},
    {"touched: the clock alone changes nothing", [] { utimensat(AT_FDCWD, objects, nullptr, 0); },
     notkept},
    {"copied away and back, or a stick remounted: a new inode, the same bytes",
     [] {
         // The row expects a plain recovery, so the same bytes under a new inode count as
         // unchanged.
         bytes same = readbytes(objects);
         unlink(objects);
         writebytes(objects, same);
     },
     notkept},
    {"moved away: the edits are saved to a new file", [] { rename(objects, "moved.dat"); },
     notkept},
    {"its bytes changed: the edits are shown, the other content kept in the history",
     [] { writebytes(objects, blankfile()); }, inhistory},
    {"its bytes changed and the history is not to be trusted: kept in a conflict file",
     [] {
         writebytes(objects, blankfile());
         unlink(".OBJECTS.DAT.history");
         symlink("/dev/null", ".OBJECTS.DAT.history");
     },
     inconflictfile},
};

TEST(CrashSafetyTest, EditsSurviveAKillWhateverHappensToTheFileAfter) {
    for (const crashcase &c : crashcases) {
        SCOPED_TRACE(c.name);
        safetyplaces places;
        // The crash leaves OBJECTS.DAT as it was loaded, with a recovery copy beside it, and
        // aftercrash then acts on that state.
        crashafteredits();
        c.aftercrash();
        // No keys are scripted, so the restarted editor ends at once, and the check on
        // fixtureedited below shows that this end still saves the recovered edits.
        scriptkeys({});
        testing::internal::CaptureStderr();
        EXPECT_EQ(spritedit(), 0);
        std::string text = testing::internal::GetCapturedStderr();
        // Everything before the last slash is dropped, so only the file name and what follows it
        // are compared.
        EXPECT_EQ(lasttitle().substr(lasttitle().rfind('/')),
                  "/OBJECTS.DAT (recovered) \u2014 object 0, colour 1 (blue)");
        ASSERT_FALSE(screensatwait().empty());
        // The screen is a flat array of screenwidth values per row, so this index is row 1, column
        // 151; it must already hold colour 1 at the first wait.
        EXPECT_EQ(screensatwait().front()[1 * screenwidth + 151], 1) << "the edit is not shown";
        EXPECT_EQ(firstbytedifference(readbytes(objects), fixtureedited()), "");
        std::vector<std::string> left = directoryentries(".");
        // moved.dat, left by the moved-away row, is dropped from the listing so that row is
        // compared like the others.
        left.erase(std::remove(left.begin(), left.end(), "moved.dat"), left.end());
        places.checkleftclean();
        const std::string history = ".OBJECTS.DAT.history";
        if (c.conflict == notkept) {
            EXPECT_EQ(text, recovered);
            EXPECT_EQ(left, (std::vector<std::string>{history, objects}));
            continue;
        }
        // kept names where the other content went: the history, unless the row expects a conflict
        // file.
        std::string kept = history;
        if (c.conflict == inconflictfile) {
            // The listing is sorted, as the comparison with a sorted list further down relies on,
            // so after the history link and OBJECTS.DAT, the conflict file comes third, since it
            // has OBJECTS.DAT as a prefix.
            ASSERT_EQ(left.size(), 3u);
            kept = left[2];
            EXPECT_EQ(kept.rfind("OBJECTS.DAT.conflict-", 0), 0u) << kept;
            EXPECT_EQ(firstbytedifference(readbytes(kept), blankfile()), "");
        } else {
            EXPECT_EQ(left, (std::vector<std::string>{history, objects}));
            std::vector<historystate> states;
            bool found = false;
            char why[256];
            // The blank file must match one of the history's states, each compared over its first
            // filebytes bytes.
            ASSERT_TRUE(readhistory(objects, &states, &found, why, sizeof why)) << why;
            bool blankkept = false;
            for (const historystate &state : states)
                blankkept =
                    blankkept || bytes(state.objects, state.objects + filebytes) == blankfile();
            EXPECT_TRUE(blankkept) << "the other content is not among the history's states";
        }
        // A history that is a link is never written: the editor says so once.
        std::string historyrefused =
            c.conflict == inconflictfile
                ? "spritedit: cannot keep the history: .OBJECTS.DAT.history: a symbolic link; "
                  "not a history\n"
                : "";
        EXPECT_EQ(text, historyrefused +
                            "spritedit: OBJECTS.DAT changed after the recovery copy was made; "
                            "showing the recovered edits from .OBJECTS.DAT.recovery, and its "
                            "other content is kept in " +
                            kept + "\n");
    }
}

struct notacopycase {
    const char *name;
    bytes copy;
};

// None of these may be taken for a recovery copy: an empty file, the object blocks alone, or the
// blocks followed by a line the editor did not write.
const notacopycase notacopycases[] = {
    {"an empty file", {}},
    {"the blocks without their line", fixturefile()},
    {"the blocks and a line of another program's", withtail(fixturefile(), "hello\n")},
};

TEST(CrashSafetyTest, AFileThatIsNoRecoveryCopyIsNamedWithWhatToDoAndLeftAlone) {
    for (const notacopycase &c : notacopycases) {
        SCOPED_TRACE(c.name);
        safetyplaces places;
        fixture();
        writebytes(recovery, c.copy);
        // With such a file present, the editor refuses to start, leaving the file and OBJECTS.DAT
        // byte for byte as they were.
        childrun run = places.edit(paintright, nullptr);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.stderrtext, "spritedit: .OBJECTS.DAT.recovery: not a recovery copy; move "
                                  "it away to start without it\n");
        EXPECT_EQ(readbytes(recovery), c.copy);
        EXPECT_EQ(firstbytedifference(readbytes(objects), fixturefile()), "");
        // The test removes the file itself, so that checkleftclean judges only what the editor
        // left.
        fs::remove(recovery);
        places.checkleftclean();
    }
}

// The file-size limit makes the kernel kill the save while it writes, after
// its temporary file is created and before the swap.
void killsavingwrites() {
    // SIGXFSZ goes back to its default action, so passing the size limit kills the process instead
    // of failing the write, and core dumps are turned off, so the kill writes no core file.
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit none = {0, 0}, limit;
    setrlimit(RLIMIT_CORE, &none);
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered, to 1000 bytes, so the first write past that point raises
    // SIGXFSZ.
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(CrashSafetyTest, ASaveKilledBeforeItsSwapLeavesAFileTheNextSaveRemovesAndOnlyThat) {
    safetyplaces places;
    // These names come close to a save's temporary file without being one: a suffix that is too
    // short or too long, another file's name, or no leading dot; the next save must leave all of
    // them.
    const std::vector<std::string> notleftovers = {
        ".OBJECTS.DAT.tmp-abc", ".OBJECTS.DAT.tmp-abcdefg", ".sheet.png.tmp-abcdef",
        "OBJECTS.DAT.tmp-abcdef"};
    writebytes(objects, fixturefile());
    for (const std::string &name : notleftovers)
        writebytes(name, bytes{1, 2, 3});
    childrun killed = runeditor(paintright, killsavingwrites);
    EXPECT_EQ(killed.signal, SIGXFSZ) << killed.stderrtext;
    size_t leftovers = 0;
    for (const std::string &name : directoryentries("."))
        leftovers += name.rfind(".OBJECTS.DAT.tmp-", 0) == 0 && name.size() == 23;
    EXPECT_EQ(leftovers, 1u) << "the killed save left no temporary file";
    EXPECT_EQ(firstbytedifference(readbytes(objects), fixturefile()), "");

    // A second run, not hindered, must remove the killed save's temporary file and nothing else,
    // leaving the near misses, the object file and its history.
    childrun run = places.edit(paintright, nullptr);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.stderrtext, "");
    std::vector<std::string> expected = notleftovers;
    expected.push_back(objects);
    expected.push_back(".OBJECTS.DAT.history");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(directoryentries("."), expected);
    EXPECT_EQ(firstbytedifference(readbytes(objects), fixtureedited()), "");
}

// OBJECTS.DAT read-only, in a directory of nobody's own, so that only the
// file's permission stands between nobody and a rename over it.
bool readonlyfornobody() {
    writebytes(objects, fixturefile());
    return chown(".", nobodyuid(), nobodygid()) == 0 &&
           chown(objects, nobodyuid(), nobodygid()) == 0 && chmod(objects, 0444) == 0;
}

struct lostcase {
    const char *name;
    users who;
    bool (*prepare)();
    int status;
    std::string (*expected)(const std::string &rescue);
};

// Both rows end their keys with scriptedlost; as the user nobody, the second row's save fails on
// the read-only file, so its objects must go to a rescue file.
const lostcase lostcases[] = {
    {"the display lost saves as a close request does", oneuser, fixture, 0,
     [](const std::string &) -> std::string {
         return "spritedit: display lost (connection to :scripted broken); objects saved in "
                "OBJECTS.DAT\n";
     }},
    {"the display lost with a save that fails leaves a rescue and status 1", nobodyedits,
     readonlyfornobody, 1,
     [](const std::string &rescue) {
         return "spritedit: display lost (connection to :scripted broken); cannot save "
                "OBJECTS.DAT: Permission denied" +
                std::string(rescuemarker) + rescue + "\n";
     }},
};

TEST(CrashSafetyTest, ALostDisplaySavesOrRescues) {
    for (const lostcase &c : lostcases) {
        SCOPED_TRACE(c.name);
        if (!safetyplaces::canrun(c.who, c.name))
            continue;
        safetyplaces places;
        ASSERT_TRUE(c.prepare());
        childrun run = places.edit({0, 0x4D, ' ', scriptedlost}, nullptr, c.who);
        EXPECT_EQ(run.status, c.status);
        std::string rescue = rescuenamed(run.stderrtext);
        EXPECT_EQ(run.stderrtext, c.expected(rescue));
        bytes edited = fixtureedited(), old = fixturefile();
        if (c.status == 0) {
            checkobjects(&edited, nullptr);
        } else {
            checkrescue(rescue, where.tmpdir, edited);
            checkobjects(&old, &edited);
            // The failed save also leaves the read-only mode of OBJECTS.DAT as it was set up.
            EXPECT_EQ(fs::status(objects).permissions(), fs::perms(0444));
        }
        places.checkleftclean();
    }
}

} // namespace
