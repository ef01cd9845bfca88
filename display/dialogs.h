// The standard dialogs: the message box and the input dialog, modal over the main window
// after the pending frame is shown.
#pragma once

#include <cstdint>

#include "values/text/text.h"

// Shows a message box: caption cut at its first carriage return; icon 0 none, 1 stop,
// 2 question, 3 exclamation, 4 information (others none); buttons 0 … 5 (others OK alone);
// default button 1-based, limited to the set. The pressed button: 1 OK, 2 Cancel, 3 Abort,
// 4 Retry, 5 Ignore, 6 Yes, 7 No.
int32_t ShowMessageBox(const Text& caption, const Text& message, int32_t icon, int32_t buttons,
                       int32_t default_button);
// Shows the input dialog: caption, three centred label lines and an edit field holding
// `initial`; the typed text, or the empty text when cancelled.
Text ShowInputBox(const Text& caption, const Text& line1, const Text& line2, const Text& line3,
                  const Text& initial);

// Binds message_box and input_box to their handlers.
void RegisterDialogBindings();
