/*
 * Sends the console's title to the terminal as an escape sequence, through a replaceable output.
 */
#include "platform/console_title.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

void WriteAll(const char* bytes, size_t n) {
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, bytes, n);
        // An interrupted write is tried again; another failure drops the rest silently, and a
        // partial write goes on after the bytes taken.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        bytes += w;
        n -= size_t(w);
    }
}

void SetTerminalTitle(const char* title, int32_t n) {
    if (isatty(STDOUT_FILENO) == 0) return;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0) return;
    // Four bytes open the title sequence and the BEL byte below ends it.
    WriteAll("\033]0;", 4);
    WriteAll(title, size_t(n));
    WriteAll("\007", 1);
}

}  // namespace

const ConsoleTitleOutput TerminalConsoleTitle = {SetTerminalTitle};
const ConsoleTitleOutput* CurrentConsoleTitleOutput = &TerminalConsoleTitle;

void SetConsoleTitleOutput(const ConsoleTitleOutput* output) {
    CurrentConsoleTitleOutput = output != nullptr ? output : &TerminalConsoleTitle;
}
