#include "startup/base/exit.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "startup/base/locale.h"
#include "startup/base/memory.h"
#include "startup/base/process.h"

uint32_t ExitCode = 0;
void (*ShowFatalMessage)(const char* caption, const char* text) = nullptr;

// Windows-1250 bytes: 0xEC is "ě", 0xE8 "č", 0xF9 "ů".
const char kOutOfMemoryCaption[] =
    "Nedostatek pam\xEC"
    "ti";
const char kOutOfMemoryText[] =
    "Lituji, program bude ukon\xE8"
    "en z d\xF9"
    "vodu nedostatku pam\xEC"
    "ti!";

[[noreturn]] void ExitProgram(uint32_t code) {
    // A fatal condition inside the exit procedure itself must not run it a second time.
    static bool exiting = false;
    if (!exiting) {
        exiting = true;
        // The palette object and the foreground window of a desktop run have no counterpart
        // in a run without a window.
        DestroyMemoryManager();
    }
    std::fflush(nullptr);
    std::_Exit(int(code));
}

size_t Windows1250ToTerminal(const char* text, char* out, size_t out_size) {
    if (out_size == 0) return 0;
    size_t length = std::strlen(text);
    char target_set[64];
    std::snprintf(target_set, sizeof target_set, "%s//TRANSLIT", TerminalCharacterSet());
    iconv_t converter = iconv_open(target_set, "WINDOWS-1250");
    if (converter != iconv_t(-1)) {
        char* in = const_cast<char*>(text);
        size_t in_left = length;
        char* target = out;
        size_t target_left = out_size - 1;
        size_t result = iconv(converter, &in, &in_left, &target, &target_left);
        iconv_close(converter);
        if (result != size_t(-1) && in_left == 0) {
            *target = 0;
            return size_t(target - out);
        }
    }
    // No converter for this terminal: ASCII stays, the rest cannot be shown.
    size_t written = 0;
    for (; written < length && written + 1 < out_size; ++written) {
        unsigned char byte = static_cast<unsigned char>(text[written]);
        out[written] = byte < 0x80 ? char(byte) : '?';
    }
    out[written] = 0;
    return written;
}

[[noreturn]] void OutOfMemory() {
    char caption[128];
    char text[256];
    Windows1250ToTerminal(kOutOfMemoryCaption, caption, sizeof caption);
    Windows1250ToTerminal(kOutOfMemoryText, text, sizeof text);
    std::fprintf(stderr, "%s: %s: %s\n", DiagnosticName, caption, text);
    // On the desktop the user sees it in a message box too.
    if (ShowFatalMessage != nullptr) ShowFatalMessage(kOutOfMemoryCaption, kOutOfMemoryText);
    ExitProgram(kExitNoMemory);
}
