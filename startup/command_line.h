// The program's names as the start-up sequence stores them for the program to read: its file
// and its command line, converted to the code page.
#pragma once

#include <cstdint>

// Stores the program file name: `path` (UTF-8, as the file system names it) made absolute.
void StoreProgramFileName(const char* path);

// Stores the command line from the program path and arguments (UTF-8), converted to
// Windows-1250.
void StoreCommandLine(const char* const* args, int32_t arg_count);
