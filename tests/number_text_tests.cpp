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
