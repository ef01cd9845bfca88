/*
 * Ends the process at once after flushing stdout and stderr, so no atexit handler or static
 * destructor runs.
 */
#include "startup/exit.h"

#include <cstdio>
#include <cstdlib>

uint32_t ExitCode = 0;

[[noreturn]] void ExitProgram(uint32_t code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(int(code));
}

[[noreturn]] void OutOfMemory() {
    std::fputs("wexel: out of memory\n", stderr);
    ExitProgram(kExitNoMemory);
}
