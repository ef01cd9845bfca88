// Numbers: the operand fetch functions that every subsystem uses to pull a numeric operand
// (each evaluates the next operand as a NUM expression and converts it), and the default
// NaN of the evaluation unit.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/exec.h"
#include "startup/base/int_conversion.h"

// The NaN that invalid operations of the x87 unit produce: negative and quiet.
inline long double DefaultNaN() {
    return -std::numeric_limits<long double>::quiet_NaN();
}

// Timer ticks per second (Windows' nominal 18.2 Hz clock).
inline constexpr double kTicksPerSecond = 18.20648;

inline double FetchNumber() {
    return double(RunNextNum());
}
inline int32_t FetchInt() {
    return NumToInt(double(RunNextNum()));
}
// Map cells to pixels (one cell is one 32-pixel icon).
inline int32_t FetchPixels() {
    return NumToInt(double(RunNextNum() * 32));
}
// Seconds to milliseconds.
inline int32_t FetchMilliseconds() {
    return NumToInt(double(RunNextNum() * 1000));
}
inline int32_t FetchScaled64() {
    return NumToInt(double(RunNextNum() * 64));
}
// Seconds to timer ticks.
inline int32_t FetchTicks() {
    return NumToInt(double(RunNextNum() * kTicksPerSecond));
}
// 0 .. 1 to a colour channel 0 .. 255, clamped.
int32_t ColourLevel(long double x);
inline int32_t FetchColourLevel() {
    return ColourLevel(RunNextNum());
}

// A colour number 0xBBGGRR (red in the low byte) to its nearest palette index.
uint8_t FetchPaletteColour();

// A time number (seconds since 1601) as FILETIME units of 100 ns; negative, NaN or
// overflowing values give 0.
int64_t FileTimeOf(long double seconds);
inline int64_t FetchFileTime() {
    return FileTimeOf(RunNextNum());
}
// FetchFileTime, then broken down into CalendarRecord (no time-zone change); when the
// conversion fails the record keeps what it held.
void FetchCalendar();
// A local time number as a UTC FILETIME.
int64_t FetchUtcFileTime();
