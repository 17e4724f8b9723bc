// Faults of the system calls a save makes, for tests: this file's
// definitions of fsync, fchown, fchmod, fsetxattr and renameat2 stand in for
// the C library's in any test binary that links it, and pass every call on
// to the kernel unless a fault is armed for it.
#pragma once

#include <string>

enum class faultcall { fsync, fchown, fchmod, fsetxattr, exchange, rename };

// The next calls of call on a file whose path contains match fail with
// error (0: pass them on again). exchange is renameat2 with RENAME_EXCHANGE,
// rename any other renameat2, matched on the first path.
void armfault(faultcall call, int error, const std::string &match = "");

// Runs action once, just before the next call of call on a path containing
// match reaches the kernel: another program's move at the worst moment.
void beforecall(faultcall call, void (*action)(), const std::string &match = "");

// How many calls of call reached this file since the last clearfaults, on
// paths containing match.
int callcount(faultcall call, const std::string &match = "");

// Disarms every fault and action and clears the calls seen.
void clearfaults();
