// NUM expressions: constants and literals, arithmetic with its rounding points, the
// mathematical functions with their x87 behaviours, numbers from texts, time numbers, and
// the operand fetch functions.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/number.h"
#include "engine/operands.h"
#include "exec_test_support.h"
#include "graphics/media/colour.h"
#include "startup/base/random.h"
#include "values/time/time_number.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test builds expression nodes, places them in bodies, loads the program, compiles the
// expressions and runs the code. The order matters: texts, variables and bodies are added before
// Load, and CompileAt is called after it, on the item numbers collected earlier.
class NumberTest : public EngineTest {
protected:
    // Evaluates every expression (each compiled as NUM) and returns the results rounded to
    // double, as a variable would store them.
    std::vector<double> EvalAll(const std::vector<Node>& exprs) {
        // Body returns the number of the body item, and the expression placed in it is the item
        // after, hence the + 1. All bodies are built before the single Load, so one program holds
        // every expression.
        std::vector<int32_t> items;
        for (const Node& e : exprs) items.push_back(Body({e}) + 1);
        Load();
        std::vector<double> results;
        for (int32_t i : items) {
            int32_t p = CompileAt(CompileNum, i);
            EXPECT_GE(p, 0) << "item " << i << " did not compile";
            // A failed compile still pushes a value, so results keep the same index as exprs and
            // Check reports the right case. Running a position of -1 would read outside the code.
            results.push_back(p >= 0 ? double(RunNum(p)) : -12345.0);
        }
        return results;
    }
    struct Case {
        const char* what;
        Node expr;
        double expected;
    };
    // Evaluates all cases in one program and compares them by index. The comparison is exact, with
    // no tolerance, so an expected value must be the very double that the run-time stores.
    void Check(const std::vector<Case>& cases) {
        std::vector<Node> exprs;
        for (const Case& c : cases) exprs.push_back(c.expr);
        std::vector<double> got = EvalAll(exprs);
        for (size_t k = 0; k < cases.size(); ++k) {
            // NaN compares unequal to itself, so a case that expects NaN is tested with isnan; its
            // sign and payload are not looked at.
            if (std::isnan(cases[k].expected)) {
                EXPECT_TRUE(std::isnan(got[k])) << cases[k].what << " gave " << got[k];
            } else {
                EXPECT_EQ(got[k], cases[k].expected) << cases[k].what;
                // 0.0 == -0.0 holds, so the equality above would let a wrong zero pass. The sign
                // check separates them, as for (- 0 14) mod 7, which must give -0.0.
                EXPECT_EQ(std::signbit(got[k]), std::signbit(cases[k].expected)) << cases[k].what;
            }
        }
    }
};

Node Un(int32_t id, Node x) {
    return Op(id, {std::move(x)});
}

// The results differ from the mathematical factorial in places: 0 gives 0, not 1, and a negative
// argument multiplies up to -1, so -3 gives -3 * -2 * -1 = -6 and -4 gives 24. From 171 on the
// magnitude exceeds the largest double and the stored result is an infinity with the sign of the
// product.
TEST_F(NumberTest, Factorial) {
    Check({
        {"fact 0", Un(103, Lit("0")), 0},
        {"fact 5", Un(103, Lit("5")), 120},
        {"fact 170", Un(103, Lit("170")), 7.257415615307994e306},
        {"fact 171", Un(103, Lit("171")), kInf},
        {"fact 1000", Un(103, Lit("1000")), kInf},
        {"fact -3", Un(103, Lit("-3")), -6},
        {"fact -4", Un(103, Lit("-4")), 24},
        {"fact -171", Un(103, Lit("-171")), -kInf},
        {"fact 2.5 (to even)", Un(103, Lit("2.5")), 2},
        {"fact NaN", Un(103, Un(102, Lit("-1"))), -kInf},
    });
}

// trunc yields a signed 32-bit result: 2147483648 has only bit 31 set and comes back as
// -2147483648, and 4294967296 is 2^32, whose low 32 bits are 0. frac keeps the sign of its operand
// and is not bound to that range.
TEST_F(NumberTest, TruncAndFrac) {
    Check({
        {"trunc 2147483648.5", Un(99, Lit("2147483648.5")), -2147483648.0},
        {"trunc 4294967296", Un(99, Lit("4294967296")), 0},
        {"trunc -7.9", Un(99, Lit("-7.9")), -7},
        {"trunc 1E19 (beyond 64 bits)", Un(99, Lit("1E19")), 0},
        {"frac -7.25", Un(100, Lit("-7.25")), -0.25},
        {"frac 2.75", Un(100, Lit("2.75")), 0.75},
        // The fraction stays a fraction beyond 32 bits.
        {"frac 4294967296.5", Un(100, Lit("4294967296.5")), 0.5},
    });
}

