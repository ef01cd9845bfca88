// How the process ends: the normal end with the program's exit code, and the fatal ends.
#pragma once

#include <cstddef>
#include <cstdint>

// Fatal exit codes of the process.
inline constexpr uint32_t kExitBadImage = 251;  // image (or colour resource) invalid
inline constexpr uint32_t kExitNoWindow = 252;  // the main window could not be created
inline constexpr uint32_t kExitNoMemory = 253;  // out of memory

// The code of a normal end; the program sets it with `return_code`. The process status keeps
// its low 8 bits, as every Linux exit status does.
extern uint32_t ExitCode;

// The exit procedure; every fatal condition of the run-time ends here. Releases the memory
// manager, flushes every output stream and ends the process without running destructors of
// static objects (their memory is already gone).
[[noreturn]] void ExitProgram(uint32_t code);

// Tells the user that memory ran out, then ExitProgram(253): caption and text as one line on
// standard error, and through ShowFatalMessage where it is set.
[[noreturn]] void OutOfMemory();

// Shows a fatal condition's caption and text (Windows-1250) as the platform shows them, in a
// message box on the desktop; it must use no memory of the memory manager. The start-up
// sequence installs it once the platform is chosen; until then the line on standard error is
// all.
extern void (*ShowFatalMessage)(const char* caption, const char* text);

// The out-of-memory caption and text in Windows-1250, as the message box shows them.
extern const char kOutOfMemoryCaption[];
extern const char kOutOfMemoryText[];

// Converts Windows-1250 text for the terminal (TerminalCharacterSet); characters the terminal
// cannot show are transliterated or become "?". Uses no memory of the memory manager, so
// it works after memory ran out. Returns the length written (out is zero-terminated).
size_t Windows1250ToTerminal(const char* text, char* out, size_t out_size);
