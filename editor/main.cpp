// The program: its options, then the editor.
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "platform/window.h"
#include "version.h"

// Exit status for a command line that cannot be run, an unknown option or a second path, apart
// from the 0 and 1 that spritedit returns.
constexpr int exitmisuse = 2;
constexpr const char *usagearguments = "[--dialogs] [PATH]";

// The usage line, on out.
static void printusage(FILE *out) {
    // Goes to stdout for --help and to stderr after a misuse.
    fprintf(out, "usage: %s %s\n", programname, usagearguments);
}

static void printhelp() {
    printusage(stdout);
    printf("\n"
           "Edits the sixteen 16x16 sprites of an object file: PATH itself, whatever\n"
           "its name; OBJECTS.DAT in PATH when it is a directory; ./OBJECTS.DAT\n"
           "without PATH. A missing file is a first run: every sprite starts blank.\n"
           "Escape saves them and quits.\n\n"
           "  --dialogs  also show a message that ends the editor in a message box\n"
           "             when standard error is not a terminal (the menu entry's way)\n"
           "  --help     print this help\n"
           "  --version  print the version\n"
           "  --         end of options: a path after it may start with a dash\n\n"
           "man %s tells the keys, the file format and the exit statuses.\n",
           programname);
}

int main(int argc, char **argv) {
    const char *path = nullptr;
    bool options = true; // until "--", after which a path may start with a dash
    // Arguments are handled in order, so "--help --bogus" prints the help and exits 0 before
    // --bogus is seen, and a --dialogs before them has already taken effect.
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        if (options && strcmp(argument, "--") == 0)
            options = false;
        else if (options && strcmp(argument, "--dialogs") == 0)
            allowdialogs(true);
        else if (options && strcmp(argument, "--help") == 0) {
            printhelp();
            return 0;
        } else if (options && strcmp(argument, "--version") == 0) {
            printf("%s %s\n", programname, spriteditversion);
            return 0;
        } else if (options && argument[0] == '-' && argument[1] != '\0') {
            fprintf(stderr, "%s: unknown argument '%s'\n", programname, argument);
            printusage(stderr);
            return exitmisuse;
        } else if (path != nullptr) {
            fprintf(stderr, "%s: one file at a time ('%s' and '%s')\n", programname, path,
                    argument);
            printusage(stderr);
            return exitmisuse;
        } else {
            path = argument;
        }
    }
    // Both calls pass idlesavesfile as false, so unsaved edits go to a recovery copy; without a
    // path the editor opens ./OBJECTS.DAT.
    return path != nullptr ? spritedit(path, false) : spritedit();
}
