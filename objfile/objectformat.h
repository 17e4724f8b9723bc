// The object file's format: sixteen 16 x 16 image blocks of 134 bytes, and
// nothing else. The checks here are the editor's and spritetool's alike.
#pragma once

#include <cstddef>

#include "platform/graphics.h"
#include "screen/screen.h"

constexpr const char *objectfilename = "OBJECTS.DAT";
constexpr size_t objectblocksize = 134;
constexpr long long objectfilesize = objectcount * objectblocksize;
// The largest width or height word a block of the file may hold.
constexpr unsigned objectmaxword = objectside - 1;

// Opens an object file for reading. A FIFO cannot block the open, and
// anything but a regular file is refused. Returns the descriptor and the
// file's size, or -1 with why; errno then tells a missing file apart.
int openobjectfile(const char *path, long long *size, char *why, size_t whysize);

// Whether a file of this many bytes can hold the objects; if not, why
// ("1340 bytes, expected 2144 (16 blocks of 134)").
bool checkobjectfilesize(long long size, char *why, size_t whysize);

// Whether block objnum's header words are within the format; if not, why
// ("block 5 has width word 40, at most 15").
bool checkobjectheader(const byte *block, int objnum, char *why, size_t whysize);

// Whether size bytes of data hold the objects: the size and every block's
// header, as checkobjectfilesize and checkobjectheader; if not, the first
// reason. The one loop over these checks, for every reader of the format.
bool checkobjectdata(const byte *data, long long size, char *why, size_t whysize);

// A recovery copy is the sixteen blocks, then one line that starts with
// recoverymark and says what the object file held when the copy was made.
constexpr const char *recoverymark = "spritedit recovery of ";
constexpr size_t recoverylinesize = 256;

// The object file a path names (into file, PATH_MAX): a directory's
// OBJECTS.DAT, else the path itself. False when it is empty or too long.
bool objectfilepath(const char *path, char *file);

// An editor keeps its recovery copy beside the file the object file's links
// lead to, named .NAME.recovery.
constexpr const char *recoverysuffix = ".recovery";

// The recovery copy an editor of the object file at path keeps (PATH_MAX).
// False when path cannot be resolved.
bool recoverycopypath(const char *path, char *recovery);

// Whether the length bytes after the blocks of a file are such a line, so
// that the file's first objectfilesize bytes are an object file.
bool isrecoveryline(const byte *text, size_t length);
