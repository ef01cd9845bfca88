// Waiting for the system without missing a quit. A program that blocks in a wait of its own
// (for another program to end, for a line of input) must still end promptly when the main
// window is closed or a quit signal comes, so that the run unwinds and the tear-down writes
// every buffered byte. These waits wake at least every 50 ms to look.
#pragma once

// True once the program must end; sets the quit bit when the platform reports the quit.
// Timer events that come meanwhile are dropped, as a blocked run drops them: no tick runs
// while the program waits.
bool QuitRequested();

// Waits until `fd` can be read (data, its end, or an error a read will report); false when a
// quit came first.
bool WaitReadableOrQuit(int fd);

// How often a waiting run looks for a quit when nothing else wakes it.
inline constexpr int kQuitPollInterval_ms = 50;
