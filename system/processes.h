// Running other programs. A command line is first started directly as a program (found as
// Windows finds one: by its path, or in the program's own directory, the current directory
// and the PATH); when no program of that name starts, a drive name or a "cd" changes the
// current directory, and anything else goes to the command interpreter, /bin/sh -c. FileError
// reports the final outcome: a fallback that succeeds leaves it clear.
#pragma once

#include <cstdint>

#include "values/text/text.h"

// Runs a command line. With wait: until the program ends, giving its exit code (a program
// ended by a signal gives 128 plus the signal's number); a quit (a quit signal, the main
// window closed) stops the waiting, and the program runs on. Without wait the program runs
// detached from this process (its own session, standard streams on /dev/null, never left as
// a zombie) and the result is 0. A directory change gives 0, or 1 when it fails; a command
// interpreter that cannot start gives 1. An empty text gives 0.
int32_t RunCommand(const Text& command_line, bool wait);

// The arguments of a command line by the Windows rules (spaces and tabs separate, double
// quotes group, backslashes are literal except before a quote, "" inside quotes is a quote),
// each appended to `out` followed by a zero byte; returns how many there were.
int32_t SplitCommandLine(const char* bytes, int32_t n, Text* out);

// Binds run and run_wait.
void RegisterProcessBindings();
