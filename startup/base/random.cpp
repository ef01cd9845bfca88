#include "startup/base/random.h"

uint32_t RandomSeed = 0;

uint32_t RandomSeedForTime(uint32_t day_of_month, uint32_t minute, uint32_t second,
                           uint32_t milliseconds) {
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's own modulus.
    return (2567u * minute + 137u * second + milliseconds) * 486875u - day_of_month * 1331825386u;
}

double RandomNext() {
    RandomSeed = RandomSeed * 214013u + 2531011u;
    return double(RandomSeed) * 0x1p-32;
}
