// spritetool's history and restore: the states kept beside an object file
// (objfile/history.h), listed against the file as it is now, and written back
// into it whole or object by object.
#pragma once

#include <string>

#include "tools/image.h"

// Every object, for restoremask.
constexpr unsigned allobjectsmask = 0xFFFF;

// One line per state of path's history, newest first: its number (0 the
// newest), the local date and time, and which objects differ from path as
// it is now ("objects 0, 3-5 differ", "object 7 differs", "same as the file").
// No history is an error.
bool listhistory(const std::string &path, std::string *listing, std::string *why);

// The objects of state number of path's history (0 the newest).
bool historyobjects(const std::string &path, int number, bytes *objects, std::string *why);

// Writes the objects of restoremask (bit n for object n) from state number
// back into path, the others as path holds them now, as one atomic save
// under path's lock, recording in the history both what path held and what
// it holds now, so that a restore can itself be undone. *done says what was
// restored. Refused while another process holds the lock.
bool restorestate(const std::string &path, int number, unsigned restoremask, std::string *done,
                  std::string *why);

// "0, 3-5, 9" for the set bits of mask: runs of three or more as ranges.
std::string objectlist(unsigned mask);