// With a single operand, minus negates and division gives the reciprocal. With more than two,
// operators work from left to right: pow 2 3 2 is (2^3)^2 = 64, and mod 10 4 3 is (10 mod 4) mod 3
// = 2. A remainder takes the sign of the dividend, so -7 mod 3 is -1 while 7 mod -3 is 1. The
// products by 1 make the dividend a computed value instead of a literal.
TEST_F(NumberTest, ArithmeticAndItsRoundingPoints) {
    Check({
        {"- 5", Op(40, {Lit("5")}), -5},
        {"/ 4", Op(42, {Lit("4")}), 0.25},
        {"/ 1 0", Op(42, {Lit("1"), Lit("0")}), kInf},
        {"/ 0 0", Op(42, {Lit("0"), Lit("0")}), kNaN},
        {"mod -7 3", Op(89, {Lit("-7"), Lit("3")}), -1},
        {"mod 7 -3", Op(89, {Lit("7"), Lit("-3")}), 1},
        {"mod 7 0", Op(89, {Lit("7"), Lit("0")}), kNaN},
        {"mod 10 4 3", Op(89, {Lit("10"), Lit("4"), Lit("3")}), 2},
        {"mod 5.5 2", Op(89, {Lit("5.5"), Lit("2")}), 1.5},
        // Integral dividends by a constant take the integer path; its remainders must be
        // fprem's, up to the largest dividends and divisors it takes.
        {"mod (* 9007199254740991 1) 7",
         Op(89, {Op(41, {Lit("9007199254740991"), Lit("1")}), Lit("7")}), 3},
        {"mod (* 4503599627370495 1) 4294967295",
         Op(89, {Op(41, {Lit("4503599627370495"), Lit("1")}), Lit("4294967295")}),
         double(4503599627370495 % 4294967295LL)},
        {"mod (* 4503599627370494 1) 3",
         Op(89, {Op(41, {Lit("4503599627370494"), Lit("1")}), Lit("3")}),
         double(4503599627370494LL % 3)},
        {"mod (* 4294967294 1) 4294967295",
         Op(89, {Op(41, {Lit("4294967294"), Lit("1")}), Lit("4294967295")}), 4294967294.0},
        {"mod (* 4294967295 3) 4294967295",
         Op(89, {Op(41, {Lit("4294967295"), Lit("3")}), Lit("4294967295")}), 0},
        {"mod (- 0 14) 7", Op(89, {Op(40, {Lit("0"), Lit("14")}), Lit("7")}), -0.0},
        {"mod (- 0 15) -7", Op(89, {Op(40, {Lit("0"), Lit("15")}), Lit("-7")}), -1},
        {"mod (* 1E18 9) 4294967295", Op(89, {Op(41, {Lit("1E18"), Lit("9")}), Lit("4294967295")}),
         double(fmodl(9e18L, 4294967295.0L))},
        {"mod (* 4611686018427387904 1) 3",
         Op(89, {Op(41, {Lit("4611686018427387904"), Lit("1")}), Lit("3")}), 1},
        {"mod (* 1E19 1) 7 (beyond 2^63)", Op(89, {Op(41, {Lit("1E19"), Lit("1")}), Lit("7")}),
         double(fmodl(1e19L, 7.0L))},
        {"mod (/ 7 2) 2", Op(89, {Op(42, {Lit("7"), Lit("2")}), Lit("2")}), 1.5},
        {"pow 2 3 2", Op(111, {Lit("2"), Lit("3"), Lit("2")}), 64},
        {"+ 1 2 3 4", Op(39, {Lit("1"), Lit("2"), Lit("3"), Lit("4")}), 10},
        {"- 10 1 2", Op(40, {Lit("10"), Lit("1"), Lit("2")}), 7},
        {"* 2 3 4", Op(41, {Lit("2"), Lit("3"), Lit("4")}), 24},
        {"/ 100 5 4", Op(42, {Lit("100"), Lit("5"), Lit("4")}), 5},
        // Each step is rounded to double: 1E16 + 1 stays 1E16 (ties to even) twice over,
        // where an unrounded accumulator would reach 1E16 + 2.
        {"+ 1E16 1 1", Op(39, {Lit("1E16"), Lit("1"), Lit("1")}), 1e16},
        {"+ 0.1 0.2", Op(39, {Lit("0.1"), Lit("0.2")}), 0.30000000000000004},
        // An extended-precision operand enters the accumulator unrounded: sqrt 2 squared
        // in extended precision rounds to exactly 2.
        {"* sqrt2 sqrt2", Op(41, {Un(102, Lit("2")), Un(102, Lit("2"))}), 2},
    });
}

// Compares compiled remainders with fmodl over many dividends. The code is compiled once and run
// again after each change of the variable, which it reads at run time.
TEST_F(NumberTest, RemainderByConstantsMatchesFpremOnManyDividends) {
    int32_t x = NumberVar(0);
    const char* divisors[] = {"2", "3", "7", "10", "1000003", "4294967295", "-7", "2147483648"};
    std::vector<int32_t> items;
    for (const char* d : divisors) {
        // Two shapes are built for each divisor, the variable itself and its product with 1, so
        // entry j of items and code belongs to divisors[j / 2].
        items.push_back(Body({Op(89, {Read(x), Lit(d)})}) + 1);
        items.push_back(Body({Op(89, {Op(41, {Read(x), Lit("1")}), Lit(d)})}) + 1);
    }
    Load();
    std::vector<int32_t> code;
    for (int32_t i : items) code.push_back(CompileAt(CompileNum, i));
    // A fixed seed and a plain recurrence, wrapping modulo 2^64, give the same dividends on each
    // run, so a failure can be repeated.
    uint64_t state = 12345;
    for (int k = 0; k < 4000; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Dividends of every size up to beyond 2^53, both signs, some just below multiples.
        int shift = int(state >> 58);
        double value = double(int64_t(state >> 8) >> shift);
        // Every third dividend is moved to one below a multiple of 7, where a quotient rounded up
        // by mistake would show: 20 becomes 14 - 1 = 13, with remainder 6. A value below 7 becomes
        // -1, which brings in a negative dividend.
        if (k % 3 == 0) value = std::floor(value / 7) * 7 - 1;
        NumberTable.Set(GlobalLink(x).value_index, value);
        for (size_t j = 0; j < code.size(); ++j) {
            double d = std::atof(divisors[j / 2]);
            double expected = double(fmodl(value, d));
            double got = double(RunNum(code[j]));
            ASSERT_EQ(got, expected) << value << " mod " << d;
            // A zero remainder must carry the sign of the dividend, which the equality above
            // cannot tell.
            ASSERT_EQ(std::signbit(got), std::signbit(expected)) << value << " mod " << d;
        }
    }
}

