/*
 * Defines the process-wide start-up values with defaults, so the screen size and name strings can
 * be read before start-up stores real ones. The setters overwrite these globals directly.
 * FormatCommandLine uses none of them: it works from its arguments alone, asking NeedsQuotes about
 * each one.
 */
#include "startup/base/process.h"

#include <cstring>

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
const uint8_t* ImageEnd = nullptr;
uint8_t DitherPictures = 1;

int32_t TimerIntervalForVersion(uint32_t version_word) {
    return int32_t(version_word) <= 0 ? 30 : 60;
}

void SetScreenSize(int32_t width_pixels, int32_t height_pixels) {
    ScreenWidth_pixels = width_pixels;
    ScreenHeight_pixels = height_pixels;
    WindowCentre.x_pixels = width_pixels / 2;
    WindowCentre.y_pixels = height_pixels / 2;
}

void SetDiagnosticName(const char* argv0) {
    if (!argv0 || !*argv0) return;
    const char* slash = std::strrchr(argv0, '/');
    const char* name = slash ? slash + 1 : argv0;
    // The pointer is kept, not a copy, so argv0 must outlive its use. A path ending in a slash
    // leaves the old name.
    if (*name) DiagnosticName = name;
}

namespace {

bool NeedsQuotes(const char* arg) {
    if (!*arg) return true;
    // Unsigned, because UTF-8 bytes above 127 could otherwise read as negative and pass the <= 32
    // test.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(arg); *p; ++p) {
        // Bytes 1-32 separate parameters and a quote toggles quoting (`command_param`).
        if (*p <= 32 || *p == '"') return true;
    }
    return false;
}

}  // namespace

size_t FormatCommandLine(const char* const* args, int32_t arg_count, char* out, size_t out_size) {
    size_t length = 0;
    auto put = [&](char c) {
        // Length keeps counting past the buffer, so a call with out_size 0 measures the line.
        if (length + 1 < out_size) out[length] = c;
        ++length;
    };
    for (int32_t i = 0; i < arg_count; ++i) {
        if (i > 0) put(' ');
        const char* arg = args[i];
        bool quoted = NeedsQuotes(arg);
        if (quoted) put('"');
        for (const char* p = arg; *p; ++p) {
            // The argument a"b comes out as "a""b", six characters.
            if (*p == '"') put('"');
            put(*p);
        }
        if (quoted) put('"');
    }
    if (out_size > 0) out[length < out_size ? length : out_size - 1] = 0;
    return length;
}
