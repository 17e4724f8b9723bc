// The window title: the home directory shortened to ~ only where it is a
// whole leading part of the path, the recovered mark, bytes that are not
// UTF-8 kept out of the title, and the current object and colour by name.
#include "platform/windowtitle.h"

#include <gtest/gtest.h>

namespace {

// The directory and home passed to composetitle; a null home plays an unset one. expected runs up
// to the recovered mark, and the test adds the object-and-colour tail itself.
struct titlecase {
    const char *name;
    const char *directory;
    const char *home;
    bool recovered;
    const char *expected;
};

// Home shortens the path only at a component boundary, so home /home/al leaves /home/alice alone.
// A home of / or // shortens nothing. Bytes that are not UTF-8 become one U+FFFD each: the
// overlong C0 AF gives two, and the encoded surrogate gives three. A newline is replaced the same
// way, while a valid four-byte sequence passes unchanged.
const titlecase titlecases[] = {
    {"outside home the path is whole", "/srv/sprites", "/home/al", false,
     "spritedit \u2014 /srv/sprites/OBJECTS.DAT"},
    {"inside home it starts with ~", "/home/al/game/art", "/home/al", false,
     "spritedit \u2014 ~/game/art/OBJECTS.DAT"},
    {"home itself is ~", "/home/al", "/home/al", false, "spritedit \u2014 ~/OBJECTS.DAT"},
    {"a sibling sharing home's prefix is not shortened", "/home/alice/art", "/home/al", false,
     "spritedit \u2014 /home/alice/art/OBJECTS.DAT"},
    {"home with a trailing slash still shortens", "/home/al/art", "/home/al/", false,
     "spritedit \u2014 ~/art/OBJECTS.DAT"},
    {"home / would make every path ~, so it is ignored", "/etc/art", "/", false,
     "spritedit \u2014 /etc/art/OBJECTS.DAT"},
    {"home // is the root too", "/etc", "//", false, "spritedit \u2014 /etc/OBJECTS.DAT"},
    {"unset home shortens nothing", "/home/al", nullptr, false,
     "spritedit \u2014 /home/al/OBJECTS.DAT"},
    {"empty home shortens nothing", "/home/al", "", false, "spritedit \u2014 /home/al/OBJECTS.DAT"},
    {"the root directory gives one slash", "/", "/home/al", false, "spritedit \u2014 /OBJECTS.DAT"},
    {"an unknown directory leaves the file name alone", "", "/home/al", false,
     "spritedit \u2014 OBJECTS.DAT"},
    {"recovered is marked after the path", "/home/al/art", "/home/al", true,
     "spritedit \u2014 ~/art/OBJECTS.DAT (recovered)"},
    {"UTF-8 names are kept", "/home/al/\u0441\u043f\u0440\u0430\u0439\u0442\u044b", "/home/al",
     false, "spritedit \u2014 ~/\u0441\u043f\u0440\u0430\u0439\u0442\u044b/OBJECTS.DAT"},
    {"a Latin-1 byte becomes U+FFFD", "/tmp/caf\xe9", "/home/al", false,
     "spritedit \u2014 /tmp/caf\uFFFD/OBJECTS.DAT"},
    {"a truncated sequence at the end becomes U+FFFD", "/tmp/\xd1", "/home/al", false,
     "spritedit \u2014 /tmp/\uFFFD/OBJECTS.DAT"},
    {"an overlong slash is not a slash", "/tmp/a\xc0\xaf", "/home/al", false,
     "spritedit \u2014 /tmp/a\uFFFD\uFFFD/OBJECTS.DAT"},
    {"an encoded surrogate is refused", "/tmp/\xed\xa0\x80", "/home/al", false,
     "spritedit \u2014 /tmp/\uFFFD\uFFFD\uFFFD/OBJECTS.DAT"},
    {"a newline cannot split the title", "/tmp/a\nb", "/home/al", false,
     "spritedit \u2014 /tmp/a\uFFFDb/OBJECTS.DAT"},
    {"a four-byte character is kept", "/tmp/\xf0\x9f\x8e\xa8", "/home/al", false,
     "spritedit \u2014 /tmp/\xf0\x9f\x8e\xa8/OBJECTS.DAT"},
};

TEST(WindowTitle, NamesTheFileWithHomeShortened) {
    for (const titlecase &c : titlecases) {
        SCOPED_TRACE(c.name);
        // Every row uses object 0 and colour 1, so each title ends in an em dash and "object 0,
        // colour 1 (blue)", whatever the path part.
        EXPECT_EQ(composetitle(c.directory, "OBJECTS.DAT", c.home, c.recovered, 0, 1),
                  std::string(c.expected) + " \u2014 object 0, colour 1 (blue)");
    }
}

// An object number and a colour index, and the tail composetitle should write for them.
struct statecase {
    const char *name;
    int objnum;
    unsigned colour;
    const char *expected;
};

// Every colour once, each with another object, so that a name read from the
// wrong index, or the object put for the colour, shows.
const statecase statecases[] = {
    {"colour 0 is black", 15, 0, "object 15, colour 0 (black)"},
    {"colour 1 is blue", 14, 1, "object 14, colour 1 (blue)"},
    {"colour 2 is green", 13, 2, "object 13, colour 2 (green)"},
    {"colour 3 is cyan", 12, 3, "object 12, colour 3 (cyan)"},
    {"colour 4 is red", 11, 4, "object 11, colour 4 (red)"},
    {"colour 5 is magenta", 10, 5, "object 10, colour 5 (magenta)"},
    {"colour 6 is brown", 9, 6, "object 9, colour 6 (brown)"},
    {"colour 7 is light grey", 8, 7, "object 8, colour 7 (light grey)"},
    {"colour 8 is dark grey", 7, 8, "object 7, colour 8 (dark grey)"},
    {"colour 9 is light blue", 6, 9, "object 6, colour 9 (light blue)"},
    {"colour 10 is light green", 3, 10, "object 3, colour 10 (light green)"},
    {"colour 11 is light cyan", 4, 11, "object 4, colour 11 (light cyan)"},
    {"colour 12 is light red", 5, 12, "object 5, colour 12 (light red)"},
    {"colour 13 is light magenta", 2, 13, "object 2, colour 13 (light magenta)"},
    {"colour 14 is yellow", 1, 14, "object 1, colour 14 (yellow)"},
    {"colour 15 is white", 0, 15, "object 0, colour 15 (white)"},
};

// The directory and home are fixed, so the path part is always ~/game/OBJECTS.DAT and only the
// tail varies.
TEST(WindowTitle, NamesTheObjectAndEveryColour) {
    for (const statecase &c : statecases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            composetitle("/home/al/game", "OBJECTS.DAT", "/home/al", false, c.objnum, c.colour),
            std::string("spritedit \u2014 ~/game/OBJECTS.DAT \u2014 ") + c.expected);
    }
}

TEST(WindowTitle, KeepsTheRecoveredMarkAfterTheFileName) {
    // The recovered mark goes between the file name and the em dash before the object, not at the
    // end of the title.
    EXPECT_EQ(composetitle("/home/al/game", "OBJECTS.DAT", "/home/al", true, 3, 10),
              "spritedit \u2014 ~/game/OBJECTS.DAT (recovered) \u2014 object 3, colour 10 "
              "(light green)");
}

} // namespace
