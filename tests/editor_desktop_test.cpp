// What the editor tells the desktop: the window's title names the file it
// edits, and each message that ends it goes to the window's message box too
// (which shows it or not, as the window decides).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "editor/editor.h"
#include "scripted.h"
#include "tempdir.h"
#include "testfiles.h"

namespace {

// Sets HOME for one test and puts the old value back.
class scopedhome {
  public:
    explicit scopedhome(const std::string &home) {
        const char *old = getenv("HOME");
        hadhome_ = old != nullptr;
        if (hadhome_)
            old_ = old;
        setenv("HOME", home.c_str(), 1);
    }
    scopedhome(const scopedhome &) = delete;
    scopedhome &operator=(const scopedhome &) = delete;
    ~scopedhome() {
        if (hadhome_)
            setenv("HOME", old_.c_str(), 1);
        else
            unsetenv("HOME");
    }

  private:
    std::string old_;
    bool hadhome_ = false;
};

TEST(EditorDesktopTest, TitleNamesTheFileWithHomeAsTilde) {
    tempdir scratch("title");
    // getcwd gives the resolved path, so HOME must be resolved too.
    std::string home = std::filesystem::canonical(scratch.path()).string();
    scopedhome sethome(home);
    ASSERT_EQ(mkdir((home + "/my art").c_str(), 0755), 0);
    tempdir outside("title-outside");
    struct placecase {
        const char *name;
        std::string directory, title;
    };
    const placecase places[] = {
        {"inside home", home + "/my art",
         "spritedit \u2014 ~/my art/OBJECTS.DAT \u2014 object 0, colour 1 (blue)"},
        {"outside home", std::filesystem::canonical(outside.path()).string(),
         "spritedit \u2014 " + std::filesystem::canonical(outside.path()).string() +
             "/OBJECTS.DAT \u2014 object 0, colour 1 (blue)"},
    };
    for (const placecase &c : places) {
        SCOPED_TRACE(c.name);
        std::string previous = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(c.directory.c_str()), 0);
        scriptkeys({});
        EXPECT_EQ(spritedit(), 0);
        EXPECT_EQ(lasttitle(), c.title);
        EXPECT_EQ(messagesshown(), std::vector<std::string>{}) << "a good run shows no message";
        ASSERT_EQ(chdir(previous.c_str()), 0);
    }
}

struct endcase {
    const char *name;
    size_t filebytes; // of OBJECTS.DAT before the run; 0 for none
    std::vector<int> keys;
    int status;
    const char *message; // as the box gets it; standard error adds "spritedit: "
};

const endcase endcases[] = {
    {"a refused file", 5, {}, 1, "OBJECTS.DAT: 5 bytes, expected 2144 (16 blocks of 134)"},
    {"the display lost, the objects saved",
     0,
     {' ', scriptedlost},
     0,
     "display lost (connection to :scripted broken); objects saved in OBJECTS.DAT"},
};

TEST(EditorDesktopTest, EachEndingMessageGoesToTheMessageBoxAfterStandardError) {
    for (const endcase &c : endcases) {
        SCOPED_TRACE(c.name);
        tempdir work("ending");
        work.enter();
        if (c.filebytes > 0)
            writebytes("OBJECTS.DAT", bytes(c.filebytes, 0));
        scriptkeys(c.keys);
        testing::internal::CaptureStderr();
        EXPECT_EQ(spritedit(), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("spritedit: ") + c.message + "\n");
        // A refusal's box also names the file in full and says what to do.
        std::string box = c.message;
        if (c.status == 1)
            box += "\n\nThe file is " + std::filesystem::canonical(work.path()).string() +
                   "/OBJECTS.DAT. Move the file away or fix it, then start spritedit again.";
        EXPECT_EQ(messagesshown(), std::vector<std::string>{box});
    }
}

} // namespace
