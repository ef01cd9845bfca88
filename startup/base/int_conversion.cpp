#include "startup/base/int_conversion.h"

#include <cmath>

namespace {

// Both bounds are exact doubles, so the comparison decides the range without rounding.
inline int32_t ToInt32OrOutOfRange(double rounded) {
    if (rounded >= -2147483648.0 && rounded <= 2147483647.0) return int32_t(rounded);
    return kIntOutOfRange;  // also NaN, which fails both comparisons
}

// Nearest integer with halves to even, whatever the rounding mode of the floating-point unit.
// x / 2 is exact for every x with a half, so the even neighbour is found without rounding.
inline double RoundHalfEven(double x) {
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x * 0.5);
    return std::round(x);
}

}  // namespace

int32_t NumToInt(double x) {
    return ToInt32OrOutOfRange(RoundHalfEven(x));
}

int32_t CeilToInt(double x) {
    return ToInt32OrOutOfRange(std::ceil(x));
}

int32_t FloorToInt(double x) {
    return ToInt32OrOutOfRange(std::floor(x));
}

int64_t TruncToInt64(double x) {
    double t = std::trunc(x);
    // -2^63 is representable and fits; 2^63 is the first double above the range.
    if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) return int64_t(t);
    return 0;
}
