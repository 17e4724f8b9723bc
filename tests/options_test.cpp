// The editor's command line: --help and --version answer and end, misuse is
// refused with status 2 and a usage line, and --dialogs without a display
// ends as a plain start does, with nothing left waiting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tempdir.h"
#include "testfiles.h"
#include "version.h"

namespace {

// One command line to run: the arguments after the program name, the exit status it must end with,
// and the exact text expected on standard output and standard error.
struct optioncase {
    const char *name;
    std::vector<const char *> arguments;
    int status;
    std::string out, err;
};

// Every misuse ends with this line, and the output of --help must begin with it.
const std::string usage = "usage: spritedit [--dialogs] [PATH]\n";

TEST(OptionsTest, EachCommandLineGivesItsAnswerAndStatus) {
    // With no display, the two rows ending in status 255 get past argument checking and fail to
    // open a window; the graphics layer then prints its own error on standard output.
    const optioncase cases[] = {
        {"--version prints the version",
         {"--version"},
         0,
         std::string("spritedit ") + spriteditversion + "\n",
         ""},
        {"an unknown option is misuse",
         {"--dialog"},
         2,
         "",
         "spritedit: unknown argument '--dialog'\n" + usage},
        {"two paths are misuse: one file at a time",
         {"ONE.DAT", "OTHER.DAT"},
         2,
         "",
         "spritedit: one file at a time ('ONE.DAT' and 'OTHER.DAT')\n" + usage},
        {"after -- a path may start with a dash",
         {"--", "-odd.dat"},
         255,
         "BGI Error: Graphics not initialized (use 'initgraph')\n",
         "spritedit: cannot open a window: no display\n"},
        {"after -- an option is a path, and two paths are misuse",
         {"--", "--help", "x.dat"},
         2,
         "",
         "spritedit: one file at a time ('--help' and 'x.dat')\n" + usage},
        {"misuse before --help is still misuse",
         {"-x", "--help"},
         2,
         "",
         "spritedit: unknown argument '-x'\n" + usage},
        {"--dialogs without a display ends as a plain start",
         {"--dialogs"},
         255,
         "BGI Error: Graphics not initialized (use 'initgraph')\n",
         "spritedit: cannot open a window: no display\n"},
    };
    for (const optioncase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh scratch directory, so one row cannot see a file left by another.
        tempdir scratch("options");
        std::string work = scratch / "work", out = scratch / "out", err = scratch / "err";
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        // execv takes a mutable, null-terminated array whose first entry is the program name,
        // hence the const_casts and the closing nullptr.
        std::vector<char *> argv = {const_cast<char *>("spritedit")};
        for (const char *argument : c.arguments)
            argv.push_back(const_cast<char *>(argument));
        argv.push_back(nullptr);
        pid_t child = fork();
        if (child == 0) {
            // In the child, standard output and error go to files that the parent reads after the
            // wait, and the display variables are removed so that no window can open.
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            // If chdir or execv fails, the child ends with 127, which no row expects, instead of
            // running on as a copy of the test.
            if (chdir(work.c_str()) == 0)
                execv(SPRITEDIT_PATH, argv.data());
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(readtext(out), c.out);
        EXPECT_EQ(readtext(err), c.err);
        // The editor runs inside work, so this empty listing shows that no command line created an
        // object file.
        EXPECT_EQ(directoryentries(work), std::vector<std::string>{}) << "no OBJECTS.DAT made";
    }
}

TEST(OptionsTest, HelpNamesEveryOptionAndExitsZero) {
    tempdir scratch("help");
    std::string out = scratch / "out";
    // The shell sends both streams into out, and system returns a wait status, which is read with
    // the same macros.
    std::string command = std::string(SPRITEDIT_PATH) + " --help >" + out + " 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string text = readtext(out);
    // rfind from position 0 only tests whether the text starts with the usage line.
    EXPECT_EQ(text.rfind(usage, 0), 0u) << text;
    for (const char *option : {"--dialogs", "--help", "--version"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

} // namespace
