// The fetch functions that convert as they fetch.
#include "engine/number.h"

#include <cmath>

#include "graphics/media/colour.h"
#include "values/time/time_number.h"

int32_t ColourLevel(long double x) {
    int32_t n = NumToInt(double(x * 255));
    if (n > 255) return 255;
    if (n < 0) return 0;  // also NaN, whose conversion is the out-of-range value
    return n;
}

uint8_t FetchPaletteColour() {
    uint32_t n = uint32_t(FetchInt());
    return NearestIndex(n & 255, (n >> 8) & 255, (n >> 16) & 255);
}

int64_t FileTimeOf(long double seconds) {
    // One rounding of the product to the integer, as the unit's store does: rounding it to
    // a double first could move a value that lies just beside a half.
    long double units = (long double)double(seconds) * (long double)kFileTimeUnitsPerSecond;
    long double rounded = std::nearbyintl(units);  // the evaluation mode rounds halves to even
    // 2^63 is the first value beyond the range; NaN fails the comparison.
    if (!(rounded >= 0.0L && rounded < 9223372036854775808.0L)) return 0;
    return int64_t(rounded);
}

void FetchCalendar() {
    int64_t file_time = FetchFileTime();
    CalendarRecord broken_down;
    if (FileTimeToCalendar(file_time, &broken_down)) Calendar = broken_down;
}

int64_t FetchUtcFileTime() {
    return LocalToUtcFileTime(FetchFileTime());
}
