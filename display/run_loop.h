// The run loop: one thread alternates between running compiled code and pumping events.
// The tick timer paces the whole run-time; code gives the thread back to the pump at waits
// and at the cheap check inside every loop pass.
#pragma once

#include <cstdint>

// LoopPollCounter, RedrawCountdown and Paused, which the loops' yield point reads.
#include "engine/control.h"

// Cleared at the start of every tick, set by every mouse event.
extern uint8_t MouseEventSeen;
// Timer events the pump has taken since the run started: the clock of recorded input.
extern int64_t ElapsedTicks;

struct RunOptions;
// Chooses the platform realisation for the run and prepares it: the desktop one when there
// is a display and no --headless (exit 252 with one line when there is none), else the
// headless one with its tick limit, clock, seed and input script (exit 2 with
// "FILE:LINE: what is wrong" for a bad script). Starts recording for --record.
void SelectPlatform(const RunOptions& options);

// Installs the pump, the waits and the presentation as the hooks of the engine's loops and
// waits (RunLoop, engine/control.h), and the frame writer as what the headless platform's
// presentations record. RunProgram does it; so do tests that run code alone.
void InstallRunLoop();

// Runs the program: from here on quit signals act as closing the main window; starts the
// timer, enters the main entry (when there is code), then tears down in order. Returns when
// the program is over.
void RunProgram();

// One step of timed activity.
void Tick();

// With block set: one tick and a presentation, then sleeps until the next timer event.
// Without: only handles the events already queued.
void PumpMessages(bool block);

// Waits n ticks, and beyond them while paused; returns early when an unwind flag is set.
void WaitTicks(int32_t n);

// True when a timer event is queued.
bool IsTimerDue();

// Shows the pending frame on the screen and restarts the redraw countdown (Present).
void PresentFrame();
