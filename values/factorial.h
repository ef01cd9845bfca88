// The factorial table read by the `fact` function.
#pragma once

#include <cstdint>

inline constexpr int32_t kFactorialTableSize = 172;

// Entry 0 is 0 (not 1): `fact` of 0 gives 0. Entry 1 is 1, entry n is n x entry n-1, so entry
// 171 has overflowed to +infinity and serves every larger argument.
extern double FactorialTable[kFactorialTableSize];

// Fills FactorialTable; start-up calls it once, before any program code runs.
void BuildFactorialTable();
