// The built editor where no window can be opened: the graphics message on
// standard output, the reason on standard error, status 255, and the
// object file untouched.
#include <gtest/gtest.h>

#include "testfiles.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct displaycase {
    const char *name;
    const char *videodriver; // nullptr: unset
};

TEST(NoDisplayTest, EditorExplainsAndEndsWith255LeavingTheFileAlone) {
    const displaycase cases[] = {
        {"no display variable at all", nullptr},
        {"SDL's invisible offscreen driver", "offscreen"},
        {"SDL's dummy driver", "dummy"},
    };
    for (const displaycase &c : cases) {
        SCOPED_TRACE(c.name);
        char templ[] = "/tmp/spritedit-nodisplay-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        std::string dir = templ;
        std::string objects(2144, '\x5A');
        std::ofstream(dir + "/OBJECTS.DAT", std::ios::binary) << objects;
        pid_t child = fork();
        if (child == 0) {
            int out = open((dir + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open((dir + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (c.videodriver)
                setenv("SDL_VIDEODRIVER", c.videodriver, 1);
            else
                unsetenv("SDL_VIDEODRIVER");
            if (chdir(dir.c_str()) == 0)
                execl(SPRITEDIT_PATH, "spritedit", (char *)nullptr);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 255);
        EXPECT_EQ(readtext(dir + ".out"),
                  "BGI Error: Graphics not initialized (use 'initgraph')\n");
        EXPECT_EQ(readtext(dir + ".err"), "spritedit: cannot open a window: no display\n");
        EXPECT_EQ(readtext(dir + "/OBJECTS.DAT"), objects);
        EXPECT_EQ(directoryentries(dir), std::vector<std::string>{"OBJECTS.DAT"});
        ASSERT_EQ(system(("rm -rf " + dir + " " + dir + ".out " + dir + ".err").c_str()), 0);
    }
}
