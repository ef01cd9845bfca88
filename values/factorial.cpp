#include "values/factorial.h"

double FactorialTable[kFactorialTableSize];

void BuildFactorialTable() {
    FactorialTable[0] = 0.0;
    FactorialTable[1] = 1.0;
    for (int32_t n = 2; n < kFactorialTableSize; ++n) {
        // n x a double is exact in extended precision, so the one rounding is the store.
        long double product = (long double)n * (long double)FactorialTable[n - 1];
        FactorialTable[n] = double(product);
    }
}
