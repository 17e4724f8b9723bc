// Changes made to an object file as the editor saves: one save under the
// file's lock, recorded in the file's history (objfile/history.h) so that it
// can be undone. Object edits and restores from the history are both such
// changes.
#pragma once

#include <functional>
#include <string>

#include "tools/image.h"

// What an object file holds as a change finds it: as many of its first bytes
// as the format has, and its size; size -1 when there is no file.
struct foundfile {
    bytes objects;
    long long size = -1;
};

// Makes the file's new objects from what it holds; false, with why, when
// the change cannot be made.
using filechange = std::function<bool(const foundfile &now, bytes *objects, std::string *why)>;

// Takes path's lock and reads the file through it, so that the lock holds
// until the end; applies change; records in the history what the file held
// (when it was an object file), replaces it whole and records what it holds
// now. Refused, with nothing changed, while another process holds the lock
// or when change refuses.
bool changefile(const std::string &path, const filechange &change, std::string *why);

// Changes the objects; false, with why, when the change cannot be made.
using objectedit = std::function<bool(bytes *objects, std::string *why)>;

// changefile for an edit of the objects: a file the editor would refuse is
// refused with the editor's first reason.
bool editfile(const std::string &path, const objectedit &edit, std::string *why);
