// The files spritetool reads and writes: object files opened as the editor
// opens them, PNG input from any file or pipe, and outputs replaced whole.
#pragma once

#include <string>

#include "tools/image.h"

// The object file a FILE argument names, as the editor reads its path: a
// directory's OBJECTS.DAT, anything else (a missing file too) the file
// itself. Messages name the file by what this gives.
std::string objectfileat(const std::string &path);

// Reads an object file: a regular file only, never waited on. Keeps its first
// bytes, as many as the format has, and gives the whole file's size; an
// editor's recovery copy counts as the object file its blocks are.
bool readobjectfile(const std::string &path, bytes *data, long long *size, std::string *why);

// As readobjectfile, through heldfd, the caller's locked descriptor of the
// file (objfile/filelock.h): opening and closing another descriptor of it
// would drop the lock.
bool readheldobjectfile(int heldfd, bytes *data, long long *size, std::string *why);

// Reads a file, pipe or device to its end; one longer than limit bytes is
// refused, so a pipe that never ends cannot fill memory. A FIFO is not waited
// on: with no writer it reads as empty.
bool readinputfile(const std::string &path, size_t limit, bytes *data, std::string *why);

// The output name that means standard output.
constexpr const char *standardoutputname = "-";

// Whether an existing regular file may be replaced.
enum class existingfile { keep, replace };

// Writes data to path. Standard output ("-", or a path naming the file it
// already is), a character device and a FIFO are written to as they are, never
// replaced; a FIFO must have a reader already. A regular file, or a link to
// one, is replaced whole or left as it was; any links stay. A directory, a
// socket or a block device is refused.
bool writeoutputfile(const std::string &path, const bytes &data, existingfile existing,
                     std::string *why);

// As writeoutputfile, for the holder of path's lock: the save reads the
// file through heldfd, the locked descriptor of it, or -1 while there is none.
bool writeheldfile(const std::string &path, const bytes &data, existingfile existing, int heldfd,
                   std::string *why);

// As writeoutputfile, for an object file: refused while an editor holds its
// lock, whatever path either took to it (a link, another name of a hard
// link, a symlinked directory), so an import never changes a file being
// edited.
bool writeobjectsoutput(const std::string &path, const bytes &data, existingfile existing,
                        std::string *why);

// Whether two paths name one file.
bool samefile(const std::string &first, const std::string &second);
