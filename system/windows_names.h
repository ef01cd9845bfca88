// Windows file names on Linux. Programs were written on Windows: their names use "\" as the
// separator, any letter case, and the drive "C:". A name reaches the file system through
// LinuxPathOf: "\" becomes "/", "C:" and "C:\" are the root (other names under the drive
// lose its prefix), and each component that does not exist as written is looked up in its
// directory without regard to letter case (the first match in directory order wins). Other
// drive letters and network names name nothing here.
#pragma once

#include <cstdint>

#include "values/text/text.h"

// The Linux path (UTF-8) of a name in the code page, read as a C string (up to its first zero
// byte). False when the name can name nothing here (another drive, a network name); an empty
// name gives true and an empty path, which every system call refuses.
bool LinuxPathOf(const Text& windows_name, Text* path);
// The same with the last component taken as written, not looked up in another letter case:
// the new spelling of a rename that changes only the letter case.
bool LinuxPathAsWritten(const Text& windows_name, Text* path);

// True for the two separators Windows accepts.
inline bool IsNameSeparator(char c) {
    return c == '\\' || c == '/';
}

// A name that is a drive: two bytes with ":" second ("C:"), or three ending in ":\" ("C:\").
// Sets *letter to the drive letter in upper case.
bool IsDriveName(const char* bytes, int32_t n, char* letter);
// The one drive that exists here: "C:" stands for the root of the file system.
inline constexpr char kRootDrive = 'C';

// Windows wildcard matching of one name (code page bytes), without regard to letter case:
// "*" any run of bytes, "?" one byte; with the system's rules for dots: "?" also matches
// nothing before a dot or at the end, "*" before a dot stops at the name's last dot, and a
// dot before "*", "?" or at the end also matches the end of the name ("*.*" matches every
// name, "*." only names without a dot).
bool WildcardMatch(const char* pattern, int32_t pattern_bytes, const char* name,
                   int32_t name_bytes);
// True when the bytes hold "*" or "?".
bool HasWildcards(const char* bytes, int32_t n);

// Every directory entry that a pattern matches, as the system's directory search finds them:
// the pattern's last component (wildcards allowed) against the names in the directory its
// other components name, "." and ".." included, in the file system's order. The names are
// handed over in the code page, without their directory, with the entry's Linux path beside
// them; `visit` returns false to stop. A pattern ending in a separator matches nothing.
// False when nothing matched.
using NameVisitor = bool (*)(const char* name, int32_t name_bytes, const Text& linux_path,
                             void* context);
bool ForEachMatch(const Text& windows_pattern, NameVisitor visit, void* context);
