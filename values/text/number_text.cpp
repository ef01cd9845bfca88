// The two conversions between numbers and texts. Their exact digits are part of the language:
// programs print numbers and read them back, and number literals are parsed here. Both work
// in the x87 extended format (64-bit mantissa, nearest-even after every operation) with
// decimal constants that are the doubles nearest to their values; with plain double
// arithmetic about one number in forty would print a different 15th digit, and many literals
// would come out one unit in the last place off.
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#include "values/text/text.h"

static_assert(LDBL_MANT_DIG == 64,
              "number conversions need the x87 extended long double (64-bit mantissa); a port "
              "to another processor must emulate it here");

namespace {

// Every constant is written as a double literal and only then widened: the digits depend on
// the doubles nearest to 10^k, not on the exact powers.
struct PowerStep {
    int32_t k;
    long double up;    // the double nearest to 10^k
    long double down;  // the double nearest to 10^-k
};

constexpr PowerStep kPowerSteps[] = {
    {256, 1e256, 1e-256}, {128, 1e128, 1e-128}, {64, 1e64, 1e-64},
    {32, 1e32, 1e-32},    {16, 1e16, 1e-16},    {8, 1e8, 1e-8},
    {4, 1e4, 1e-4},       {2, 1e2, 1e-2},       {1, 1e1, 1e-1},
};

// Scaling of magnitudes below 1: each step lifts a value below `below` by 10^k, overshooting
// by one decade so that the following steps see a value of at least `below`.
struct SmallStep {
    long double below;
    long double factor;
    int32_t k;
};

constexpr SmallStep kSmallSteps[] = {
    {1e-256, 1e257, 257}, {1e-128, 1e129, 129}, {1e-64, 1e65, 65}, {1e-32, 1e33, 33},
    {1e-16, 1e17, 17},    {1e-8, 1e9, 9},       {1e-4, 1e5, 5},    {0.01, 1000.0, 3},
    {0.1, 100.0, 2},      {1.0, 10.0, 1},
};

constexpr long double kTenToSeven = 1e7;
constexpr long double kTenToEight = 1e8;
constexpr long double kOneTenth = 0.1;
// Added before truncating: rounds the 15th digit up when the rest is 0.4 of its unit or more.
constexpr long double kDigitRounding = 6e-8;
constexpr long double kTen = 10.0;

// Exponents are read up to this value; the scale saturates at 10^511 long before, so a
// longer run of digits only has to be kept from wrapping round.
constexpr int32_t kExponentCap = 100000;

// Toward zero; a value that is not finite (only the scaling of infinity produces one) gives 0.
int64_t TruncateToInt(long double d) {
    if (!(d > -9.2e18L && d < 9.2e18L)) return 0;
    return int64_t(d);
}

// The digits of 0 … 99 in pairs.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint64_t kPowersOfTen[] = {1,
                                     10,
                                     100,
                                     1000,
                                     10000,
                                     100000,
                                     1000000,
                                     10000000,
                                     100000000,
                                     1000000000,
                                     10000000000,
                                     100000000000,
                                     1000000000000,
                                     10000000000000,
                                     100000000000000,
                                     1000000000000000,
                                     10000000000000000,
                                     100000000000000000,
                                     1000000000000000000,
                                     10000000000000000000u};

