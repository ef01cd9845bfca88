// NumberToText and TextToNumber: the exact digits of the language's two number conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/fpu.h"
#include "values/text/text.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string Format(double x) {
    return std::string(NumberToText(x).View());
}

uint64_t Bits(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

class NumberTextTest : public ::testing::Test {
protected:
    void SetUp() override { SetNumberEvaluationMode(); }
};

struct FormatCase {
    double x;
    const char* text;
};

TEST_F(NumberTextTest, FormatsTheLanguagesDigits) {
    const FormatCase cases[] = {
        {0.1, "0.1"},
        {100, "100"},
        {-2.5, "-2.5"},
        {1e15, "1e15"},
        {123456789012345.0, "123456789012345"},
        {0.0001, "1e-4"},
        {0.001, "0.001"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {1e300, "1e300"},
        {std::nan(""), "0"},
        {-std::nan(""), "0"},
        {0.0, "0"},
        {-0.0, "0"},
        {kInfinity, "1#INF"},
        // Negative infinity has no form of its own; the scaling saturates.
        {-kInfinity, "-0e512"},
        // Extended precision decides the 15th digit here; doubles would give ...657 / ...061.
        {68.71101821536574, "68.7110182153658"},
        {0.42297022720609934, "0.422970227206099"},
        {1.5e3, "1500"},
        {42, "42"},
        {0.5, "0.5"},
        {0.00125, "0.00125"},
        {1.5e-7, "1.5e-7"},
        {1.7976931348623157e308, "1.79769313486232e308"},
        {5e-324, "4.94065645841247e-324"},
        {2.2250738585072014e-308, "2.2250738585072e-308"},
        {-123.456, "-123.456"},
        {99999999999999.9, "99999999999999.9"},
        {999999999999999.9, "1e15"},  // rounds up into the next decade
        {0.0009999999999999999, "0.001"},
        {1e-5, "1e-5"},
        {1e100, "1e100"},
        {1e-100, "1e-100"},
        {12345678.9, "12345678.9"},
        {3.14159265358979, "3.14159265358979"},
        {-1e-300, "-1e-300"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(Format(c.x), c.text) << "x = " << c.x;
    }
}

TEST_F(NumberTextTest, FormatNumberFillsABufferAndReturnsTheLength) {
    char buffer[kNumberTextMaxBytes];
    const double widest[] = {-1.23456789012345e-300, -0.00123456789012345, -123456789012345.0,
                             -1.23456789012345e100};
    for (double x : widest) {
        const int32_t length = FormatNumber(x, buffer);
        EXPECT_LT(length, kNumberTextMaxBytes);
        EXPECT_EQ(int32_t(std::strlen(buffer)), length);
    }
}

// Integers below 2^63 are written from their digits; the texts must be the scaling's, at the
// edges of that path and beyond them.
TEST_F(NumberTextTest, IntegersKeepTheScalingsTexts) {
    const FormatCase cases[] = {
        {-0.0, "0"},
        {-1, "-1"},
        {-42, "-42"},
        {12345678, "12345678"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {1e15, "1e15"},
        {1000000000000001.0, "1e15"},
        {1000000000000002.0, "1e15"},                 // a fraction 0.2 of the last digit: down
        {1000000000000004.0, "1.00000000000001e15"},  // 0.4 already rounds up
        {1000000000000006.0, "1.00000000000001e15"},
        {9007199254740992.0, "9.00719925474099e15"},  // 2^53
        {9007199254740994.0, "9.007199254741e15"},
        {-9007199254740992.0, "-9.00719925474099e15"},
        {9999999999999998.0, "1e16"},
        {1e16, "1e16"},
        {1e17, "1e17"},
        {100000000000000016.0, "1e17"},
        {999999999999999616.0, "1e18"},
        {1e18, "1e18"},
        {123456789012345678.0, "1.23456789012346e17"},
        {4611686018427387904.0, "4.61168601842739e18"},  // 2^62
        {9223372036854774784.0, "9.22337203685478e18"},  // the largest double below 2^63
        {-9223372036854774784.0, "-9.22337203685478e18"},
        {9223372036854775807.0, "9.22337203685478e18"},  // 2^63 - 1, which is 2^63 as a double
        {1e19, "1e19"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(Format(c.x), c.text) << "x = " << c.x;
    }
}

TEST_F(NumberTextTest, IntegerTextsAreTheScalingsEverywhere) {
    char fast[kNumberTextMaxBytes];
    char scaled[kNumberTextMaxBytes];
    int32_t mismatches = 0;
    auto check = [&](double x) {
        for (double v : {x, -x}) {
            int32_t n = FormatNumber(v, fast);
            int32_t m = FormatNumberByScaling(v, scaled);
            if ((n != m || std::strcmp(fast, scaled) != 0) && ++mismatches <= 10) {
                ADD_FAILURE() << std::to_string(v) << ": " << fast << " instead of " << scaled;
            }
        }
    };
    for (int32_t k = 0; k <= 100000; ++k) check(k);
    std::mt19937_64 random(20240611);
    double power = 1;
    for (int32_t decade = 0; decade <= 19; ++decade, power *= 10) {
        // Around the power of ten: the neighbouring doubles on both sides.
        double below = power, above = power;
        for (int32_t j = 0; j < 64; ++j) {
            check(above);
            check(below);
            above = std::nextafter(above, kInfinity);
            below = std::nextafter(below, 0.0);
        }
        // Anywhere in the decade, rounded to the doubles there.
        for (int32_t j = 0; j < 20000; ++j) {
            double x = std::floor(power * (1 + 9 * std::ldexp(double(random() >> 11), -53)));
            if (x < 0x1p63) check(x);
        }
    }
    // The top of the path: the doubles just below 2^63, and 2^63 itself.
    double top = 0x1p63;
    for (int32_t j = 0; j < 64; ++j, top = std::nextafter(top, 0.0)) check(top);
    EXPECT_EQ(mismatches, 0);
}

struct ParseCase {
    const char* text;
    double value;
};

TEST_F(NumberTextTest, ParsesTheLanguagesForms) {
    const ParseCase cases[] = {
        {" -12.5e2", -1250},
        {"3,25", 3.25},
        {"1e400", kInfinity},
        {"7e-", 7},
        {"", 0},
        {"1#INF", kInfinity},
        {"-1#INF", kInfinity},
        {"#INF", kInfinity},
        {"2#INF", 2},
        {"--5", 5},
        {"+-+-5", 5},
        {"\t 5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"-", 0},
        {"1e-400", 0},
        {"1 e 3", 1000},
        {"1e--3", 1000},
        {"1e+-3", 0.001},
        {".5", 0.5},
        {"5.", 5},
        {"1e0", 1},
        {"-0", 0},
        // The scale saturates at 10^511, and huge exponents do not wrap round.
        {"1e99999999999999999999", kInfinity},
        {"1e-99999999999999999999", 0},
        {"1e4294967297", kInfinity},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(TextToNumber(c.text), c.value) << "text '" << c.text << "'";
    }
    EXPECT_EQ(TextToNumber(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(TextToNumber(Text()), 0);
}

TEST_F(NumberTextTest, ParsingRoundsOnceFromExtendedPrecision) {
    // Double arithmetic would be one unit in the last place off for the first two.
    EXPECT_EQ(Bits(TextToNumber("2515.833")), Bits(2515.833));
    EXPECT_EQ(Bits(TextToNumber("0.5812")), Bits(0.5812));
    // One unit above the nearest double: the digits of the language, not a correctly rounded
    // library conversion.
    EXPECT_EQ(Bits(TextToNumber("6.91583e+113")), Bits(std::nextafter(6.91583e113, kInfinity)));
    EXPECT_EQ(TextToNumber("6.91583e+113"), 6.915830000000001e113);
}

TEST_F(NumberTextTest, SignAndStopRules) {
    EXPECT_TRUE(std::signbit(TextToNumber("-abc")));  // the sign stays on a zero
    EXPECT_FALSE(std::signbit(TextToNumber("-")));    // the end of the text gives plain 0
    EXPECT_EQ(TextToNumber(Text::FromBytes("12\0"
                                           "34",
                                           5)),
              12);  // a zero byte ends it
}

// Random doubles over the whole range: what is printed reads back within one unit in the
// 15th significant digit.
TEST_F(NumberTextTest, RoundTripsRandomDoubles) {
    std::mt19937_64 random(20240611);
    int32_t checked = 0;
    for (int32_t i = 0; i < 200000; ++i) {
        double x;
        const uint64_t bits = random();
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x) || x == 0) continue;
        const Text text = NumberToText(x);
        const double back = TextToNumber(text);
        const double magnitude = std::fabs(x);
        const double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 14);
        ASSERT_LE(std::fabs(back - x), unit * 1.000001)
            << "x = " << x << " text " << text.Bytes() << " back " << back;
        ++checked;
    }
    EXPECT_GT(checked, 190000);
}

// Numbers a program meets (counts, money, measured values): a printed number read back prints
// the same text again.
TEST_F(NumberTextTest, PrintedDecimalsReadBackToTheSameText) {
    std::mt19937 random(7);
    for (int32_t i = 0; i < 20000; ++i) {
        const int64_t digits = int64_t(random() % 1000000000);
        const int32_t places = int32_t(random() % 9);
        const double x = double(digits) / std::pow(10.0, places);
        const double back = TextToNumber(NumberToText(x));
        EXPECT_EQ(Format(back), Format(x));
    }
}

}  // namespace