TEST_F(NumberTest, AssignedSumsKeepTheExtendedRounding) {
    // 1 + (2^-53 + 2^-105): rounded once to double it is 1 + 2^-52; rounded to the 64-bit
    // mantissa first it is the midpoint 1 + 2^-53, which then rounds to even, 1.
    int32_t x = NumberVar(1);
    // y takes a second path through the same kind of assignment with exact values: 2 + 3 = 5, then
    // 5 - 0.25 = 4.75.
    int32_t y = NumberVar(2);
    int32_t body =
        Body({Assign(x, Op(39, {Read(x), Lit("1.1102230246251568E-16")})),
              Assign(y, Op(39, {Read(y), Lit("3")})), Assign(y, Op(40, {Read(y), Lit("0.25")}))});
    LoadAndCompile();
    int32_t start = ProgramLink(body).code_start;
    // The dump shows that the assignment and its sum were compiled into one combined instruction.
    // Without this check the result below could come from separate instructions, and the combined
    // one would go untested.
    EXPECT_EQ(DumpNames(start + 1, 1), "real:=+2(g,c)");
    RunBody(body);
    // An addition rounded straight to double would store 1 + 2^-52 here, so exactly 1.0 shows that
    // both roundings took place.
    EXPECT_EQ(Global(x), 1.0);
    EXPECT_EQ(Global(y), 4.75);
}

// From 2^63 on, sin and cos hand back their operand unchanged, while tan and cot give NaN. arccot
// follows arctan(1 / x), so -1 gives -pi/4 and not 3pi/4, and 0 gives pi/2. The expected value for
// cot 1 is worked out in long double and rounded once, as the run-time's own result is.
TEST_F(NumberTest, MathematicalFunctions) {
    Check({
        {"sqr -3", Un(424, Lit("-3")), 9},
        {"abs -2.5", Un(101, Lit("-2.5")), 2.5},
        {"sqrt -1", Un(102, Lit("-1")), kNaN},
        {"sin 0", Un(90, Lit("0")), 0},
        {"cos 0", Un(91, Lit("0")), 1},
        {"tan 0", Un(92, Lit("0")), 0},
        // At 2^63 and beyond, outside the instructions' range.
        {"sin 2^63", Un(90, Lit("9223372036854775808")), 9223372036854775808.0},
        {"cos -1E19", Un(91, Lit("-1E19")), -1e19},
        {"tan 2^63", Un(92, Lit("9223372036854775808")), kNaN},
        {"cot 1E300", Un(93, Lit("1E300")), kNaN},
        {"cot 1", Un(93, Lit("1")), double(1.0L / tanl(1.0L))},
        {"arcsin 2", Un(94, Lit("2")), kNaN},
        {"arccos 1", Un(95, Lit("1")), 0},
        {"arctan 1", Un(96, Lit("1")), 0.7853981633974483},
        {"arccot 0", Un(97, Lit("0")), 1.5707963267948966},
        {"arccot -1", Un(97, Lit("-1")), -0.7853981633974483},
        {"log 1000", Un(108, Lit("1000")), 3},
        {"log 0", Un(108, Lit("0")), -kInf},
        {"log -1", Un(108, Lit("-1")), kNaN},
        {"ln 1", Un(109, Lit("1")), 0},
        {"ln e", Un(109, N(105)), 1},
        {"exp 0", Un(110, Lit("0")), 1},
        {"exp 1", Un(110, Lit("1")), 2.718281828459045},
        {"exp -1", Un(110, Lit("-1")), 0.36787944117144233},
        {"exp 100000", Un(110, Lit("100000")), kInf},
        {"exp -100000", Un(110, Lit("-100000")), 0},
        {"deg_to_rad 180", Un(106, Lit("180")), 3.141592653589793},
        {"rad_to_deg pi", Un(107, N(98)), 180},
    });
}

// These ids are compiled without operands and each must yield its fixed number. The angles are in
// radians: deg315 is 7pi/4. pixel is 1/32, which agrees with FetchPixels turning 1.5 into 48.
TEST_F(NumberTest, ConstantsAndKeyCodes) {
    Check({
        {"digit 7", N(24), 7},
        {"pi", N(98), 3.141592653589793},
        {"deg315", N(120), 5.497787143782138},
        {"deg360", N(633), 6.283185307179586},
        {"pixel", N(634), 0.03125},
        {"minus_one", N(635), -1},
        {"113", N(113), 0},
        {"F1", N(134), 112},
        {"A", N(146), 65},
        {"Z", N(171), 90},
        {"keypad Enter", N(187), 173},
        {"digit key 0", N(198), 48},
        {"Esc", N(210), 27},
        {"Delete", N(222), 46},
        {"Pause", N(229), 19},
        {"Space", N(233), 32},
        {"right Alt", N(353), 165},
    });
}

// A literal can take its number from a named text as well as from digits. A lone minus sign counts
// as -1, a comma works as the decimal separator, and text after the number is ignored, so "16
// cells" is 16.
TEST_F(NumberTest, LiteralForms) {
    int32_t minus = AddText("-");
    int32_t comma = AddText("1,5");
    int32_t sixteen = AddText("16 cells");
    Check({
        {"name '-'", NamedLit(minus), -1},
        {"name '1,5'", NamedLit(comma), 1.5},
        {"name '16 cells'", NamedLit(sixteen), 16},
        {"digits -", Lit("-"), -1},
        {"digits 2.5E3", Lit("2.5E3"), 2500},
    });
}