char* WriteUnsigned(char* p, uint64_t n) {
    // The number of digits from the bit length: t is log10(2) times it, rounded down, which
    // is the count or one more than it.
    int32_t t = ((64 - __builtin_clzll(n | 1)) * 1233) >> 12;
    int32_t count = t + (n >= kPowersOfTen[t] ? 1 : 0);
    if (count == 0) count = 1;
    char* end = p + count;
    char* q = end;
    while (n >= 100) {
        q -= 2;
        std::memcpy(q, kDigitPairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10) {
        q -= 2;
        std::memcpy(q, kDigitPairs + 2 * n, 2);
    } else {
        *--q = char('0' + n);
    }
    return end;
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// The integer path: the text of an integer below 2^63 in magnitude, written from its digits,
// for exactly the text the scaling gives; false leaves the number to the scaling.
//
// Why the texts agree: the scaling multiplies the magnitude by the doubles nearest to 10^-k
// (at most five of them, each within 5.6e-17 of its power, every product rounded in the
// 64-bit mantissa), so m = |x| / 10^e comes out within 1.5e-16 of its exact value, and the
// fifteen digits d = m 10^14 are off by at most 0.15 of a unit of the last digit. They get 0.6
// of a unit added and are truncated. Below 10^15 the exact d is an integer, so the digits are
// the integer's own; the decade e is found exactly as well, since an integer lies at least
// 10^-15 of itself away from a power of ten. From 10^15 on, d is the first fifteen digits plus
// a fraction t of the last one, and the truncation rounds up where t + 0.6 reaches 1: surely
// so for t >= 0.55, surely not for t < 0.25; between those, close to a power of ten (where the
// decade may come out one lower and be put right by the scaling's own carry) and where the
// rounding carries into a sixteenth digit, the scaling decides.
bool FormatInteger(double x, char* out, int32_t* length) {
    double magnitude = x < 0 ? -x : x;
    if (!(magnitude < 0x1p63)) return false;  // NaN too
    uint64_t n = uint64_t(magnitude);
    if (double(n) != magnitude) return false;
    char* p = out;
    if (x < 0) *p++ = '-';
    if (n < kPowersOfTen[15]) {
        p = WriteUnsigned(p, n);
        *p = '\0';
        *length = int32_t(p - out);
        return true;
    }
    int32_t digits = 16;
    while (digits < 19 && n >= kPowersOfTen[digits]) ++digits;
    uint64_t below = kPowersOfTen[digits - 1];
    if (n - below < kPowersOfTen[digits - 15] ||
        (digits < 19 && kPowersOfTen[digits] - n <= kPowersOfTen[digits - 14])) {
        return false;
    }
    uint64_t unit = kPowersOfTen[digits - 15];
    uint64_t q = n / unit;
    uint64_t r = n % unit;
    if (20 * r >= 11 * unit) {
        ++q;
        if (q == kPowersOfTen[15]) return false;
    } else if (4 * r >= unit) {
        return false;
    }
    char figures[16];
    WriteUnsigned(figures, q);  // fifteen digits
    int32_t kept = 15;
    while (kept > 1 && figures[kept - 1] == '0') --kept;
    *p++ = figures[0];
    if (kept > 1) {
        *p++ = '.';
        for (int32_t i = 1; i < kept; ++i) *p++ = figures[i];
    }
    *p++ = 'e';
    p = WriteUnsigned(p, uint64_t(digits - 1));
    *p = '\0';
    *length = int32_t(p - out);
    return true;
}

}  // namespace

int32_t FormatNumber(double x, char* out) {
    int32_t length;
    if (FormatInteger(x, out, &length)) return length;
    return FormatNumberByScaling(x, out);
}

int32_t FormatNumberByScaling(double x, char* out) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    char* p = out;
    if (bits == 0x7FF0000000000000ULL) {
        std::memcpy(out, "1#INF", 6);
        return 5;
    }
    if (x == 0 || x != x) {
        std::memcpy(out, "0", 2);
        return 1;
    }
    long double v = x;
    if (x < 0) {
        *p++ = '-';
        v = -v;
    }

    // Bring the magnitude to m in [1, 10) with x = m * 10^exponent.
    int32_t exponent = 0;
    if (v >= 1.0L) {
        for (const PowerStep& step : kPowerSteps) {
            if (v >= step.up) {
                v *= step.down;
                exponent += step.k;
            }
        }
    } else {
        for (const SmallStep& step : kSmallSteps) {
            if (v < step.below) {
                v *= step.factor;
                exponent -= step.k;
            }
        }
    }

    long double d = v * kTenToSeven + kDigitRounding;
    if (d >= kTenToEight) {
        d *= kOneTenth;
        exponent += 1;
    }
    const int64_t high = TruncateToInt(d);
    const int64_t low = TruncateToInt((d - (long double)high) * kTenToSeven);

    // Fifteen significant digits: the eight of the integer part, then seven after it.
    char digits[32];
    char* end = WriteUnsigned(digits, uint64_t(high));
    char low_digits[8];
    char* low_end = WriteUnsigned(low_digits, uint64_t(low));
    const int32_t low_count = int32_t(low_end - low_digits);
    for (int32_t i = low_count; i < 7; ++i) *end++ = '0';
    std::memcpy(end, low_digits, size_t(low_count));
    end += low_count;
    int32_t kept = int32_t(end - digits);
    while (kept > 1 && digits[kept - 1] == '0') --kept;

    if (exponent >= 0 && exponent <= 14) {
        for (int32_t i = 0; i <= exponent; ++i) *p++ = i < kept ? digits[i] : '0';
        if (kept > exponent + 1) {
            *p++ = '.';
            for (int32_t i = exponent + 1; i < kept; ++i) *p++ = digits[i];
        }
    } else if (exponent >= -3 && exponent <= -1) {
        *p++ = '0';
        *p++ = '.';
        for (int32_t i = 0; i < -exponent - 1; ++i) *p++ = '0';
        for (int32_t i = 0; i < kept; ++i) *p++ = digits[i];
    } else {
        *p++ = digits[0];
        if (kept > 1) {
            *p++ = '.';
            for (int32_t i = 1; i < kept; ++i) *p++ = digits[i];
        }
        *p++ = 'e';
        if (exponent < 0) *p++ = '-';
        p = WriteUnsigned(p, uint64_t(exponent < 0 ? -int64_t(exponent) : exponent));
    }
    *p = '\0';
    return int32_t(p - out);
}

