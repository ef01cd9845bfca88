#include "values/time/time_number.h"

#include <ctime>

#include "platform/clock_setting.h"
#include "platform/platform.h"

CalendarRecord Calendar = {1601, 1, 1, 1, 0, 0, 0, 0};

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kUnitsPerDay = kSecondsPerDay * kFileTimeUnitsPerSecond;
constexpr int64_t kUnitsPerMillisecond = 10000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600;
constexpr int32_t kLastYear = 30827;

bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int32_t DaysInMonth(int64_t year, int32_t month) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFrom1601(int64_t year, int32_t month, int32_t day) {
    // Counting years from March makes the leap day the last day of the counted year.
    int64_t y = month <= 2 ? year - 1 : year;
    int64_t era_year = y - 1600;  // 1600 starts a 400-year cycle
    int64_t m = month <= 2 ? month + 9 : month - 3;
    int64_t days = era_year * 365 + era_year / 4 - era_year / 100 + era_year / 400 +
                   (153 * m + 2) / 5 + (day - 1);
    // Day 0 of that count is 1600-03-01; 1601-01-01 is 306 days later.
    return days - 306;
}

// The offset of local time from UTC in seconds at the UTC instant `utc_seconds` (Unix).
int64_t LocalOffsetAt(int64_t utc_seconds) {
    time_t t = time_t(utc_seconds);
    tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

bool CalendarToFileTime(const CalendarRecord& c, int64_t* file_time) {
    if (c.year < 1601 || c.year > kLastYear || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > DaysInMonth(c.year, c.month) || c.hour > 23 || c.minute > 59 || c.second > 59 ||
        c.millisecond > 999) {
        return false;
    }
    int64_t days = DaysFrom1601(c.year, c.month, c.day);
    int64_t seconds = days * kSecondsPerDay + c.hour * 3600 + c.minute * 60 + c.second;
    *file_time = seconds * kFileTimeUnitsPerSecond + c.millisecond * kUnitsPerMillisecond;
    return true;
}

bool FileTimeToCalendar(int64_t file_time, CalendarRecord* calendar) {
    if (file_time < 0) return false;
    int64_t days = file_time / kUnitsPerDay;
    int64_t rest = file_time % kUnitsPerDay;
    // Back to the March-based count of DaysFrom1601.
    int64_t z = days + 306;
    int64_t era = z / 146097;
    int64_t doe = z % 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = 1600 + era * 400 + yoe + (month <= 2 ? 1 : 0);
    if (year > kLastYear) return false;
    calendar->year = uint16_t(year);
    calendar->month = uint16_t(month);
    calendar->day = uint16_t(day);
    // 1601-01-01 was a Monday.
    calendar->weekday = uint16_t((days + 1) % 7);
    int64_t ms = rest / kUnitsPerMillisecond;
    calendar->hour = uint16_t(ms / 3600000);
    calendar->minute = uint16_t(ms / 60000 % 60);
    calendar->second = uint16_t(ms / 1000 % 60);
    calendar->millisecond = uint16_t(ms % 1000);
    return true;
}

int64_t LocalToUtcFileTime(int64_t local_file_time) {
    int64_t local_seconds = FloorDiv(local_file_time, kFileTimeUnitsPerSecond) - kUnixEpochSeconds;
    // The offset depends on the UTC instant sought; one correction settles it except at a
    // daylight-saving change.
    int64_t offset = LocalOffsetAt(local_seconds);
    offset = LocalOffsetAt(local_seconds - offset);
    return local_file_time - offset * kFileTimeUnitsPerSecond;
}

int64_t UtcToLocalFileTime(int64_t utc_file_time) {
    int64_t utc_seconds = FloorDiv(utc_file_time, kFileTimeUnitsPerSecond) - kUnixEpochSeconds;
    return utc_file_time + LocalOffsetAt(utc_seconds) * kFileTimeUnitsPerSecond;
}

int64_t LocalFileTimeNow() {
    // The platform's clock (a run without a window has a virtual one), moved by time_now
    // where the run keeps its own clock; to the millisecond, as the system's local time.
    int64_t now = CurrentPlatform->local_time() + RunClockShift_units;
    return FloorDiv(now, kUnitsPerMillisecond) * kUnitsPerMillisecond;
}
