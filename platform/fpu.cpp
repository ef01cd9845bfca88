#include "platform/fpu.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)

void SetNumberEvaluationMode() {
    // Stale exception flags would otherwise survive into the program's first operations.
    std::feclearexcept(FE_ALL_EXCEPT);
    uint16_t control_word = kX87EvaluationControlWord;
    asm volatile("fldcw %0" : : "m"(control_word));
#if defined(__SSE__)
    uint32_t sse_control = kSseDefaultControl;
    asm volatile("ldmxcsr %0" : : "m"(sse_control));
#endif
}

uint16_t CurrentX87ControlWord() {
    uint16_t control_word = 0;
    asm volatile("fnstcw %0" : "=m"(control_word));
    return control_word;
}

uint32_t CurrentSseControl() {
#if defined(__SSE__)
    uint32_t sse_control = 0;
    asm volatile("stmxcsr %0" : "=m"(sse_control));
    return sse_control;
#else
    return 0;
#endif
}

#else

// Without an x87 unit long double is what the platform has; only the rounding mode and the
// masked exceptions (the C default) remain to be set.
void SetNumberEvaluationMode() {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
}

uint16_t CurrentX87ControlWord() {
    return 0;
}
uint32_t CurrentSseControl() {
    return 0;
}

#endif
