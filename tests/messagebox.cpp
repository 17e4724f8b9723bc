// Shows SDL's message box with a title and a text, as a reference picture of
// what the editor's box must look like with that text.
// Usage: messagebox TITLE TEXT
#include <SDL.h>

#include <clocale>
#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: messagebox TITLE TEXT\n");
        return 2;
    }
    // The editor draws its box in a UTF-8 locale; so must the reference.
    setlocale(LC_CTYPE, "");
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, argv[1], argv[2], nullptr) != 0) {
        std::fprintf(stderr, "messagebox: %s\n", SDL_GetError());
        return 1;
    }
    return 0;
}
