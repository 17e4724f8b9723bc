// The built editor where no window can be opened: the graphics message on
// standard output, the reason on standard error, status 255, and the
// object file untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tempdir.h"
#include "testfiles.h"

// One way of having no display: the name for the trace, and the SDL_VIDEODRIVER value to set, or
// nullptr to remove it.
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
        // The editor runs in work; what it prints is kept beside it.
        tempdir scratch("nodisplay");
        std::string work = scratch / "work", out = scratch / "out", err = scratch / "err";
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        // 2144 bytes of one repeated byte: the editor must leave the file exactly as it was,
        // whatever its contents.
        std::string objects(2144, '\x5A');
        writebytes(work + "/OBJECTS.DAT", bytes(objects.begin(), objects.end()));
        // The child sends its output into the two files, drops both display variables, then runs
        // the editor from work.
        pid_t child = fork();
        if (child == 0) {
            int outfd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int errfd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(outfd, 1);
            dup2(errfd, 2);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (c.videodriver)
                setenv("SDL_VIDEODRIVER", c.videodriver, 1);
            else
                unsetenv("SDL_VIDEODRIVER");
            // A failed chdir or exec ends with 127, which the check for 255 then reports.
            if (chdir(work.c_str()) == 0)
                execl(SPRITEDIT_PATH, "spritedit", (char *)nullptr);
            // _exit rather than exit, so the forked copy of the test runs none of its exit
            // handlers and flushes none of its buffers.
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A signal death stops the test here, as its exit status would mean nothing.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 255);
        EXPECT_EQ(readtext(out), "BGI Error: Graphics not initialized (use 'initgraph')\n");
        EXPECT_EQ(readtext(err), "spritedit: cannot open a window: no display\n");
        EXPECT_EQ(readtext(work + "/OBJECTS.DAT"), objects);
        // No other entry may appear in work: the editor creates no file of its own there.
        EXPECT_EQ(directoryentries(work), std::vector<std::string>{"OBJECTS.DAT"});
    }
}
