// The file system as a program sees it: creating, deleting and testing files and
// directories, attributes and times of the data files' names, the current directory and
// volume, the disk and listing files. Names are Windows names in the code page (see
// system/windows_names.h). Failures set FileError where the language says so; the tests,
// the disk queries and the file list never touch it.
#pragma once

#include <cstdint>

#include "values/text/text.h"

// Trims the name, drops trailing separators and creates that one directory; true when it
// was created or already is a directory.
bool CreateOneDirectory(const Text& path);
// Creates a directory with every missing parent.
bool CreatePath(const Text& path);

// The file system elements (each closes the data files first where the language says so,
// and sets FileError on failure). The names are trimmed.
bool CreateFileNamed(const Text& name);       // an existing file is emptied
bool CreateDirectoryNamed(const Text& name);  // with its parents
bool DeleteNamed(const Text& name);           // a file, or else an empty directory
bool FileExists(const Text& name);            // drives and wildcards too; no FileError
// The current directory changes to the name as given (not trimmed).
bool SetCurrentDirectoryNamed(const Text& name);

// The label of the current directory's volume; empty when it has none.
Text VolumeLabel();
// Labels are changed by the system's own tools only: this always fails (FileError).
void SetVolumeLabel(const Text& label);

// Whether the read file has the attribute bit (FileError and false when it cannot be asked).
bool TestReadFileAttribute(uint32_t mask);
// Sets or clears the attribute bit of the write file; a bit already in that state, or a
// change that fails, sets FileError.
void ChangeWriteFileAttribute(uint32_t mask, bool set);

// Which of a file's times.
enum class FileTimeKind : int32_t { kCreated = 462, kAccessed = 463, kModified = 464 };
// That time of the read file as a local time number; 0 (and FileError) when there is none.
long double ReadFileTime(FileTimeKind kind);
// Sets that time of the write file (opening it, so a missing file is created); the creation
// time cannot be set here and fails.
void SetWriteFileTime(FileTimeKind kind, int64_t utc_file_time);

// The disk of the current directory: size and free bytes, the volume's serial number, and
// the drive type (0 not determined, 1 no root directory, 2 removable, 3 fixed, 4 remote,
// 5 CD-ROM, 6 RAM disk). 0 when they cannot be had.
double DiskSize();
double DiskFree();
double DiskSerial();
int32_t DiskType();

// Every name the ";"-separated patterns match, each followed by "\r\n"; an empty pattern
// lists every name.
Text FileList(const Text& patterns);
