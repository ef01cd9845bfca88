/*
 * Holds the run-time's process-wide settings and turns the program path and arguments into the
 * Windows-1250 texts the program sees. The globals start with usable defaults, which start-up then
 * overwrites. Both Store functions take their blocks from the memory manager, so
 * CreateMemoryManager must have succeeded before either is called; SetDiagnosticName allocates
 * nothing and can run earlier.
 */
#include "startup/process.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/headless.h"
#include "startup/memory.h"
#include "values/codepage.h"

uint32_t PlatformVersion = kLinuxPlatformVersion;
int32_t TimerInterval_ms = 60;
int32_t ScreenWidth_pixels = kHeadlessScreenWidth_pixels;
int32_t ScreenHeight_pixels = kHeadlessScreenHeight_pixels;
WindowCentrePoint WindowCentre = {kHeadlessScreenWidth_pixels / 2,
                                  kHeadlessScreenHeight_pixels / 2};
RunOptions Options;
const char* DiagnosticName = "wexel";
const char* ProgramFileName = "";
int32_t ProgramFileNameLength = 0;
const char* CommandLine = "";
int32_t CommandLineLength = 0;
const uint8_t* ImageStart = nullptr;
uint32_t ImageSize_bytes = 0;
// One past the image's last byte: ImageStart + ImageSize_bytes once the image is located.
const uint8_t* ImageEnd = nullptr;
uint8_t DitherPictures = 1;

// The word is judged as signed: 0 or a set top bit (0x80000000 and up) gives 30 ms, anything else
// 60 ms.
int32_t TimerIntervalForVersion(uint32_t version_word) {
    return int32_t(version_word) <= 0 ? 30 : 60;
}

void SetScreenSize(int32_t width_pixels, int32_t height_pixels) {
    ScreenWidth_pixels = width_pixels;
    ScreenHeight_pixels = height_pixels;
    WindowCentre.x_pixels = width_pixels / 2;
    WindowCentre.y_pixels = height_pixels / 2;
}

// Keeps a pointer into argv0 rather than a copy, so that string must outlive its use. A null,
// empty or slash-ended argv0 leaves the earlier name.
void SetDiagnosticName(const char* argv0) {
    if (!argv0 || !*argv0) return;
    const char* slash = std::strrchr(argv0, '/');
    const char* name = slash ? slash + 1 : argv0;
    if (*name) DiagnosticName = name;
}

namespace {

// Converts UTF-8 into a new Windows-1250 block of the memory manager.
char* StoreAsWindows1250(const char* utf8, size_t n, int32_t* length) {
    // Texts of the run-time count their length in an int32.
    if (n > size_t(INT32_MAX) - 1) n = size_t(INT32_MAX) - 1;
    // One byte per input byte suffices, as a Windows-1250 character takes one byte and its UTF-8
    // form at least one; the extra byte is for the terminator.
    char* out = static_cast<char*>(Allocate(int32_t(n + 1)));
    *length = Utf8ToCodePage(utf8, int32_t(n), out);
    out[*length] = 0;
    return out;
}

bool NeedsQuotes(const char* arg) {
    // Unquoted, an empty argument would vanish between the separators.
    if (!*arg) return true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(arg); *p; ++p) {
        // Bytes 1-32 separate parameters and a quote toggles quoting (`command_param`).
        if (*p <= 32 || *p == '"') return true;
    }
    return false;
}

}  // namespace

void StoreProgramFileName(const char* path) {
    char absolute[PATH_MAX];
    // The program keeps the path the system names it by, not a truncated one; a path that
    // cannot be resolved is kept as given.
    const char* name = realpath(path, absolute) ? absolute : path;
    // The name may lie in this function's stack buffer, so the global must point to a converted
    // copy.
    ProgramFileName = StoreAsWindows1250(name, std::strlen(name), &ProgramFileNameLength);
}

// Returns the full length without the terminator even when out is too small, so a call with null
// and 0 measures. The arguments a"b and x y become "a""b" "x y", 12 bytes.
size_t FormatCommandLine(const char* const* args, int32_t arg_count, char* out, size_t out_size) {
    size_t length = 0;
    auto put = [&](char c) {
        // Leaves room for the terminator.
        if (length + 1 < out_size) out[length] = c;
        ++length;
    };
    for (int32_t i = 0; i < arg_count; ++i) {
        if (i > 0) put(' ');
        const char* arg = args[i];
        bool quoted = NeedsQuotes(arg);
        if (quoted) put('"');
        for (const char* p = arg; *p; ++p) {
            if (*p == '"') put('"');
            put(*p);
        }
        if (quoted) put('"');
    }
    if (out_size > 0) out[length < out_size ? length : out_size - 1] = 0;
    return length;
}

void StoreCommandLine(const char* const* args, int32_t arg_count) {
    size_t length = FormatCommandLine(args, arg_count, nullptr, 0);
    char* utf8 = static_cast<char*>(Allocate(int32_t(length + 1)));
    FormatCommandLine(args, arg_count, utf8, length + 1);
    CommandLine = StoreAsWindows1250(utf8, length, &CommandLineLength);
    Free(utf8);
}
