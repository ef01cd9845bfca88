// The floating-point mode in which numbers are evaluated: x87 round to nearest (even) with a
// 64-bit mantissa, every exception masked, so overflow gives infinity and invalid operations
// give a NaN instead of a trap. Doubles computed on SSE use its default mode (also nearest,
// masked, no flush-to-zero), so both units round alike.
#pragma once

#include <cstdint>

// x87 control word: exceptions masked (0x3F), 64-bit precision (bits 8-9 = 3), nearest (bits
// 10-11 = 0).
inline constexpr uint16_t kX87EvaluationControlWord = 0x037F;
// MXCSR: exceptions masked (bits 7-12), nearest, no flush-to-zero or denormals-are-zero.
inline constexpr uint32_t kSseDefaultControl = 0x1F80;

// Sets the evaluation mode on this thread; start-up calls it once before any number handler.
void SetNumberEvaluationMode();

// The current modes, for checks; 0 on a processor without the unit.
uint16_t CurrentX87ControlWord();
uint32_t CurrentSseControl();
