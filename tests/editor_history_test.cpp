// The editor's history: which moments of a session add a state, the title
// following the object and colour, and the accident a stray fill is, undone
// after the session with two spritetool commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor/editor.h"
#include "objectfixtures.h"
#include "objfile/history.h"
#include "platform/imageblock.h"
#include "scripted.h"
#include "spritetoolrun.h"

namespace {

namespace fs = std::filesystem;

// Extended keys are two codes, a zero then the key's code: Right, Down, Page Down (next object),
// Page Up (previous object) and Delete.
constexpr int fillkey = 'S';
const std::vector<int> right = {0, 0x4D}, down = {0, 0x50}, nextobject = {0, 0x51},
                       previousobject = {0, 0x49}, deletekey = {0, 0x53};

// Joins the parts into one key script in order, so a session reads as a list of presses.
std::vector<int> keys(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int> &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Takes the file by value and returns the changed copy, so states can be built up from one another
// without changing the constants.
bytes painted(bytes file, int objnum, int x, int y, byte colour) {
    setblockpixel(file.data() + objnum * blockbytes, objectside, x, y, colour);
    return file;
}

// Sets every pixel of one object to one colour, the state a fill of that object leaves.
bytes filled(bytes file, int objnum, byte colour) {
    for (int y = 0; y < objectside; y++)
        for (int x = 0; x < objectside; x++)
            file = painted(file, objnum, x, y, colour);
    return file;
}

// The objects of each state of OBJECTS.DAT's history here, oldest first.
std::vector<bytes> recorded() {
    // found is read but not checked; a failure to read prints why beside the failed expectation.
    std::vector<historystate> states;
    bool found = false;
    char why[PATH_MAX + 256];
    EXPECT_TRUE(readhistory(objects, &states, &found, why, sizeof why)) << why;
    std::vector<bytes> all;
    for (const historystate &state : states)
        all.emplace_back(state.objects, state.objects + filebytes);
    return all;
}

// paintedone is the fixture with one edit, the state the paintright keys give.
const bytes loaded = fixturefile();
const bytes paintedone = withedit(loaded); // colour 1 at (1,0) of object 0

struct sessioncase {
    const char *name;
    const bytes *before; // nullptr: no file
    std::vector<int> keys;
    std::vector<bytes> states;
};

// Last case traced: paint then idle records paintedone; 7 and S fill object 0 with colour 7, the
// state before the fill being already recorded; the idle copy after it adds that fill; Down and 2
// then space paint (1,1) in colour 2, the cursor still in column 1, and the save adds that.
const sessioncase sessioncases[] = {
    {"the state loaded is recorded, and a save of it adds nothing", &loaded, {}, {loaded}},
    {"a first run records the blank objects", nullptr, {}, {blankfile()}},
    {"moves, colours and objects add nothing",
     &loaded,
     keys({right, down, {'5'}, nextobject, previousobject}),
     {loaded}},
    {"a fill records the state it destroys, the save the state after",
     &loaded,
     keys({paintright, {fillkey}}),
     {loaded, paintedone, filled(paintedone, 0, 1)}},
    {"Delete fills as S does",
     &loaded,
     keys({paintright, deletekey}),
     {loaded, paintedone, filled(paintedone, 0, 1)}},
    {"a fill of a state already recorded adds only the save",
     &loaded,
     keys({nextobject, {'a', fillkey}}),
     {loaded, filled(loaded, 1, 10)}},
    {"the recovery copy written when idle is recorded",
     &loaded,
     keys({paintright, {scriptedidle}}),
     {loaded, paintedone}},
    {"each idle copy and each fill in turn",
     &loaded,
     keys({paintright, {scriptedidle}, {'7', fillkey, scriptedidle}, down, {'2', ' '}}),
     {loaded, paintedone, filled(paintedone, 0, 7), painted(filled(paintedone, 0, 7), 0, 1, 1, 2)}},
};

// Parameterized over sessioncases, one test per case.
class HistorySession : public ::testing::TestWithParam<sessioncase> {};

// Each case runs in its own directory and must end with status 0 and nothing on standard error;
// the states recorded are then compared in order, oldest first.
TEST_P(HistorySession, RecordsTheMomentsThatMayBeWanted) {
    const sessioncase &c = GetParam();
    tempdir work("session");
    work.enter();
    if (c.before != nullptr)
        writebytes(objects, *c.before);
    scriptkeys(c.keys);
    testing::internal::CaptureStderr();
    EXPECT_EQ(spritedit(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::vector<bytes> states = recorded();
    ASSERT_EQ(states.size(), c.states.size());
    for (size_t i = 0; i < states.size(); i++)
        EXPECT_EQ(firstbytedifference(states[i], c.states[i]), "") << "state " << i;
}

// Test names may hold only letters, digits and underscores, so every other character of a case
// name becomes '_': "Delete fills as S does" becomes Delete_fills_as_S_does.
INSTANTIATE_TEST_SUITE_P(Editor, HistorySession, ::testing::ValuesIn(sessioncases),
                         [](const ::testing::TestParamInfo<sessioncase> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != '\0'; c++)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The history's path is a symbolic link, so each write to the history is refused; the message must
// appear once although the fill and the idle copy both try, and the edit must still be saved.
TEST(HistorySession, AHistoryThatCannotBeWrittenIsToldOnceAndTheEditGoesOn) {
    tempdir work("session");
    work.enter();
    writebytes(objects, loaded);
    ASSERT_EQ(symlink("elsewhere", ".OBJECTS.DAT.history"), 0);
    scriptkeys(keys({paintright, {fillkey, scriptedidle}}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(spritedit(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "spritedit: cannot keep the history: .OBJECTS.DAT.history: a symbolic link; not a "
              "history\n");
    EXPECT_EQ(firstbytedifference(readbytes(objects), filled(paintedone, 0, 1)), "");
    // The link's target is never created, so nothing is written through it.
    EXPECT_FALSE(fs::exists(work / "elsewhere"));
}

struct titlecase {
    const char *name;
    std::vector<int> keys;
    const char *ending;
};

const titlecase titlecases[] = {
    {"the start is object 0 in colour 1", {}, " \u2014 object 0, colour 1 (blue)"},
    {"each object key moves the title on", keys({nextobject, nextobject, nextobject}),
     " \u2014 object 3, colour 1 (blue)"},
    {"a colour key names the colour", {'a'}, " \u2014 object 0, colour 10 (light green)"},
    {"a capital colour key too", {'F'}, " \u2014 object 0, colour 15 (white)"},
    {"both, and back", keys({nextobject, {'4'}, previousobject, {'0'}}),
     " \u2014 object 0, colour 0 (black)"},
    {"painting and moving leave it", keys({{'c'}, nextobject, paintright, down}),
     " \u2014 object 1, colour 12 (light red)"},
};

// Only the end of the title is compared; what comes before it, the program's name and the file's
// path, is checked elsewhere.
TEST(HistorySession, TheTitleFollowsTheObjectAndColour) {
    for (const titlecase &c : titlecases) {
        SCOPED_TRACE(c.name);
        tempdir work("title");
        work.enter();
        scriptkeys(c.keys);
        EXPECT_EQ(spritedit(), 0);
        std::string title = lasttitle(), ending = c.ending;
        // Guards the substr below, which would throw if the title were shorter than the ending.
        ASSERT_GE(title.size(), ending.size()) << title;
        EXPECT_EQ(title.substr(title.size() - ending.size()), ending);
    }
}

// A line of spritetool history without its date and time.
std::string withouttime(const std::string &line) {
    // Keeps the first 3 characters and drops characters 3 to 23; a line shorter than 24 keeps only
    // its first 3.
    return line.substr(0, 3) + line.substr(std::min(line.size(), size_t(24)));
}

// Walking objects 0 and 1, a stray S fills object 0; object 1 is drawn on
// after it. Two commands bring object 0 back, and object 1 keeps every edit.
class Accident : public SpritetoolTest {};

// The editor runs in the fixture's work directory and the process goes back to the previous
// directory afterwards, so spritetool runs from there. The script paints (1,0) of object 0, moves
// to object 1 and paints (1,0) with an idle copy, goes back and fills object 0, then paints (1,1)
// of object 1.
TEST_F(Accident, AStrayFillIsUndoneWithTwoCommands) {
    put(objects, loaded);
    std::string previous = fs::current_path();
    ASSERT_EQ(chdir(work.c_str()), 0);
    scriptkeys(keys({paintright,
                     nextobject,
                     {' ', scriptedidle},
                     previousobject,
                     {fillkey},
                     nextobject,
                     down,
                     {' '}}));
    EXPECT_EQ(spritedit(), 0);
    ASSERT_EQ(chdir(previous.c_str()), 0);
    bytes walked = painted(painted(paintedone, 1, 1, 0, 1), 1, 1, 1, 1);
    bytes saved = filled(walked, 0, 1);
    ASSERT_EQ(firstbytedifference(get(objects), saved), "");

    // Three states are listed: the file as loaded, the idle copy and the save.
    runresult listed = run({"history"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
    std::vector<std::string> lines;
    for (size_t at = 0; at < listed.out.size();) {
        size_t end = listed.out.find('\n', at);
        lines.push_back(withouttime(listed.out.substr(at, end - at)));
        at = end + 1;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"0  same as the file", "1  objects 0, 1 differ",
                                               "2  objects 0, 1 differ"}));

    // Restoring object 0 from state 1 brings back its single painted pixel, while object 1 keeps
    // both of its edits from the saved file, which together make walked.
    runresult restored = run({"restore", "1", "--objects", "0"});
    EXPECT_EQ(restored.status, 0);
    EXPECT_EQ(restored.err, "");
    EXPECT_EQ(firstbytedifference(get(objects), walked), "");
}

} // namespace
