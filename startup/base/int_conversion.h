// Number-to-integer conversions shared by every handler that fetches an integer operand.
// A number is an IEEE double; these conversions never fail: NaN and values whose integer does
// not fit give the fixed out-of-range result.
#pragma once

#include <cstdint>

// The result of every 32-bit conversion whose integer does not fit, and of NaN (the x87
// "integer indefinite").
inline constexpr int32_t kIntOutOfRange = INT32_MIN;

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). The range is checked
// after rounding, as the x87 store does: 2147483647.4 fits, 2147483647.5 does not.
int32_t NumToInt(double x);

// Rounded up / down, with the same out-of-range result as NumToInt.
int32_t CeilToInt(double x);
int32_t FloorToInt(double x);

// Rounded toward zero; NaN and values whose truncation does not fit 64 bits give 0.
int64_t TruncToInt64(double x);
