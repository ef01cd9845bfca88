// The console title follows the main window's caption while console mode is on: it is set
// when console mode starts, after every program run (the program may have changed it), and at
// every caption change.
#pragma once

#include "values/text/text.h"

// Where the main window's caption comes from: the main window installs its source, so the
// window and the console title show the one caption. Without a main window it is empty.
using CaptionSource = Text (*)();
void SetCaptionSource(CaptionSource source);

// In console mode: sets the console title to the caption, cut at its first carriage return
// and converted to the terminal's character set. Nothing outside console mode.
void UpdateConsoleTitle();
// The same with a given caption (the main window calls it when its caption changes).
void SetConsoleTitleFromCaption(const Text& caption);
