#include "engine/run_guard.h"

#include <ctime>

#include "platform/platform.h"
#include "startup/base/process.h"

int32_t RunCheckCountdown = kRunCheckCalls;
int32_t RunChecksLeft = -1;

namespace {

// Monotonic milliseconds of the start of the current tick; 0 before the first look.
int64_t TickStarted_ms = 0;

int64_t Monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void NoteTickStarted() {
    TickStarted_ms = Monotonic_ms();
}

void RunCheckSlow() {
    RunCheckCountdown = kRunCheckCalls;
    if (RunChecksLeft >= 0 && --RunChecksLeft < 0) {
        UnwindFlags |= kUnwindQuit;
        return;
    }
    if (QuitSignalled()) {
        UnwindFlags |= kUnwindQuit;
        return;
    }
    // A limit beyond a million years of ticks bounds nothing.
    if (Options.max_ticks <= 0 || Options.max_ticks > (int64_t(1) << 40)) return;
    // --max-ticks bounds a tick that never ends as well: once one tick has lasted as long as
    // the limit's ticks take, the run ends as if they had gone by.
    int64_t now = Monotonic_ms();
    if (TickStarted_ms == 0) TickStarted_ms = now;
    int64_t limit_ms = Options.max_ticks * int64_t(TimerInterval_ms > 0 ? TimerInterval_ms : 60);
    if (now - TickStarted_ms >= limit_ms) UnwindFlags |= kUnwindQuit;
}
