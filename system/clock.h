// Setting the clock from a program (time_now as a command). The machine's clock changes only
// when the user started the run-time with --allow-set-clock on the desktop; a headless run
// with that option moves its own clock; otherwise nothing changes, as for a user without the
// right to set the clock. No error is ever reported.
#pragma once

#include <cstdint>

// Sets the local time given in FILETIME units of local time, as the options allow.
void SetLocalTime(int64_t local_file_time);

// Binds time_now as a command.
void RegisterClockBindings();
