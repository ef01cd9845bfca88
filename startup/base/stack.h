// How much of the interpreter thread's stack is left. The compiler and the run-time nest as
// deeply as a program's tree and its calls do; they look at the stack left before they go
// deeper, so that a deep program ends with a clear message or a skipped call instead of a
// crash, whatever stack size the process was started with.
#pragma once

#include <cstdint>

namespace stack_detail {
// The lowest address of the stack this process's interpreter runs on (set on first use), and
// one past its highest; 0 before the first look.
extern uintptr_t Low;
extern uintptr_t High;
void FindStack();
}  // namespace stack_detail

// Bytes between the caller's frame and the end of the stack; a large number when the caller
// runs on a stack other than the one the process started on.
inline int64_t StackLeft_bytes() {
    if (stack_detail::Low == 0) stack_detail::FindStack();
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < stack_detail::Low || here >= stack_detail::High) return INT64_MAX;
    return int64_t(here - stack_detail::Low);
}

// Builds with sanitizers take several times the stack per frame; the budgets below scale.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int64_t kStackFrameScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int64_t kStackFrameScale = 4;
#else
inline constexpr int64_t kStackFrameScale = 1;
#endif
#else
inline constexpr int64_t kStackFrameScale = 1;
#endif