// Time numbers are seconds counted from 1601-01-01 00:00, a Monday, so weekday 0 gives 1. Fields
// that are left out take their value from that moment: a year alone means 1 January. An impossible
// date such as 30 February gives 0, the same number as the starting moment itself.
TEST_F(NumberTest, TimeNumbers) {
    // The zone is state of the whole process and is read by the C library after tzset. Under UTC
    // the conversion of 1000 must return 1000, whatever zone the machine is set to.
    setenv("TZ", "UTC", 1);
    tzset();
    Check({
        {"time_make defaults", N(487), 0},
        {"time_make month 13", Op(487, {Slot(20488, {Lit("2000")}), Slot(20489, {Lit("13")})}), 0},
        {"time_make 1601-01-01 00:00:01.5",
         Op(487, {Slot(20493, {Lit("1")}), Slot(20494, {Lit("500")})}), 1.5},
        {"time_make 2024-02-30",
         Op(487, {Slot(20488, {Lit("2024")}), Slot(20489, {Lit("2")}), Slot(20490, {Lit("30")})}),
         0},
        {"weekday 0", Un(498, Lit("0")), 1},
        {"weekday 2000-01-01 (Saturday)", Un(498, Op(487, {Slot(20488, {Lit("2000")})})), 6},
        {"year of 2000-03-01",
         Un(495, Op(487, {Slot(20488, {Lit("2000")}), Slot(20489, {Lit("3")})})), 2000},
        {"day of 2000-02-29",
         Un(497, Op(487, {Slot(20488, {Lit("2000")}), Slot(20489, {Lit("2")}),
                          Slot(20490, {Lit("29")})})),
         29},
        {"hour of 23:59", Un(499, Op(487, {Slot(20491, {Lit("23")}), Slot(20492, {Lit("59")})})),
         23},
        {"ms of 1.25 s", Un(502, Lit("1.25")), 250},
        {"time_to_utc in UTC", Un(485, Lit("1000")), 1000},
    });
}

// In text_find, slot 20293 holds the text to look for and slot 20292 the text to search. Positions
// count from 0, so "ca" in "abcabc" is at 2, and -1 means not found. char_code looks at the first
// character: "ca" gives 99, the code of c.
TEST_F(NumberTest, NumbersFromTexts) {
    int32_t abc = AddText("abcabc");
    int32_t c = AddText("ca");
    int32_t empty = AddText("");
    int32_t lines = AddText("a\r\nb\r\nc");
    int32_t number = AddText(" 12.5");
    Check({
        {"text_length", Un(284, TextLit(abc)), 6},
        {"text_find ca", Op(291, {Slot(20293, {TextLit(c)}), Slot(20292, {TextLit(abc)})}), 2},
        {"text_find absent", Op(291, {Slot(20293, {TextLit(lines)}), Slot(20292, {TextLit(abc)})}),
         -1},
        {"text_find empty", Op(291, {Slot(20293, {TextLit(empty)}), Slot(20292, {TextLit(abc)})}),
         0},
        {"char_code", Un(296, TextLit(c)), 99},
        {"char_code empty", Un(296, TextLit(empty)), 0},
        {"text_lines", Un(380, TextLit(lines)), 3},
        {"text_to_num", Un(286, TextLit(number)), 12.5},
    });
}

// Both forms of id 104 advance the one RandomSeed, so the order of the two runs decides the
// expected values: the second must continue from the state that the first left behind.
TEST_F(NumberTest, RandomDrawsFromTheSharedGenerator) {
    std::vector<int32_t> items = {Body({N(104)}) + 1, Body({Un(104, Lit("10"))}) + 1};
    Load();
    int32_t plain = CompileAt(CompileNum, items[0]);
    int32_t times = CompileAt(CompileNum, items[1]);
    // From seed 0 the step seed * 214013 + 2531011 leaves 2531011, which divided by 2^32 is the
    // first draw.
    RandomSeed = 0;
    EXPECT_EQ(double(RunNum(plain)), 2531011.0 * 0x1p-32);
    // The step is repeated in uint32_t, because the generator's state wraps modulo 2^32.
    uint32_t second = 2531011u * 214013u + 2531011u;
    // The scaling by 10 is done in long double and rounded to double once at the end; rounding the
    // draw first could change the last bit.
    EXPECT_EQ(double(RunNum(times)), double((long double)second * 0x1p-32L * 10));
}

TEST_F(NumberTest, ReturnCodeReadsTheExitCode) {
    int32_t item = Body({N(245)}) + 1;
    Load();
    int32_t p = CompileAt(CompileNum, item);
    // 4000000000 is above the largest signed 32-bit value. Read as signed it would come out as
    // -294967296, so the result shows that the exit code is taken as unsigned.
    ExitCode = 4000000000u;
    EXPECT_EQ(double(RunNum(p)), 4e9);
}

// The three items are an id that is not known, sin without its operand and + without operands. A
// refused expression must also leave no code behind, which the final count checks.
TEST_F(NumberTest, UnknownIdsAndMissingOperandsDoNotCompile) {
    std::vector<int32_t> items = {Body({N(9999)}) + 1, Body({N(90)}) + 1, Body({N(39)}) + 1};
    Load();
    for (int32_t i : items) EXPECT_EQ(CompileAt(CompileNum, i), -1) << i;
    EXPECT_EQ(ExecCode.count, 0);
}

