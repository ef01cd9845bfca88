// What keeps a run endable and its stack whole: calls look here before they enter a body.
//
// A program that never reaches a yield point (a deep or exponential recursion inside one
// tick) would never see a quit signal or the tick limit, because the pump only runs at loop
// passes and waits. Every call counts down RunCheckCountdown; when it runs out the slow
// check looks at the quit signal and at how long the current tick has lasted, and sets the
// quit bit, so everything unwinds as when the main window closes.
//
// Calls also need stack: a body about to be entered must find the stack it can use at its
// deepest nesting (its compiled depth, stored in the body's first item) plus a reserve for the
// pump and the tear-down. When the stack cannot hold it, the call is treated like one that
// found the depth budget spent: the body is skipped and the program goes on.
#pragma once

#include <cstdint>

#include "engine/exec.h"
#include "startup/base/stack.h"

// The deepest nesting of items the compiler follows in one body (the text form's own limit
// is the same, so every text it reads compiles). An image nested deeper is refused (251).
inline constexpr int32_t kMaxCompileNesting = 1000;

// Stack one level of compiled nesting may take, compiling and running, and the reserve kept
// for the message pump, the libraries it calls and the tear-down.
inline constexpr int64_t kCompileStackPerLevel_bytes = 512 * kStackFrameScale;
inline constexpr int64_t kRunStackPerLevel_bytes = 256 * kStackFrameScale;
inline constexpr int64_t kStackReserve_bytes = 128 * 1024 * kStackFrameScale;

// Calls between two slow checks.
inline constexpr int32_t kRunCheckCalls = 1024;
extern int32_t RunCheckCountdown;

// Slow checks left until the run ends by itself (each comes after kRunCheckCalls calls);
// negative: no such limit. A fuzzing harness bounds its runs this way.
extern int32_t RunChecksLeft;

// Looks at the quit signal and at the tick limit; sets the quit bit when the run must end.
void RunCheckSlow();
inline void RunCheck() {
    if (--RunCheckCountdown < 0) RunCheckSlow();
}

// A new tick began (the run loop's Tick): the limit on one tick's length counts from here.
void NoteTickStarted();

// The stack a body needs, from the deepest nesting compiled in it; stored in the `reserved`
// word of the body's first item by the compile driver.
inline int32_t BodyStackNeed_bytes(int32_t depth) {
    int64_t need = kStackReserve_bytes + int64_t(depth + 1) * kRunStackPerLevel_bytes;
    return need > INT32_MAX ? INT32_MAX : int32_t(need);
}
inline bool StackHoldsBody(const ExecItem* body) {
    return StackLeft_bytes() >= body->reserved;
}
// The same answer in a few instructions, for the calls: the stack pointer's distance from the
// stack's low end, unsigned, holds the body on the stack as StackLeft_bytes would, and below
// the low end (another stack) it is huge, as StackLeft_bytes says too. Only where that does
// not show it (and before the stack is known) the full look decides.
inline bool StackHoldsBodyFast(const ExecItem* body) {
    uintptr_t here;
#if defined(__x86_64__)
    asm("mov %%rsp, %0" : "=r"(here));
#else
    here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
    uintptr_t low = stack_detail::Low;
    if (low != 0 && here - low >= uintptr_t(uint32_t(body->reserved))) [[likely]]
        return true;
    return StackHoldsBody(body);
}
