// The window title, built from the working directory the way a shell prompt
// shortens it. The screen shows neither the current object nor the current
// colour, so the title says both.
#include "platform/windowtitle.h"

#include <cassert>
#include <cstring>

#include "platform/graphics.h"

namespace {

constexpr const char *titleprefix = "spritedit \u2014 ";
constexpr const char *stateseparator = " \u2014 ";
constexpr const char *recoveredsuffix = " (recovered)";
constexpr const char *replacement = "\uFFFD";

// The default palette's colours by name, in index order.
constexpr const char *colournames[colourcount] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

// home without its trailing slashes; empty when it cannot shorten anything
// (unset, empty or the root, which would turn every path into ~).
std::string usablehome(const char *home) {
    if (!home)
        return "";
    std::string trimmed = home;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed;
}

// directory with ~ for home, only where home is a whole leading component:
// /home/al shortens /home/al/x but not /home/alice.
std::string shortened(const std::string &directory, const std::string &home) {
    if (home.empty() || directory.compare(0, home.size(), home) != 0)
        return directory;
    if (directory.size() > home.size() && directory[home.size()] != '/')
        return directory;
    return "~" + directory.substr(home.size());
}

// Bytes of the UTF-8 sequence starting at text[0], 0 when it is not a
// valid, shortest-form encoding of a character.
size_t sequencelength(const unsigned char *text, size_t left) {
    unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > left || lead > 0xF4 || lead == 0xC0 || lead == 0xC1)
        return 0;
    for (size_t i = 1; i < length; i++)
        if ((text[i] & 0xC0) != 0x80)
            return 0;
    // Overlong three- and four-byte forms, surrogates and past U+10FFFF.
    unsigned char second = text[1];
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

// A directory name is any bytes; a title must be UTF-8 without control
// characters, so each offending byte shows as U+FFFD.
std::string printable(const std::string &text) {
    std::string result;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text.data());
    size_t at = 0;
    while (at < text.size()) {
        size_t length = sequencelength(bytes + at, text.size() - at);
        bool control = length == 1 && (bytes[at] < 0x20 || bytes[at] == 0x7F);
        if (length == 0 || control) {
            result += replacement;
            at++;
            continue;
        }
        result.append(text, at, length);
        at += length;
    }
    return result;
}

} // namespace

std::string composetitle(const char *directory, const char *filename, const char *home,
                         bool recovered, int objnum, unsigned colour) {
    assert(colour < unsigned(colourcount));
    std::string path = shortened(directory ? directory : "", usablehome(home));
    if (!path.empty() && path.back() != '/')
        path += '/';
    std::string title = titleprefix + printable(path + filename);
    if (recovered)
        title += recoveredsuffix;
    return title + stateseparator + "object " + std::to_string(objnum) + ", colour " +
           std::to_string(colour) + " (" + colournames[colour] + ")";
}
