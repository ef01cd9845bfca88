// The run loop: one thread alternates between running compiled code and pumping events.
// The tick timer paces the whole run-time; code gives the thread back to the pump at waits
// and at the cheap check inside every loop pass.
#pragma once

#include <cstdint>

// Counted down by every loop pass; reset to 50 by every timer event the pump receives.
extern int32_t LoopPollCounter;
inline constexpr int32_t kLoopPollPasses = 50;
// Counted down by every tick; the frame is presented when it runs out (every fourth tick).
extern int32_t RedrawCountdown;
inline constexpr int32_t kRedrawTicks = 4;
// Set by the Pause key, cleared by the next key press: ticks then stop moving sprites.
extern uint8_t Paused;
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
