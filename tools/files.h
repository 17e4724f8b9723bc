// The files spritetool reads and writes: object files opened as the editor
// opens them, PNG input from any file or pipe, and outputs replaced whole.
#pragma once

#include <string>

#include "tools/image.h"

// Reads an object file: a regular file only, never waited on. Keeps its first
// bytes, as many as the format has, and gives the whole file's size.
bool readobjectfile(const std::string &path, bytes *data, long long *size, std::string *why);

// Reads a file, pipe or device to its end; one longer than limit bytes is
// refused, so a pipe that never ends cannot fill memory.
bool readinputfile(const std::string &path, size_t limit, bytes *data, std::string *why);

// Replaces path with data whole, or leaves it as it was.
bool writeoutputfile(const std::string &path, const bytes &data, std::string *why);

// Whether anything exists at path (a dangling symbolic link included).
bool outputexists(const std::string &path);

// Whether two paths name one file.
bool samefile(const std::string &first, const std::string &second);
