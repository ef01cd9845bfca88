/*
 * Converts file times to the system's timespec and, on a run that keeps its own clock, writes that
 * clock's present time into an open file's stamps.
 */
#include "system/file_stamps.h"

#include <sys/stat.h>

#include "platform/clock_setting.h"
#include "values/time/time_number.h"

namespace {

constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600;

}  // namespace

timespec TimespecOfFileTime(int64_t utc_file_time) {
    int64_t seconds = utc_file_time / kFileTimeUnitsPerSecond;
    int64_t units = utc_file_time % kFileTimeUnitsPerSecond;
    // Nanoseconds must not be negative: -1 unit divides to second 0, remainder -1, and becomes
    // second -1 plus 9999999 units.
    if (units < 0) {
        units += kFileTimeUnitsPerSecond;
        --seconds;
    }
    return {time_t(seconds - kUnixEpochInFileTimeSeconds), long(units * 100)};
}

void StampWithRunClock(int fd, bool accessed, bool modified) {
    if (!RunKeepsOwnClock()) return;
    const timespec now = TimespecOfFileTime(LocalToUtcFileTime(LocalFileTimeNow()));
    const timespec omit = {0, UTIME_OMIT};
    const timespec times[2] = {accessed ? now : omit, modified ? now : omit};
    futimens(fd, times);
}