// The fetch functions take no argument: they evaluate the number whose code cur points at and
// convert it to the integer form an operand needs.
TEST_F(NumberTest, FetchFunctions) {
    struct FetchCase {
        const char* literal;
        int32_t (*fetch)();
        int32_t expected;
    };
    // Conversions round to nearest with ties to even: 0.5 gives 0 and 1.5 gives 2. 3E9 does not
    // fit 32 bits and gives the lowest int32_t. Colour levels are held within 0 to 255. The scales
    // show in the results: 1.5 * 32 = 48 pixels, 0.0015 * 1000 = 1.5 and so 2 milliseconds, 0.5 *
    // 64 = 32, and 10 * 18.2 = 182 ticks.
    const FetchCase cases[] = {
        {"0.5", FetchInt, 0},
        {"1.5", FetchInt, 2},
        {"-0.5", FetchInt, 0},
        {"3E9", FetchInt, -2147483648},
        {"1.2", FetchColourLevel, 255},
        {"-0.1", FetchColourLevel, 0},
        {"0.5", FetchColourLevel, 128},
        {"1.5", FetchPixels, 48},
        {"0.0015", FetchMilliseconds, 2},
        {"0.5", FetchScaled64, 32},
        {"1", FetchTicks, 18},
        {"10", FetchTicks, 182},
    };
    std::vector<int32_t> items;
    for (const FetchCase& c : cases) items.push_back(Body({Lit(c.literal)}) + 1);
    // The square root of -1 provides a NaN, for which the table above has no literal.
    int32_t nan_item = Body({Un(102, Lit("-1"))}) + 1;
    Load();
    for (size_t k = 0; k < items.size(); ++k) {
        int32_t p = CompileAt(CompileNum, items[k]);
        // CompileAt gives an offset, while cur is a pointer into the code, so it has to be set for
        // each item before its fetch.
        cur = ExecCode.items + p;
        EXPECT_EQ(cases[k].fetch(), cases[k].expected) << cases[k].literal;
    }
    int32_t p = CompileAt(CompileNum, nan_item);
    cur = ExecCode.items + p;
    EXPECT_EQ(FetchColourLevel(), 0);
    // cur is set back to the start of the same number, so that the second fetch does not depend on
    // where the first one left it.
    cur = ExecCode.items + p;
    EXPECT_EQ(FetchFileTime(), 0);
}

TEST(FileTimeTest, TheProductIsRoundedOnce) {
    // 282616419.83221555 s is 2826164198322155.4756 units: rounding to a double first gives
    // ...155.5, which ties to the even ...156.
    EXPECT_EQ(FileTimeOf(282616419.83221555), 2826164198322155);
    // One second is 10000000 units, so 0.25 s is 2500000. A part of a unit is rounded to nearest
    // and not cut off, which is why 2^-24 s gives 1. Times before the start, and those too large
    // for 64 bits, give 0.
    EXPECT_EQ(FileTimeOf(0.25), 2500000);
    EXPECT_EQ(FileTimeOf(0x1p-24), 1);  // 0.596 units
    EXPECT_EQ(FileTimeOf(-1.0), 0);
    EXPECT_EQ(FileTimeOf(1e300), 0);
}

// The colours are red, green, blue, grey, black and white with red in the lowest byte, so 255 is
// pure red and 16711680 pure blue. The colour tables have to be built before an index is asked
// for.
TEST_F(NumberTest, FetchPaletteColourReadsRedFromTheLowByte) {
    BuildColourTables();
    const char* colours[] = {"255", "65280", "16711680", "8421504", "0", "16777215"};
    std::vector<int32_t> items;
    for (const char* c : colours) items.push_back(Body({Lit(c)}) + 1);
    Load();
    uint8_t red = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        int32_t p = CompileAt(CompileNum, items[k]);
        cur = ExecCode.items + p;
        uint8_t index = FetchPaletteColour();
        // The fetch must agree with a direct conversion of the same number. That alone would miss
        // a byte order swapped in both, so the index of red is kept and turned back into a colour
        // at the end.
        EXPECT_EQ(index, RgbToIndex(std::atof(colours[k]))) << colours[k];
        if (k == 0) red = index;
    }
    // Pure red is a colour of its own, not blue's.
    EXPECT_EQ(IndexToRgb(red) & 0xFF, 0xFFu);
}

TEST(TimeNumber, CalendarRoundTripsAndRejectsFields) {
    CalendarRecord c{};
    int64_t ft = 0;
    // The third field is the weekday. It is passed as 0 and does not stop the conversion; the way
    // back works it out from the date and yields 4.
    c = {2024, 2, 0, 29, 12, 34, 56, 789};
    ASSERT_TRUE(CalendarToFileTime(c, &ft));
    CalendarRecord back{};
    ASSERT_TRUE(FileTimeToCalendar(ft, &back));
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.weekday, 4);  // a Thursday
    EXPECT_EQ(back.hour, 12);
    EXPECT_EQ(back.minute, 34);
    EXPECT_EQ(back.second, 56);
    EXPECT_EQ(back.millisecond, 789);
    c = {1900, 2, 0, 29, 0, 0, 0, 0};  // 1900 was no leap year
    EXPECT_FALSE(CalendarToFileTime(c, &ft));
    // The day before the first representable one is refused, just as a negative file time is on
    // the way back.
    c = {1600, 12, 0, 31, 0, 0, 0, 0};
    EXPECT_FALSE(CalendarToFileTime(c, &ft));
    EXPECT_FALSE(FileTimeToCalendar(-1, &back));
    // 1970-01-01 is 11644473600 s after 1601-01-01.
    c = {1970, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(CalendarToFileTime(c, &ft));
    // 11644473600 s at 10000000 units a second.
    EXPECT_EQ(ft, 116444736000000000);
}

TEST(TimeNumber, LocalAndUtcFollowTheTimeZone) {
    // In a POSIX zone text the sign is reversed: CET-1 is one hour ahead of UTC. Summer time runs
    // from the last Sunday in March to the last Sunday in October, so noon local time is 11:00 UTC
    // in January and 10:00 UTC in July.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    CalendarRecord winter = {2023, 1, 0, 15, 12, 0, 0, 0};
    CalendarRecord summer = {2023, 7, 0, 15, 12, 0, 0, 0};
    int64_t w = 0, s = 0;
    ASSERT_TRUE(CalendarToFileTime(winter, &w));
    ASSERT_TRUE(CalendarToFileTime(summer, &s));
    EXPECT_EQ(LocalToUtcFileTime(w), w - 3600 * kFileTimeUnitsPerSecond);
    EXPECT_EQ(LocalToUtcFileTime(s), s - 7200 * kFileTimeUnitsPerSecond);
    EXPECT_EQ(UtcToLocalFileTime(LocalToUtcFileTime(s)), s);
    // The zone outlives the test, so it is set back to UTC for whatever runs later in the process.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_GT(LocalFileTimeNow(), int64_t(13200000000) * kFileTimeUnitsPerSecond);  // after 2019
}

