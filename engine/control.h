// Flow of control: the unwind flags through which quit, return and break travel outwards,
// the yield point of every loop pass, and the control commands (if, while, repeat, case,
// break, return, wait).
#pragma once

#include <cstdint>

#include "engine/exec.h"

// The unwind flags (UnwindFlags, kUnwindQuit …) are part of the handler protocol in
// engine/exec.h.

// ---- the loops' yield point and the run loop ----

// Counted down by every loop pass; reset to 50 by every timer event the pump receives.
extern int32_t LoopPollCounter;
inline constexpr int32_t kLoopPollPasses = 50;
// Counted down by every tick; the frame is presented when it runs out (every fourth tick).
extern int32_t RedrawCountdown;
inline constexpr int32_t kRedrawTicks = 4;
// Set by the Pause key, cleared by the next key press: ticks then stop moving sprites.
extern uint8_t Paused;

// What loops and waits need of the run loop, which lies above the engine and installs these
// before the program runs (display/run_loop.h). Until then a loop never pumps, a wait returns
// at once and nothing is presented.
struct RunLoopHooks {
    bool (*timer_due)();                // a timer event is queued
    void (*pump_messages)(bool block);  // PumpMessages
    void (*wait_ticks)(int32_t ticks);  // WaitTicks
    void (*present_frame)();            // PresentFrame
};
extern RunLoopHooks RunLoop;

// What one execution of a loop remembers between its passes.
struct YieldState {
    int32_t remembered_countdown;  // the redraw countdown when last looked at
    bool tick_seen;                // a tick already went by during this loop execution
};

void BeginLoop(YieldState* state);
// The per-pass check: every 50 passes it lets the pump run when a timer message is due
// (and holds the program while paused); from the second tick within one loop execution it
// presents the frame at every tick.
void YieldSlow(YieldState* state);
// True when the slow part ran (the pump may have set an unwind flag).
inline bool YieldPoint(YieldState* state) {
    if (--LoopPollCounter <= 0 || RedrawCountdown != state->remembered_countdown) {
        YieldSlow(state);
        return true;
    }
    return false;
}

// Compiles a `case` item (selector, values, the default block of the row's slot, branch
// blocks); false when it has no compilable selector.
bool CompileCase(int32_t index, const ElementShape& shape);

// The bindings, handler facts and names of the control commands.
void RegisterControlBindings();
