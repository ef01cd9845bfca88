// Flow of control: the unwind flags through which quit, return and break travel outwards,
// the yield point of every loop pass, and the control commands (if, while, repeat, case,
// break, return, wait).
#pragma once

#include <cstdint>

#include "display/run_loop.h"

// Any set bit makes every running sequence skip its remaining commands, every loop stop and
// every call finish; only the owner of a bit clears it.
enum UnwindBits : int32_t {
    kUnwindQuit = 1,    // set by the message pump when the program must end; never cleared
    kUnwindReturn = 2,  // set by `return`; cleared by the call that returns
    kUnwindBreak = 4,   // set by `break`; cleared by the innermost loop, else by the call
};
extern int32_t UnwindFlags;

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

// Compiles a `case` item (selector, values, default and branch blocks); false when it has
// no compilable selector.
bool CompileCase(int32_t index);
