/*
 * Checks number conversions, the random generator, the factorial table and the floating-point
 * set-up against exact expected values. Doubles are compared for equality, not within a tolerance,
 * since each result is fully determined by its rounding. RandomSeed, FactorialTable and the
 * rounding mode are shared state, so a test sets or builds what it needs before reading it.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/fpu.h"
#include "startup/base/int_conversion.h"
#include "startup/base/random.h"
#include "values/factorial.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// INT32_MIN is both a proper result and the mark for one that does not fit. For 2147483647.4 the
// nearest integer still fits, but the ceiling, 2147483648, does not.
struct RoundCase {
    double x;
    int32_t nearest;
    int32_t ceil;
    int32_t floor;
};

TEST(IntConversion, RoundsToNearestEvenAndUpAndDown) {
    const RoundCase cases[] = {
        {0.0, 0, 0, 0},
        {-0.0, 0, 0, 0},
        {0.5, 0, 1, 0},
        {1.5, 2, 2, 1},
        {2.5, 2, 3, 2},
        {3.5, 4, 4, 3},
        {-2.5, -2, -2, -3},
        {-3.5, -4, -3, -4},
        {2.4999999999999996, 2, 3, 2},
        {-0.4, 0, 0, -1},
        {2147483647.0, INT32_MAX, INT32_MAX, INT32_MAX},
        {-2147483648.0, INT32_MIN, INT32_MIN, INT32_MIN},
        // The range is checked after rounding, as the x87 integer store does.
        {2147483647.4, INT32_MAX, INT32_MIN, INT32_MAX},
        {2147483647.5, INT32_MIN, INT32_MIN, INT32_MAX},
        {-2147483648.5, INT32_MIN, INT32_MIN, INT32_MIN},
        {-2147483648.4, INT32_MIN, INT32_MIN, INT32_MIN},
        {2147483648.0, INT32_MIN, INT32_MIN, INT32_MIN},
        {1e300, INT32_MIN, INT32_MIN, INT32_MIN},
        {kInf, INT32_MIN, INT32_MIN, INT32_MIN},
        {-kInf, INT32_MIN, INT32_MIN, INT32_MIN},
        {kNaN, INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "x = " << c.x);
        EXPECT_EQ(NumToInt(c.x), c.nearest);
        EXPECT_EQ(CeilToInt(c.x), c.ceil);
        EXPECT_EQ(FloorToInt(c.x), c.floor);
    }
}

TEST(IntConversion, NearestIgnoresTheCurrentRoundingMode) {
    std::fesetround(FE_UPWARD);
    int32_t up_mode = NumToInt(2.5);
    // The mode is restored before the check, so neither the test framework nor later tests run
    // with upward rounding. Had NumToInt followed the mode, 2.5 would have given 3.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(up_mode, 2);
}

// Here a value that does not fit gives 0, unlike the 32-bit conversions. -2^63 fits and is kept,
// while +2^63 is one too large.
TEST(IntConversion, TruncatesTowardZeroInto64Bits) {
    const struct {
        double x;
        int64_t expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {4294967295.5, 4294967295},
        {9007199254740993.0, 9007199254740992},  // the double nearest to it
        {-9223372036854775808.0, INT64_MIN},
        {9223372036854775808.0, 0},  // 2^63 does not fit
        {1e19, 0},
        {-1e19, 0},
        {kInf, 0},
        {kNaN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x = " << c.x);
        EXPECT_EQ(TruncToInt64(c.x), c.expected);
    }
}

// Each step is seed x 214013 + 2531011 modulo 2^32, and the draw is the new seed divided by 2^32.
// From 2531011 this gives 505908858.
TEST(Random, SequenceFromSeedZero) {
    RandomSeed = 0;
    EXPECT_EQ(RandomNext(), 2531011.0 / 4294967296.0);
    EXPECT_EQ(RandomSeed, 2531011u);
    EXPECT_EQ(RandomNext(), 505908858.0 / 4294967296.0);
    EXPECT_EQ(RandomNext(), 3539360597.0 / 4294967296.0);
}

TEST(Random, LargestStateDrawsBelowOne) {
    RandomSeed = 0xE7BDC4ECu;  // the state whose successor is 2^32 - 1
    double x = RandomNext();
    EXPECT_EQ(RandomSeed, 0xFFFFFFFFu);
    // A 32-bit state fits a double's 53-bit mantissa, so the quotient is exact and cannot round up
    // to 1.
    EXPECT_EQ(x, 4294967295.0 / 4294967296.0);
    EXPECT_LT(x, 1.0);
}

TEST(Random, SeedDependsOnDayMinuteSecondMillisecondOnly) {
    EXPECT_EQ(RandomSeedForTime(0, 0, 0, 0), 0u);
    EXPECT_EQ(RandomSeedForTime(4, 1, 2, 3), 352338252u);
    EXPECT_EQ(RandomSeedForTime(31, 59, 58, 999), 2447450916u);
    // Two starts at the same day, minute, second and millisecond draw the same numbers.
    RandomSeed = RandomSeedForTime(17, 42, 7, 123);
    // A braced list is evaluated from left to right, so the array holds the draws in order.
    double first[3] = {RandomNext(), RandomNext(), RandomNext()};
    RandomSeed = RandomSeedForTime(17, 42, 7, 123);
    for (double x : first) EXPECT_EQ(RandomNext(), x);
}

TEST(Factorial, TableEntries) {
    BuildFactorialTable();
    EXPECT_EQ(FactorialTable[0], 0.0);  // not 1: `fact` of 0 gives 0
    EXPECT_EQ(FactorialTable[1], 1.0);
    EXPECT_EQ(FactorialTable[2], 2.0);
    EXPECT_EQ(FactorialTable[10], 3628800.0);
    EXPECT_EQ(FactorialTable[20], 2432902008176640000.0);
    // Each entry is rounded once from n x the stored entry before it, so 170 is the product
    // of 170 double roundings, not the double nearest to 170!.
    EXPECT_EQ(FactorialTable[170], 7.257415615307994e306);
    // 171! is about 1.24e309, beyond the largest double of about 1.8e308, so the entry overflows
    // to infinity.
    EXPECT_EQ(FactorialTable[171], kInf);
}

TEST(Fpu, EvaluationModeIsNearestWithExtendedPrecision) {
    SetNumberEvaluationMode();
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(CurrentX87ControlWord(), kX87EvaluationControlWord);
#if defined(__SSE__)
    EXPECT_EQ(CurrentSseControl() & ~0x3Fu, kSseDefaultControl);  // low bits are flags
#endif
    // 64-bit mantissa: 1 + 2^-63 survives in long double arithmetic.
    volatile long double tiny = 0x1p-63L;
    // The sum needs all 64 mantissa bits; at 53 bits it would round to 1. The volatile operands
    // keep the addition at run time, under the mode just set.
    volatile long double sum = 1.0L + tiny;
    EXPECT_NE(sum, 1.0L);
#endif
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

}  // namespace
