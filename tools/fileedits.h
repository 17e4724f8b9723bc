// An object edit made to a file: one save under the file's lock, recorded
// in the file's history (objfile/history.h) so that it can be undone.
#pragma once

#include <functional>
#include <string>

#include "tools/image.h"

// Changes the objects; false, with why, when the change cannot be made.
using objectedit = std::function<bool(bytes *objects, std::string *why)>;

// Takes path's lock, reads the file and checks it as the editor does,
// applies edit, and replaces the file whole, recording in its history what
// it held and what it holds now. Refused, with nothing changed, while
// another process holds the lock or when the file or the edit is refused.
bool editfile(const std::string &path, const objectedit &edit, std::string *why);