Text NumberToText(double x) {
    char buffer[kNumberTextMaxBytes];
    const int32_t length = FormatNumber(x, buffer);
    return Text::FromBytes(buffer, length);
}

double TextToNumber(const char* c_string) {
    if (c_string == nullptr) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(c_string);

    bool negative = false;
    while (*p == ' ' || *p == '\t' || *p == '+' || *p == '-') {
        if (*p == '-') negative = !negative;
        ++p;
    }
    if (*p == '\0') return 0;

    long double value = 0;
    while (IsDigit(*p)) {
        value = value * kTen + (long double)(*p - '0');
        ++p;
    }
    // Both separators are accepted: texts typed on Czech systems use the comma.
    if (*p == '.' || *p == ',') {
        ++p;
        long double place = 1;
        while (IsDigit(*p)) {
            place *= kTen;
            value += (long double)(*p - '0') / place;
            ++p;
        }
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 'E' || *p == 'e') {
        ++p;
        bool exponent_negative = false;
        while (*p == ' ' || *p == '\t' || *p == '+' || *p == '-') {
            if (*p == '-') exponent_negative = !exponent_negative;
            ++p;
        }
        int32_t n = 0;
        while (IsDigit(*p)) {
            n = n * 10 + (*p - '0');
            if (n > kExponentCap) n = kExponentCap;
            ++p;
        }
        // Each step at most once: the scale saturates at 10^511, far beyond any double.
        if (n != 0) {
            for (const PowerStep& step : kPowerSteps) {
                if (n >= step.k) {
                    value *= exponent_negative ? step.down : step.up;
                    n -= step.k;
                }
            }
        }
    }
    // The text NumberToText gives +infinity; its "1" (or nothing) before "#INF" carries no
    // value, and the sign is not read back.
    if (std::strncmp(reinterpret_cast<const char*>(p), "#INF", 4) == 0 &&
        (value == 0 || value == 1)) {
        return std::numeric_limits<double>::infinity();
    }
    const double rounded = double(value);
    return negative ? -rounded : rounded;
}

double TextToNumber(const Text& t) {
    return TextToNumber(t.Bytes());
}
