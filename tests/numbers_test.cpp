// The command line's numbers, read directly: each case the text, and the
// numbers it gives or that it is refused.
#include "tools/numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A list no parse can give, since -99 is no object number; a row holding it expects the text to be
// refused.
const std::vector<int> refused = {-99};

struct listcase {
    const char *name;
    const char *text;
    std::vector<int> objnums; // refused: not a list
};

// Valid numbers here run from 0 to 15; ranges keep their direction and repeats stay, so the result
// is a sequence, not a set.
const listcase listcases[] = {
    {"a range and a single object, in order", "0-3,8", {0, 1, 2, 3, 8}},
    {"a range running down is kept in its order", "3-1", {3, 2, 1}},
    {"an object may come twice", "2,1,2", {2, 1, 2}},
    {"the whole range reaches fifteen", "14-15", {14, 15}},
    {"a range of one object", "5-5", {5}},
    {"empty text is no list", "", refused},
    {"a trailing comma is no object", "1,", refused},
    {"a leading comma is no object", ",1", refused},
    {"sixteen is past the last object", "16", refused},
    {"a range past the last object", "14-16", refused},
    {"a negative number is no object", "-1", refused},
    {"an open range", "1-", refused},
    {"two dashes", "1-2-3", refused},
    {"three digits", "007", refused},
    {"a space", " 1", refused},
    {"a plus sign", "+1", refused},
};

TEST(CommandLineNumbers, ObjectListsGiveTheirObjectsInOrder) {
    for (const listcase &c : listcases) {
        SCOPED_TRACE(c.name);
        std::vector<int> objnums;
        bool parsed = parseobjectlist(c.text, &objnums);
        // Parsing must succeed exactly when the row is not refused; what a refused parse leaves in
        // objnums is not checked.
        EXPECT_EQ(parsed, c.objnums != refused);
        if (parsed) {
            EXPECT_EQ(objnums, c.objnums);
        }
    }
}

struct integercase {
    const char *name;
    const char *text;
    bool parsed;
    int value;
};

// The limit is six characters with any sign counted: "-12345" passes, "1234567" is refused.
const integercase integercases[] = {
    {"a minus sign makes it negative", "-5", true, -5},
    {"six characters", "123456", true, 123456},
    {"six characters with the sign", "-12345", true, -12345},
    {"seven characters are refused", "1234567", false, 0},
    {"a sign alone", "-", false, 0},
    {"two signs", "--1", false, 0},
    {"empty text", "", false, 0},
    {"a letter after digits", "12a", false, 0},
};

TEST(CommandLineNumbers, WholeNumbersTakeTheWholeText) {
    for (const integercase &c : integercases) {
        SCOPED_TRACE(c.name);
        int value = 0;
        // value is compared only after a successful parse, so a failed one may leave it as it
        // likes.
        EXPECT_EQ(parseinteger(c.text, &value), c.parsed);
        if (c.parsed) {
            EXPECT_EQ(value, c.value);
        }
    }
}

} // namespace
