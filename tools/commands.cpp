// spritetool's commands and their help texts, the one table the parser and
// --help read.
#include "tools/commands.h"

namespace {

// What every object edit's help ends with.
constexpr const char *editnote =
    "\n"
    "Objects are numbered 0 to 15. A smaller block keeps its size. FILE is replaced\n"
    "whole, never left half-written, and not while an editor holds it or its\n"
    "unsaved edits wait in a recovery copy beside it. FILE's history records it\n"
    "before and after: spritetool restore 1 undoes the edit.\n";

// Every command spritetool knows, in the order toolhelp lists them. Each entry gives the word,
// usage line and help, then the option bits it accepts and whether it reads a FILE. The optional
// tail gives how many numbers come before FILE, how many of them are object numbers, and their
// names for messages. For shift, 3 and 1 mean one object number and two offsets, the default name
// for the rest. For restore, 1 and 0 make its N a state number. Commands that take no numbers keep
// 0, "" and "offsets".
constexpr command commands[] = {
    {commandname::exportobjects, "export",
     "spritetool export [FILE] -o OUT [--format png|gif|c|bin] [--layout grid|strip] "
     "[--scale N] [--objects LIST] [--transparent] [--animate LIST [--fps N]] [--name NAME] "
     "[--mask] [--pixels planar|chunky4|chunky8] [--unsaved] [--force]",
     "Writes the sixteen objects of FILE (default OBJECTS.DAT) to OUT.\n"
     "\n"
     "  -o OUT            the file to write; - is standard output\n"
     "  --format png      a 16-colour indexed PNG sprite sheet (the format of OUT.png)\n"
     "  --format gif      the sheet as a GIF, or with --animate an animation (the\n"
     "                    format of OUT.gif)\n"
     "  --format c        a C header (the format of OUT.h and OUT.c):\n"
     "                    static const unsigned char objects[16][134], each block\n"
     "                    exactly as stored, with a picture of each object\n"
     "  --format bin      the objects' bytes one after the other, nothing else (the\n"
     "                    format of OUT.bin)\n"
     "  --layout grid     2 columns of 8 objects, 0 to 7 on the left, as the editor\n"
     "                    shows them: 32 x 128 pixels (the default)\n"
     "  --layout strip    objects 0 to 15 left to right: 256 x 16 pixels\n"
     "  --scale N         each pixel as an N x N square, N from 1 to 32\n"
     "  --objects LIST    only these objects, in this order, as 0-3,8 or 5,4: a sheet\n"
     "                    then holds them left to right\n"
     "  --transparent     colour 0 is transparent in a PNG or GIF\n"
     "  --animate LIST    a GIF that plays these objects in this order, looping\n"
     "  --fps N           frames a second, 1 to 50 (default 8)\n"
     "  --name NAME       a C header's array is NAME, its include guard\n"
     "                    SPRITETOOL_NAME_H (the default array is objects)\n"
     "  --mask            a C header also holds NAME_mask, an AND mask per object:\n"
     "                    colour 15 where the object is colour 0, 0 elsewhere\n"
     "  --pixels planar   C and bin: each object as the image block stored, 134\n"
     "                    bytes (the default)\n"
     "  --pixels chunky4  two pixels a byte, the left in the high nibble, 128 bytes\n"
     "  --pixels chunky8  one pixel a byte, 256 bytes\n"
     "  --unsaved         export the edits an editor has not saved yet, from its\n"
     "                    recovery copy .NAME.recovery beside FILE\n"
     "  --force           replace OUT if it exists\n"
     "\n"
     "Without --format, OUT must end in .png, .gif, .h, .c or .bin. A file is\n"
     "replaced whole, never left half-written; a device or a FIFO is written to as\n"
     "it is. While an editor holds unsaved edits, export says so on standard error.\n",
     takesoutput | takesformat | takeslayout | takesscale | takesobjects | takestransparent |
         takesanimate | takesfps | takesname | takesmask | takespixels | takesunsaved | takesforce,
     fileargument::optional},
    {commandname::importobjects, "import",
     "spritetool import IN.png -o FILE [--layout grid|strip] [--sample all|centre] [--nearest] "
     "[--force]",
     "Reads a PNG sprite sheet and writes its sixteen objects to FILE as 16 x 16 blocks.\n"
     "\n"
     "  -o FILE           the object file to write, usually OBJECTS.DAT; a\n"
     "                    directory means the OBJECTS.DAT in it; - is standard output\n"
     "  --layout grid     the sheet is 2 columns of 8 objects (the default)\n"
     "  --layout strip    the sheet is objects 0 to 15 left to right\n"
     "  --sample all      every pixel of an enlarged sheet's cell must be one colour;\n"
     "                    a cell of two colours is an error (the default)\n"
     "  --sample centre   read each cell at its centre pixel only, passing over the\n"
     "                    blurred edges a smoothing resize leaves\n"
     "  --nearest         take colours that are not one of the 16 as the nearest one\n"
     "  --force           replace FILE if it exists\n"
     "\n"
     "The sheet may be enlarged by a whole number, the same both ways. A fully\n"
     "transparent pixel is colour 0. Reading stops at the image's last row:\n"
     "anything after it is ignored.\n",
     takesoutput | takeslayout | takessample | takesnearest | takesforce, fileargument::required},
    {commandname::palette, "palette", "spritetool palette -o FILE [--force]",
     "Writes the sixteen colours as the editor shows them to FILE, a palette for\n"
     "paint programs, in the format its name ends in:\n"
     "\n"
     "  .gpl              GIMP palette\n"
     "  .pal              JASC-PAL (Paint Shop Pro, Aseprite, GrafX2)\n"
     "  .hex              one RRGGBB a line (Lospec)\n"
     "  .act              Adobe colour table, 768 bytes\n"
     "\n"
     "  -o FILE           the file to write\n"
     "  --force           replace FILE if it exists\n",
     takesoutput | takesforce, fileargument::none},
    {commandname::show, "show", "spritetool show [FILE] [--tile N | --animate LIST [--fps N]]",
     "Shows the sixteen objects of FILE (default OBJECTS.DAT) in the terminal, in\n"
     "colour, or as hex digits when standard output is not a terminal or NO_COLOR is set.\n"
     "\n"
     "  --tile N          object N repeated 3 x 3, to see a tile's seams\n"
     "  --animate LIST    plays these objects in this order, as 0-3 or 0,1,2,1,\n"
     "                    over and over until interrupted (a terminal only)\n"
     "  --fps N           frames a second, 1 to 50 (default 8)\n",
     takestile | takesanimate | takesfps, fileargument::optional},
    {commandname::check, "check", "spritetool check [FILE]",
     "Checks FILE (default OBJECTS.DAT) as the editor does when it loads it, and\n"
     "prints one line per problem, or \"ok\".\n",
     0, fileargument::optional},
    {commandname::copy, "copy", "spritetool copy SRC DST [FILE]",
     "Copies object SRC over object DST in FILE (default OBJECTS.DAT).\n", 0,
     fileargument::optional, 2, 2, "SRC and DST"},
    {commandname::swap, "swap", "spritetool swap A B [FILE]",
     "Swaps objects A and B in FILE (default OBJECTS.DAT).\n", 0, fileargument::optional, 2, 2,
     "A and B"},
    {commandname::flip, "flip", "spritetool flip N --horizontal|--vertical [FILE]",
     "Mirrors object N of FILE (default OBJECTS.DAT) left to right (--horizontal) or\n"
     "top to bottom (--vertical).\n",
     takeshorizontal | takesvertical, fileargument::optional, 1, 1, "N"},
    {commandname::rotate, "rotate", "spritetool rotate N [FILE]",
     "Turns object N of FILE (default OBJECTS.DAT) 90 degrees clockwise. A block\n"
     "that is not square cannot turn in place and is refused.\n",
     0, fileargument::optional, 1, 1, "N"},
    {commandname::shift, "shift", "spritetool shift N DX DY [FILE]",
     "Moves the pixels of object N of FILE (default OBJECTS.DAT) DX right and DY\n"
     "down (negative: left and up); what leaves one edge comes back at the other.\n",
     0, fileargument::optional, 3, 1, "N, DX and DY"},
    {commandname::clear, "clear", "spritetool clear N [--colour C] [FILE]",
     "Sets every pixel of object N of FILE (default OBJECTS.DAT) to colour C, 0 to\n"
     "15 (default 0).\n",
     takescolour, fileargument::optional, 1, 1, "N"},
    {commandname::history, "history", "spritetool history [FILE] [--show N]",
     "Lists the states of FILE (default OBJECTS.DAT) that its history keeps, newest\n"
     "first: the state's number (0 is the newest), when it was recorded, and which\n"
     "objects differ from FILE as it is now.\n"
     "\n"
     "  --show N          draws state N as show draws FILE\n"
     "\n"
     "The editor records the state it loads, each copy of unsaved edits it keeps,\n"
     "the state just before each fill, and each save.\n",
     takesshow, fileargument::optional},
    {commandname::restore, "restore", "spritetool restore N [FILE] [--objects LIST]",
     "Writes state N of FILE's history (see spritetool history) back into FILE\n"
     "(default OBJECTS.DAT), as a save: whole, or not at all.\n"
     "\n"
     "  --objects LIST    only these objects, as 0,3-5; the others stay as FILE has\n"
     "                    them now\n"
     "\n"
     "What FILE held goes into the history first, so a restore can be undone by\n"
     "another. Refused while an editor has FILE open or its unsaved edits wait in\n"
     "a recovery copy.\n",
     takesobjects, fileargument::optional, 1, 0,
     "N, the number of a state (spritetool history lists them)", "state numbers"},
};

} // namespace