// ---- the double arithmetic that stands in for the extended unit ----

uint64_t BitsOf(double x) {
    // Copying the bytes gives the exact representation. Comparing it tells -0.0 from 0.0 and one
    // NaN from another, neither of which == can do.
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
double FromBits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// What the extended unit gives, rounded to double by the store. Volatile keeps the compiler
// from folding it at its own precision.
double X87Sum(double x, double y) {
    volatile long double a = x, b = y;
    // Two roundings happen here: the sum is rounded to the precision of long double, then the
    // conversion rounds it to double. The comparison depends on long double being the 80-bit
    // format with its 64-bit mantissa.
    return double(a + b);
}
double X87Difference(double x, double y) {
    volatile long double a = x, b = y;
    return double(a - b);
}
double X87Product(double x, double y) {
    volatile long double a = x, b = y;
    return double(a * b);
}

// A repeatable generator: the same seed gives the same operands in each run.
struct Random {
    uint64_t state;
    uint64_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        uint64_t z = state;
        // The low bits of the bare recurrence repeat after short periods, and callers take
        // remainders and single bits from the result. The shifts and the multiplication bring the
        // high bits down into them.
        z = (z ^ (z >> 33)) * 0xff51afd7ed558ccdull;
        return z ^ (z >> 29);
    }
    // A double with the given binary exponent, a random mantissa of `bits` significant bits
    // and a random sign.
    double Make(int exponent, int bits) {
        // Bit 52 is set so that the mantissa lies in [2^52, 2^53); scaled by 2^(exponent - 52) the
        // result lies in [2^exponent, 2^(exponent + 1)).
        uint64_t mantissa = (Next() | (uint64_t(1) << 52)) & ((uint64_t(1) << 53) - 1);
        // Clears the lowest 53 - bits places: with bits = 3 the low 50 go and 3 remain, with 53
        // nothing is cleared. bits must lie between 1 and 53.
        mantissa &= ~((uint64_t(1) << (53 - bits)) - 1);
        mantissa |= uint64_t(1) << 52;
        double x = std::ldexp(double(mantissa), exponent - 52);
        return (Next() & 1) != 0 ? -x : x;
    }
};

// Checks every pair in both orders, bit for bit (NaN payloads and zero signs included).
void ExpectAllLikeX87(const std::vector<std::pair<double, double>>& pairs) {
    // The pair is copied into x and y, so the swap at the end of the inner loop leaves the list as
    // it was. A failed ASSERT leaves this helper at its first mismatch, but the calling test goes
    // on.
    for (auto [x, y] : pairs) {
        for (int swap = 0; swap < 2; ++swap) {
            ASSERT_EQ(BitsOf(ExtendedSum(x, y)), BitsOf(X87Sum(x, y))) << x << " + " << y;
            ASSERT_EQ(BitsOf(ExtendedDifference(x, y)), BitsOf(X87Difference(x, y)))
                << x << " - " << y;
            ASSERT_EQ(BitsOf(ExtendedProduct(x, y)), BitsOf(X87Product(x, y))) << x << " * " << y;
            std::swap(x, y);
        }
    }
}

TEST(ExtendedDoubleArithmetic, SpecialValuesGiveTheExtendedUnitsResults) {
    const double kMax = std::numeric_limits<double>::max();
    const double kMin = std::numeric_limits<double>::min();
    const double kTiny = std::numeric_limits<double>::denorm_min();
    const double specials[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        kInf,
        -kInf,
        kNaN,
        -kNaN,
        FromBits(0x7FF8000000000123),
        FromBits(0xFFF4000000000001),  // payloads, a signalling one
        kMax,
        -kMax,
        kMin,
        kTiny,
        -kTiny,
        3 * kTiny,
        kMin / 3,
        0x1p1023,
        0x1p-1022 + 0x1p-1074,
        1e308,
        1e-308,
        0.1,
        3.0,
        0x1p53,
        0x1p53 + 2,
        0x1p52 + 1,
    };
    // Every special value meets every other and itself, which covers infinity minus infinity, zero
    // times infinity and two different NaNs, where the payload of the result depends on both
    // operands.
    std::vector<std::pair<double, double>> pairs;
    for (double x : specials) {
        for (double y : specials) pairs.push_back({x, y});
    }
    ExpectAllLikeX87(pairs);
}

