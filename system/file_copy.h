// Copying and moving files by their Linux paths the way the Windows calls behave: a copy or
// move never replaces an existing target (a plain rename would, silently), a copy keeps the
// file's permissions, attributes and last-write time, and a file moved to another file system
// is copied and then deleted.
#pragma once

#include <sys/types.h>

// The read-only attribute is the owner's write permission.
inline bool IsReadOnlyMode(mode_t mode) {
    return (mode & 0200) == 0;
}

// Copies a regular file to a name that must not exist yet; on failure nothing is left at
// the target. False on failure.
bool CopyFileNoReplace(const char* from, const char* to);
// Renames a file or directory to a name that must not exist yet; a file on another file system
// is copied and then deleted (a directory there fails). False on failure.
bool MoveFileNoReplace(const char* from, const char* to);
