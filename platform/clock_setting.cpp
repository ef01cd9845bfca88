#include "platform/clock_setting.h"

#include <ctime>

#include "platform/platform.h"
#include "startup/base/process.h"

int64_t RunClockShift_units = 0;

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int64_t kUnixEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01

const ClockSetting* Installed = nullptr;

// The machine's current UTC and its local offset, as the C library knows them.
int64_t LocalOffsetSeconds(time_t at) {
    tm local{};
    localtime_r(&at, &local);
    return local.tm_gmtoff;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool SetSystemLocalTime(int64_t local_file_time) {
    int64_t local_seconds = FloorDiv(local_file_time, kUnitsPerSecond) - kUnixEpochSeconds;
    int64_t units = local_file_time - (local_seconds + kUnixEpochSeconds) * kUnitsPerSecond;
    // The offset is that of the UTC instant sought; one correction settles it.
    int64_t offset = LocalOffsetSeconds(time_t(local_seconds));
    offset = LocalOffsetSeconds(time_t(local_seconds - offset));
    timespec utc = {time_t(local_seconds - offset), long(units * 100)};
    return clock_settime(CLOCK_REALTIME, &utc) == 0;
}

bool SetRunLocalTime(int64_t local_file_time) {
    // The clock the platform keeps, not the machine's.
    RunClockShift_units = local_file_time - CurrentPlatform->local_time();
    return true;
}

}  // namespace

const ClockSetting SystemClockSetting = {SetSystemLocalTime};
const ClockSetting RunClockSetting = {SetRunLocalTime};

bool RunKeepsOwnClock() {
    return HasFeature(kFeatureVirtualClock) || Options.clock_start != nullptr;
}

const ClockSetting* CurrentClockSetting() {
    if (Installed != nullptr) return Installed;
    return RunKeepsOwnClock() ? &RunClockSetting : &SystemClockSetting;
}

void SetClockSetting(const ClockSetting* setting) {
    Installed = setting;
}