TEST(ExtendedDoubleArithmetic, SumsNearTheDoubleRoundingMidpoints) {
    // 1 + (2^-53 + 2^-105): once rounded 1 + 2^-52, twice rounded (through the 64-bit
    // midpoint) 1.
    EXPECT_EQ(ExtendedSum(1.0, 0x1p-53 + 0x1p-105), 1.0);
    // Subtracting the negated addend is the same sum, so the difference must round twice as well.
    EXPECT_EQ(ExtendedDifference(1.0, -(0x1p-53 + 0x1p-105)), 1.0);
    Random random{7};
    std::vector<std::pair<double, double>> pairs;
    for (int k = 0; k < 20000; ++k) {
        // x with an odd or even last bit, y within 2^-k of half an ulp of x, above or below:
        // the sums whose 64-bit rounding lands on, near or beside a midpoint.
        int e = int(random.Next() % 200) - 100;
        double x = random.Make(e, 53);
        int depth = 1 + int(random.Next() % 60);
        // x lies in [2^e, 2^(e + 1)), where doubles are 2^(e - 52) apart; half of that is 2^(e -
        // 53).
        double half_ulp = std::ldexp(1.0, e - 53);
        // The 64-bit mantissa has steps of half_ulp / 2^10. With a depth of 12 or more the offset
        // is below half such a step, so the first rounding lands on the midpoint and the second
        // goes to even. With a depth up to 10 the offset survives and decides the direction.
        double offset = std::ldexp(half_ulp, -depth);
        double y = (random.Next() & 1) != 0 ? half_ulp - offset : half_ulp + offset;
        if ((random.Next() & 1) != 0) y = -y;
        pairs.push_back({x, y});
        pairs.push_back({x, std::ldexp(y, -int(random.Next() % 4))});  // a quarter ulp too
        // Powers of two, whose grid below is finer.
        double p = std::ldexp(1.0, e);
        // Just below a power of two, doubles lie only half_ulp apart, so the midpoint there is
        // half_ulp / 2 under p. The two pairs fall on either side of it.
        pairs.push_back({p, -std::ldexp(half_ulp, -1) + offset / 2});
        pairs.push_back({p, -std::ldexp(half_ulp, -1) - offset / 2});
    }
    ExpectAllLikeX87(pairs);
}

TEST(ExtendedDoubleArithmetic, RandomOperandsOfEveryMagnitudeAndPrecision) {
    Random random{99};
    std::vector<std::pair<double, double>> pairs;
    for (int k = 0; k < 200000; ++k) {
        // Close and distant exponents, products near overflow and into the subnormals, and
        // mantissas from 1 to 53 significant bits (exact and inexact results alike).
        int ex = int(random.Next() % 2100) - 1050;
        // One pair in four may lie up to 1100 binary places apart, where the smaller operand
        // hardly matters to a sum; the others stay within 70, around the 53 and 64 bits at which
        // roundings interact.
        int spread = k % 4 == 0 ? 1100 : 70;
        int ey = ex + int(random.Next() % (2 * spread + 1)) - spread;
        if (k % 7 == 0) ey = -ex + int(random.Next() % 9) - 4;  // products near 1
        // Keeps both exponents within what a double can hold: above 1023 Make would give an
        // infinity, and below -1074 the value could vanish to zero. ey is derived first, from the
        // unclamped ex.
        ex = std::max(-1074, std::min(1023, ex));
        ey = std::max(-1074, std::min(1023, ey));
        int bx = 1 + int(random.Next() % 53);
        int by = 1 + int(random.Next() % 53);
        pairs.push_back({random.Make(ex, bx), random.Make(ey, by)});
    }
    // Integers, the common case of the fast paths, up to and beyond 2^53.
    for (int k = 0; k < 20000; ++k) {
        int shift = int(random.Next() % 64);
        // The shifts balance each other: while shift is below 40, the first operand is at most
        // 2^(63 - shift) in size and the second at most 2^shift, so their product stays within
        // 2^63.
        pairs.push_back({double(int64_t(random.Next()) >> shift),
                         double(int64_t(random.Next()) >> (63 - shift % 40))});
    }
    ExpectAllLikeX87(pairs);
}

TEST(ExtendedDoubleArithmetic, PairsOnWhichTheUnitsDiffer) {
    // Where the single rounding of SSE and the double rounding of the extended unit differ,
    // the fast paths must not be taken. Such pairs are found by search: operands of 30 to
    // 42 significant bits (products just beyond 64 bits), and sums of operands whose
    // exponents are 54 to 64 apart.
    Random random{2024};
    std::vector<std::pair<double, double>> products, sums;
    // The search ends once both lists hold 32 pairs. It relies on plain double arithmetic rounding
    // once; if it rounded like the extended unit, no pair would ever be found.
    while (products.size() < 32 || sums.size() < 32) {
        int bx = 30 + int(random.Next() % 13);
        int by = 30 + int(random.Next() % 13);
        // Exponents near zero keep the products far from overflow and from the subnormals, so that
        // a difference can come from the rounding alone.
        double x = random.Make(int(random.Next() % 40) - 20, bx);
        double y = random.Make(int(random.Next() % 40) - 20, by);
        if (products.size() < 32 && x * y != X87Product(x, y)) products.push_back({x, y});
        double a = random.Make(0, 53);
        double b = random.Make(-54 - int(random.Next() % 11), 53);
        if (sums.size() < 32 && a + b != X87Sum(a, b)) sums.push_back({a, b});
    }
    ExpectAllLikeX87(products);
    ExpectAllLikeX87(sums);
}

