// The numbers a command line gives: object numbers, lists of them, and
// plain whole numbers. Each takes the whole text or nothing.
#pragma once

#include <string>
#include <vector>

// An object number, 0 to 15, in at most two digits.
bool parseobjnum(const std::string &text, int *objnum);

// "0-3,8" as 0, 1, 2, 3, 8; a range may run down ("3-0"), and an object may
// come more than once.
bool parseobjectlist(const std::string &text, std::vector<int> *objnums);

// A whole number of at most six characters, a minus sign allowed.
bool parseinteger(const std::string &text, int *value);
