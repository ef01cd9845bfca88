// The random generator: a linear congruential generator on one process-wide 32-bit state.
#pragma once

#include <cstdint>

// State of the generator; the start-up sequence seeds it from the platform's local time
// (SeedRandomFromLocalTime, startup/startup.h).
extern uint32_t RandomSeed;

// The seed for a local time: (2567 x minute + 137 x second + milliseconds) x 486875
// - day x 1331825386, modulo 2^32. Hour, month and year do not take part, so two starts in
// the same minute of different hours draw the same numbers.
uint32_t RandomSeedForTime(uint32_t day_of_month, uint32_t minute, uint32_t second,
                           uint32_t milliseconds);

// Advances the state (x 214013 + 2531011 modulo 2^32) and returns it divided by 2^32: a
// number in [0, 1), exact in a double.
double RandomNext();