TEST_F(NumberTest, OperandsComputedByTheirParentsKeepTheirResults) {
    // Every shape of a two-operand operator over operands read in place, computed inline
    // (an operand of an operator), run as a double (an operand that is an operator over
    // other operands) or run in general (a function), against the general n-ary handlers.
    int32_t a = NumberVar(0);
    int32_t b = NumberVar(0);
    // make builds the expression from the two variables, and expected models it in C++ with a
    // rounding to double wherever the run-time has one.
    struct Shape {
        const char* what;
        std::function<Node()> make;
        std::function<double(double, double)> expected;
    };
    // The inner sum is rounded to double before the outer one begins; that is what sets this apart
    // from one long sum in extended precision.
    auto sum3 = [](double x, double y) { return X87Sum(X87Sum(x, y), y); };
    const Shape shapes[] = {
        {"(a + b) + b",
         [&] {
             return Op(39, {Op(39, {Read(a), Read(b)}), Read(b)});
         },
         sum3},
        {"b + (a * 3)",
         [&] {
             return Op(39, {Read(b), Op(41, {Read(a), Lit("3")})});
         },
         [](double x, double y) { return X87Sum(y, X87Product(x, 3)); }},
        {"(a - b) * (b - a)",
         [&] {
             return Op(41, {Op(40, {Read(a), Read(b)}), Op(40, {Read(b), Read(a)})});
         },
         [](double x, double y) { return X87Product(X87Difference(x, y), X87Difference(y, x)); }},
        {"((a * b) + b) - a",
         [&] {
             return Op(40, {Op(39, {Op(41, {Read(a), Read(b)}), Read(b)}), Read(a)});
         },
         [](double x, double y) { return X87Difference(X87Sum(X87Product(x, y), y), x); }},
        {"sqrt(a * a) + b",
         [&] {
             return Op(39, {Un(102, Op(41, {Read(a), Read(a)})), Read(b)});
         },
         [](double x, double y) {
             // The product is rounded to double before the root is taken, but the root stays in
             // extended precision until y has been added. Rounding it in between could change the
             // last bit.
             volatile long double r = sqrtl(X87Product(x, x));
             return double(r + y);
         }},
        {"(a / b) - 0.1",
         [&] {
             return Op(40, {Op(42, {Read(a), Read(b)}), Lit("0.1")});
         },
         [](double x, double y) {
             volatile long double q = (long double)x / y;
             // Here, unlike the root above, the quotient is rounded to double before it enters the
             // subtraction.
             return X87Difference(double(q), 0.1);
         }},
    };
    std::vector<Node> exprs;
    for (const Shape& s : shapes) exprs.push_back(s.make());
    std::vector<int32_t> items;
    for (const Node& e : exprs) items.push_back(Body({e}) + 1);
    Load();
    std::vector<int32_t> code;
    for (int32_t i : items) code.push_back(CompileAt(CompileNum, i));
    // Shape 2 must be compiled into the forms under test: a product over two computed operands,
    // each a difference that reads its two variables in place. Otherwise the comparison below
    // could pass on the general handlers alone.
    EXPECT_EQ(DumpNames(code[2], 7), "*2(x,x) -2d(g,g) real real -2d(g,g) real real");
    Random random{5};
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             0.1,
                             -3.0,
                             kInf,
                             -kInf,
                             kNaN,
                             1e300,
                             1e-300,
                             0x1p53,
                             0x1p-1074,
                             4503599627370497.0};
    for (int k = 0; k < 3000; ++k) {
        // The first 169 rounds go through all 13 * 13 pairs of the listed values: k = 15 takes
        // values[2] for a and values[1] for b. After that the operands are random, with 40
        // significant bits for b.
        double x = k < 169 ? values[k % 13] : random.Make(int(random.Next() % 120) - 60, 53);
        double y = k < 169 ? values[k / 13] : random.Make(int(random.Next() % 120) - 60, 40);
        NumberTable.Set(GlobalLink(a).value_index, x);
        NumberTable.Set(GlobalLink(b).value_index, y);
        for (size_t j = 0; j < code.size(); ++j) {
            double got = double(RunNum(code[j]));
            double expected = shapes[j].expected(x, y);
            // The comparison is bit for bit, so the signs of zeros and the NaN payloads must match
            // too.
            ASSERT_EQ(BitsOf(got), BitsOf(expected)) << shapes[j].what << " a=" << x << " b=" << y;
        }
    }
}

TEST_F(NumberTest, RemaindersOfDoubleDividendsKeepSignAndFallBack) {
    // Dividends read in place, computed inline and run as doubles, each by constants; the
    // values that leave the exact path (fractions, 2^52 and beyond, NaN, infinities) and the
    // signed zeros.
    int32_t x = NumberVar(0);
    // y stays 1, so the products in the second and third shape leave the dividend as it is, and
    // one expected value serves all three.
    int32_t y = NumberVar(1);
    const double dividends[] = {0.0,   -0.0,   7.0,       -7.0,         6.0,         -13.0, 5.5,
                                -5.5,  0x1p52, -0x1p52,   0x1p52 - 1,   0x1p52 + 2,  1e300, kInf,
                                -kInf, kNaN,   0x1p-1074, 2147483648.0, 4294967295.0};
    const char* divisors[] = {"7", "-7", "2", "4294967295"};
    std::vector<int32_t> items;
    // Three shapes are added per divisor, so code j belongs to divisors[j / 3] and has shape j %
    // 3.
    for (const char* d : divisors) {
        items.push_back(Body({Op(89, {Read(x), Lit(d)})}) + 1);
        items.push_back(Body({Op(89, {Op(41, {Read(x), Read(y)}), Lit(d)})}) + 1);
        items.push_back(Body({Op(89, {Op(41, {Op(41, {Read(x), Read(y)}), Read(y)}), Lit(d)})}) +
                        1);
    }
    Load();
    std::vector<int32_t> code;
    for (int32_t i : items) code.push_back(CompileAt(CompileNum, i));
    for (double value : dividends) {
        NumberTable.Set(GlobalLink(x).value_index, value);
        for (size_t j = 0; j < code.size(); ++j) {
            double d = std::atof(divisors[j / 3]);
            volatile long double dividend = value, divisor = d;
            // fmodl is exact and keeps the sign of the dividend, so -7 by 7 gives -0.0, which the
            // comparison of bits below insists on.
            double expected = double(fmodl(dividend, divisor));
            double got = double(RunNum(code[j]));
            // An infinite or NaN dividend has no remainder. Here it is enough that the result is
            // some NaN, as its sign and payload are not compared.
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(got)) << value << " mod " << d;
                continue;
            }
            EXPECT_EQ(BitsOf(got), BitsOf(expected)) << value << " mod " << d << " shape " << j % 3;
        }
    }
}

}  // namespace
