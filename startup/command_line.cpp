#include "startup/command_line.h"

#include <limits.h>
#include <stdlib.h>

#include <cstring>

#include "startup/base/memory.h"
#include "startup/base/process.h"
#include "values/text/codepage.h"

namespace {

// Converts UTF-8 into a new Windows-1250 block of the memory manager.
char* StoreAsWindows1250(const char* utf8, size_t n, int32_t* length) {
    // Texts of the run-time count their length in an int32.
    if (n > size_t(INT32_MAX) - 1) n = size_t(INT32_MAX) - 1;
    char* out = static_cast<char*>(Allocate(int32_t(n + 1)));
    *length = Utf8ToCodePage(utf8, int32_t(n), out);
    out[*length] = 0;
    return out;
}

}  // namespace

void StoreProgramFileName(const char* path) {
    char absolute[PATH_MAX];
    // The program keeps the path the system names it by, not a truncated one; a path that
    // cannot be resolved is kept as given.
    const char* name = realpath(path, absolute) ? absolute : path;
    ProgramFileName = StoreAsWindows1250(name, std::strlen(name), &ProgramFileNameLength);
}

void StoreCommandLine(const char* const* args, int32_t arg_count) {
    size_t length = FormatCommandLine(args, arg_count, nullptr, 0);
    char* utf8 = static_cast<char*>(Allocate(int32_t(length + 1)));
    FormatCommandLine(args, arg_count, utf8, length + 1);
    CommandLine = StoreAsWindows1250(utf8, length, &CommandLineLength);
    Free(utf8);
}
