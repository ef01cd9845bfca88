// How the process ends: the normal end with the program's exit code, and the fatal ends.
#pragma once

#include <cstdint>

// Fatal exit codes of the process.
inline constexpr uint32_t kExitBadImage = 251;   // image (or colour resource) invalid
inline constexpr uint32_t kExitNoWindow = 252;   // the main window could not be created
inline constexpr uint32_t kExitNoMemory = 253;   // out of memory

// The code of a normal end; the program sets it with `return_code`.
extern uint32_t ExitCode;

// The exit procedure; every fatal condition of the run-time ends here.
[[noreturn]] void ExitProgram(uint32_t code);

// Tells the user that memory ran out, then ExitProgram(253).
[[noreturn]] void OutOfMemory();
