// Console mode: the process's own standard streams take the place of the main window. While
// it is on, `console_out` and `console_err` write to standard output and error and
// `console_in` reads a line from standard input; texts are converted between the code page
// and the terminal's character set.
#pragma once

#include <cstdint>

#include "values/text/text.h"

// 1 while console mode is on.
extern uint8_t ConsoleMode;

// What console mode asks of the main window; set by the display when the main window
// exists (null: there is none).
struct ConsoleWindowHooks {
    void (*show_main_window)(bool show);  // hidden while console mode is on
};
extern ConsoleWindowHooks ConsoleWindow;

// Switches console mode on when off and off when on (the `console` command).
void ToggleConsoleMode();
// Leaves console mode at the end of the run.
void EndConsoleMode();

// Writes the text's bytes, converted, to standard output (err false) or error; only in
// console mode. Nothing is appended.
void ConsoleWrite(const Text& t, bool err);
// One line from standard input without its trailing 13 and 10 bytes; the empty text outside
// console mode or at the end of the input.
Text ConsoleReadLine();

// Forgets the read-ahead of standard input (a test that swaps the stream starts afresh).
void ResetConsoleInput();

// Binds console, console_out, console_err and console_in to their handlers.
void RegisterConsoleBindings();
