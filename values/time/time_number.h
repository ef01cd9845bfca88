// Time numbers: points in time as seconds since 1601-01-01 00:00:00, normally local time;
// the Windows FILETIME count of 100 ns units times 10^-7. The calendar conversions here are
// exact and need no time zone; local/UTC conversion uses the process's time zone.
#pragma once

#include <cstdint>

// The one shared broken-down time, filled by FetchCalendar and read by the calendar
// functions of numbers and texts.
struct CalendarRecord {
    uint16_t year;
    uint16_t month;    // 1-12
    uint16_t weekday;  // 0 Sunday .. 6 Saturday
    uint16_t day;      // 1-31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t millisecond;
};
extern CalendarRecord Calendar;

inline constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

// Calendar fields to FILETIME units, without any time-zone change; false when a field is
// out of range (year 1601-30827, month 1-12, day within the month, hour 0-23, minute and
// second 0-59, millisecond 0-999). The weekday is ignored.
bool CalendarToFileTime(const CalendarRecord& calendar, int64_t* file_time);
// FILETIME units to calendar fields, weekday included; false for negative values or years
// past 30827.
bool FileTimeToCalendar(int64_t file_time, CalendarRecord* calendar);

// Local to UTC and back, by the process's time zone at that instant (the local form of a
// moment that is skipped or repeated by a daylight-saving change is taken as the time zone
// library resolves it).
int64_t LocalToUtcFileTime(int64_t local_file_time);
int64_t UtcToLocalFileTime(int64_t utc_file_time);

// The current local time in FILETIME units, to the millisecond.
int64_t LocalFileTimeNow();