// Printed for a command line that names no command; it points to --help, which toolhelp answers
// with every command's usage line.
const char *const toolusage = "spritetool COMMAND [ARGS] (see spritetool --help)";

// Matches word against each command's word exactly, case included, with no abbreviation: "export"
// is found, but "Export" and "exp" are not. The pointer is into the static table, so it stays
// valid for the whole run and needs no freeing.
const command *findcommand(const std::string &word) {
    // A linear scan of thirteen entries; the table is small enough to need no index.
    for (const command &each : commands) {
        // std::string's == compares the text against each.word, not the pointer. Each word in the
        // table is different, so at most one entry can match.
        if (word == each.word)
            return &each;
    }
    // No command has that word, so the caller must check for nullptr before using the result.
    return nullptr;
}

// Builds "usage: ", the usage line, a blank line and the help. The first operand is a std::string
// so that + joins text instead of adding pointers. Only commands with at least one object number
// get editnote, whose leading newline leaves a blank line after the help. So copy, swap, flip,
// rotate, shift and clear end with it; restore (objectnumbers 0) and export (no numbers) do not.
std::string commandhelp(const command &which) {
    return std::string("usage: ") + which.usage + "\n\n" + which.help +
           (which.objectnumbers > 0 ? editnote : "");
}

// Starts with a fixed account of the tool and of how FILE is read, then lists the commands, then
// points to each command's own --help and to --version.
std::string toolhelp() {
    std::string text = "usage: spritetool COMMAND [ARGS]\n"
                       "\n"
                       "Works on the sprite editor's OBJECTS.DAT: sixteen 16 x 16 objects.\n"
                       "FILE is read as the editor reads its path: a directory means the\n"
                       "OBJECTS.DAT in it, any other path the file itself.\n"
                       "\n";
    // One line per table entry, indented two spaces, in table order: export first, restore last. A
    // command added to the table shows up here without any change to this function.
    for (const command &each : commands)
        text += std::string("  ") + each.usage + "\n";
    // The closing text begins with a newline, which leaves a blank line after the last usage line.
    return text +
           "\nspritetool COMMAND --help tells more. spritetool --version prints the version.\n";
}
