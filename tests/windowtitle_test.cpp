// The window title: the home directory shortened to ~ only where it is a
// whole leading part of the path, the recovered mark, and bytes that are
// not UTF-8 kept out of the title.
#include "platform/windowtitle.h"

#include <gtest/gtest.h>

namespace {

struct titlecase {
    const char *name;
    const char *directory;
    const char *home;
    bool recovered;
    const char *expected;
};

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
        EXPECT_EQ(windowtitle(c.directory, "OBJECTS.DAT", c.home, c.recovered), c.expected);
    }
}

} // namespace
