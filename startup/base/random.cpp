#include "startup/base/random.h"

#include <ctime>

uint32_t RandomSeed = 0;

uint32_t RandomSeedForTime(uint32_t day_of_month, uint32_t minute, uint32_t second,
                           uint32_t milliseconds) {
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's own modulus.
    return (2567u * minute + 137u * second + milliseconds) * 486875u - day_of_month * 1331825386u;
}

void SeedRandomFromLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    RandomSeed = RandomSeedForTime(uint32_t(local.tm_mday), uint32_t(local.tm_min),
                                   uint32_t(local.tm_sec), uint32_t(now.tv_nsec / 1000000));
}

double RandomNext() {
    RandomSeed = RandomSeed * 214013u + 2531011u;
    return double(RandomSeed) * 0x1p-32;
}
