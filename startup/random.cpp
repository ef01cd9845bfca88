#include "startup/random.h"

#include <ctime>

#include "platform/platform.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600;

}  // namespace

uint32_t RandomSeed = 0;

uint32_t RandomSeedForTime(uint32_t day_of_month, uint32_t minute, uint32_t second,
                           uint32_t milliseconds) {
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's own modulus.
    return (2567u * minute + 137u * second + milliseconds) * 486875u - day_of_month * 1331825386u;
}

void SeedRandomFromLocalTime() {
    if (CurrentPlatform->fixed_seed(&RandomSeed)) return;
    // The platform's local time, split into its calendar fields (taken as UTC, which adds no
    // zone to a time that is already local).
    int64_t units = CurrentPlatform->local_time();
    int64_t seconds = units / 10000000 - kUnixEpochSeconds;
    uint32_t milliseconds = uint32_t(units / 10000 % 1000);
    time_t t = time_t(seconds);
    tm fields{};
    gmtime_r(&t, &fields);
    RandomSeed = RandomSeedForTime(uint32_t(fields.tm_mday), uint32_t(fields.tm_min),
                                   uint32_t(fields.tm_sec), milliseconds);
}

double RandomNext() {
    RandomSeed = RandomSeed * 214013u + 2531011u;
    return double(RandomSeed) * 0x1p-32;
}
