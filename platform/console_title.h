// The title of the console that stands for the main window in console mode. The process's
// own terminal serves it by default; a desktop realisation may serve it instead (a window of
// its own that shows the console, say) by installing its own output.
#pragma once

#include <cstdint>

struct ConsoleTitleOutput {
    // Shows `title` (n bytes of UTF-8, no control characters) as the console's title.
    void (*set_title)(const char* title, int32_t n);
};

// The output in use: the terminal's until another is installed.
extern const ConsoleTitleOutput* CurrentConsoleTitleOutput;
void SetConsoleTitleOutput(const ConsoleTitleOutput* output);

// The terminal: the title escape sequence on standard output, when that is a terminal that
// understands it; nothing otherwise (a pipe or a file never receives it).
extern const ConsoleTitleOutput TerminalConsoleTitle;
