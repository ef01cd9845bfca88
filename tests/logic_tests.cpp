// BOOL expressions: comparison chains with their NaN outcomes and skipping, the logic
// operators' short circuits, and the text comparisons.
#include <clocale>
#include <cmath>
#include <limits>

#include "exec_test_support.h"
#include "startup/base/random.h"

namespace {

Node Nan() {
    return Op(102, {Lit("-1")});
}  // the square root of -1
// A number operand whose evaluation shows: it draws from the random generator.
Node Witness() {
    return N(104);
}
// A truth operand whose evaluation shows.
Node BoolWitness() {
    return Op(34, {N(104), Lit("2")});
}

class LogicTest : public EngineTest {
protected:
    struct Case {
        const char* what;
        Node expr;
        uint8_t expected;
        bool witness_evaluated;  // whether a witness operand in it must have run
    };
    void Check(const std::vector<Case>& cases) {
        std::vector<int32_t> items;
        for (const Case& c : cases) items.push_back(Body({c.expr}) + 1);
        Load();
        for (size_t k = 0; k < cases.size(); ++k) {
            int32_t p = CompileAt(CompileBool, items[k]);
            ASSERT_GE(p, 0) << cases[k].what;
            int32_t end = ExecCode.count;
            RandomSeed = 0;
            EXPECT_EQ(RunBool(p), cases[k].expected) << cases[k].what;
            // Whatever was skipped, evaluation ends after the whole expression.
            EXPECT_EQ(cur, ExecCode.items + end) << cases[k].what;
            EXPECT_EQ(RandomSeed != 0, cases[k].witness_evaluated) << cases[k].what;
        }
    }
};

TEST_F(LogicTest, ComparisonChains) {
    Check({
        {"< 1 2 2 W", Op(34, {Lit("1"), Lit("2"), Lit("2"), Witness()}), 0, false},
        {"<= 1 2 2", Op(32, {Lit("1"), Lit("2"), Lit("2")}), 1, false},
        {"< 1 2 3", Op(34, {Lit("1"), Lit("2"), Lit("3")}), 1, false},
        {"= 5 5 5", Op(29, {Lit("5"), Lit("5"), Lit("5")}), 1, false},
        {"= 5 5 6", Op(29, {Lit("5"), Lit("5"), Lit("6")}), 0, false},
        {"<> 1 2 1", Op(30, {Lit("1"), Lit("2"), Lit("1")}), 1, false},
        {"<> 1 1 2 W", Op(30, {Lit("1"), Lit("1"), Lit("2"), Witness()}), 0, false},
        {">= 3 3 1", Op(31, {Lit("3"), Lit("3"), Lit("1")}), 1, false},
        {"> 3 3", Op(33, {Lit("3"), Lit("3")}), 0, false},
        {"> 3 2 W", Op(33, {Lit("3"), Lit("2"), Witness()}), 1, true},
        // The reference is rounded to double, the operand is compared unrounded: sqrt 2
        // squared in extended precision is a hair below 2.
        {"<> 2 (sqr sqrt2) unrounded", Op(30, {Lit("2"), Op(424, {Op(102, {Lit("2")})})}), 1,
         false},
    });
}

TEST_F(LogicTest, ChainsReadInPlaceMatchTheGeneralChains) {
    // Each chain over global reads and constants (read in place) against the same chain
    // whose operands are computed (x * 1 is x, NaN and -0 included), which runs the general
    // handlers: every test, two and three operands, over values with NaN, zeros of both
    // signs and infinities.
    int32_t a = NumberVar(0);
    int32_t b = NumberVar(0);
    int32_t c = NumberVar(0);
    auto same = [](Node n) { return Op(41, {std::move(n), Lit("1")}); };
    std::vector<int32_t> direct, computed;
    for (int32_t id = 29; id <= 34; ++id) {
        direct.push_back(Body({Op(id, {Read(a), Read(b)})}) + 1);
        computed.push_back(Body({Op(id, {same(Read(a)), same(Read(b))})}) + 1);
        direct.push_back(Body({Op(id, {Read(a), Lit("0"), Read(b)})}) + 1);
        computed.push_back(Body({Op(id, {same(Read(a)), same(Lit("0")), same(Read(b))})}) + 1);
        direct.push_back(Body({Op(id, {Read(a), Read(b), Read(c), Read(a)})}) + 1);
        computed.push_back(
            Body({Op(id, {same(Read(a)), same(Read(b)), same(Read(c)), same(Read(a))})}) + 1);
    }
    Load();
    std::vector<int32_t> direct_code, computed_code, ends;
    for (size_t k = 0; k < direct.size(); ++k) {
        direct_code.push_back(CompileAt(CompileBool, direct[k]));
        ends.push_back(ExecCode.count);
        computed_code.push_back(CompileAt(CompileBool, computed[k]));
    }
    EXPECT_EQ(DumpNames(direct_code[17], 5), "<n real real real real");  // id 34, four operands
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {-inf, -1, -0.0, 0.0, 0.5, 1, inf, std::nan("")};
    for (double x : values) {
        for (double y : values) {
            for (double z : {-0.0, 1.0, std::nan("")}) {
                NumberTable.Set(GlobalLink(a).value_index, x);
                NumberTable.Set(GlobalLink(b).value_index, y);
                NumberTable.Set(GlobalLink(c).value_index, z);
                for (size_t k = 0; k < direct.size(); ++k) {
                    uint8_t got = RunBool(direct_code[k]);
                    EXPECT_EQ(cur, ExecCode.items + ends[k]);
                    EXPECT_EQ(got, RunBool(computed_code[k]))
                        << "id " << 29 + k / 3 << " shape " << k % 3 << ": " << x << " " << y << " "
                        << z;
                }
            }
        }
    }
}

TEST_F(LogicTest, OneOperandComparesWithZero) {
    Check({
        {"= 0", Op(29, {Lit("0")}), 1, false},
        {"= NaN", Op(29, {Nan()}), 1, false},
        {"> NaN", Op(33, {Nan()}), 0, false},
        {"< -1", Op(34, {Lit("-1")}), 1, false},
        {"<> 0", Op(30, {Lit("0")}), 0, false},
        {">= 0", Op(31, {Lit("0")}), 1, false},
        {"<= 1", Op(32, {Lit("1")}), 0, false},
    });
}

TEST_F(LogicTest, NaNOutcomes) {
    // = <= < pass with NaN, <> >= > fail.
    Check({
        {"= 1 NaN", Op(29, {Lit("1"), Nan()}), 1, false},
        {"<> 1 NaN", Op(30, {Lit("1"), Nan()}), 0, false},
        {">= NaN 1", Op(31, {Nan(), Lit("1")}), 0, false},
        {"<= NaN 1", Op(32, {Nan(), Lit("1")}), 1, false},
        {"> 1 NaN", Op(33, {Lit("1"), Nan()}), 0, false},
        {"< NaN 1 2", Op(34, {Nan(), Lit("1"), Lit("2")}), 1, false},
        {"< 1 NaN W", Op(34, {Lit("1"), Nan(), Witness()}), 1, true},
    });
}

TEST_F(LogicTest, LogicOperatorsShortCircuit) {
    Check({
        {"and false W", Op(35, {N(66), BoolWitness()}), 0, false},
        {"and true W", Op(35, {N(65), BoolWitness()}), 1, true},
        {"and true false W", Op(35, {N(65), N(66), BoolWitness()}), 0, false},
        {"or true W", Op(36, {N(65), BoolWitness()}), 1, false},
        {"or false false", Op(36, {N(66), N(66)}), 0, false},
        {"xor true true true", Op(37, {N(65), N(65), N(65)}), 1, false},
        {"xor true true", Op(37, {N(65), N(65)}), 0, false},
        {"xor false W", Op(37, {N(66), BoolWitness()}), 1, true},
        {"not true", Op(38, {N(65)}), 0, false},
        {"not false", Op(38, {N(66)}), 1, false},
        {"and of one", Op(35, {N(66)}), 0, false},
        {"or of one", Op(36, {N(65)}), 1, false},
    });
}

// Readers of other subsystems may leave any byte in a logic variable (the image's own
// values load as 0 or 1): `not` inverts its lowest bit, and a lone operand of `and` or `or`
// passes its byte on; `xor` combines the bytes.
TEST_F(LogicTest, OperatorsOnStoredBytes) {
    int32_t two = LogicVar(0), three = LogicVar(0);
    Node t = GlobalRef(63, two), h = GlobalRef(63, three);
    struct ByteCase {
        const char* what;
        Node expr;
        uint8_t expected;
    };
    std::vector<ByteCase> cases = {
        {"not 2", Op(38, {t}), 3},
        {"not 3", Op(38, {h}), 2},
        {"and 2", Op(35, {t}), 2},
        {"and 2 3", Op(35, {t, h}), 1},
        {"or false 2", Op(36, {N(66), t}), 1},
        {"or 3", Op(36, {h}), 3},
        {"xor 2 2", Op(37, {t, t}), 0},
        {"xor 2 true", Op(37, {t, N(65)}), 3},
        {"xor 2 3", Op(37, {t, h}), 1},
    };
    std::vector<int32_t> items;
    for (const ByteCase& c : cases) items.push_back(Body({c.expr}) + 1);
    Load();
    LogicTable.Set(GlobalLink(two).value_index, 2);
    LogicTable.Set(GlobalLink(three).value_index, 3);
    for (size_t k = 0; k < cases.size(); ++k) {
        int32_t p = CompileAt(CompileBool, items[k]);
        ASSERT_GE(p, 0) << cases[k].what;
        EXPECT_EQ(RunBool(p), cases[k].expected) << cases[k].what;
    }
}

TEST_F(LogicTest, SingleOperandLogicIsPassThrough) {
    int32_t item = Body({Op(35, {N(65)})}) + 1;
    Load();
    int32_t p = CompileAt(CompileBool, item);
    EXPECT_EQ(DumpNames(p, ExecCode.count - p), "PassThroughBool true");
}

TEST_F(LogicTest, TextComparisons) {
    std::setlocale(LC_ALL, "C.UTF-8");
    int32_t abc = AddText("abc");
    int32_t ABC = AddText("ABC");
    int32_t empty = AddText("");
    int32_t a = AddText("a");
    int32_t b = AddText("b");
    int32_t c = AddText("c");
    Check({
        {"text_equal abc ABC", Op(239, {TextLit(abc), TextLit(ABC)}), 0, false},
        {"text_equal abc abc abc", Op(239, {TextLit(abc), TextLit(abc), TextLit(abc)}), 1, false},
        {"text_equal empty", Op(239, {TextLit(empty)}), 1, false},
        {"text_equal abc", Op(239, {TextLit(abc)}), 0, false},
        {"text_greater b a", Op(288, {TextLit(b), TextLit(a)}), 1, false},
        {"text_greater a a", Op(288, {TextLit(a), TextLit(a)}), 0, false},
        {"text_greater c b a", Op(288, {TextLit(c), TextLit(b), TextLit(a)}), 1, false},
        {"text_greater a b <W>", Op(288, {TextLit(a), TextLit(b), Op(287, {Witness()})}), 0, false},
        {"text_greater one non-empty", Op(288, {TextLit(a)}), 1, false},
        {"text_greater one empty", Op(288, {TextLit(empty)}), 0, false},
    });
}

TEST_F(LogicTest, UnknownIdsAndMissingOperandsDoNotCompile) {
    std::vector<int32_t> items = {Body({N(9999)}) + 1, Body({N(38)}) + 1, Body({N(34)}) + 1,
                                  Body({N(35)}) + 1};
    Load();
    for (int32_t i : items) EXPECT_EQ(CompileAt(CompileBool, i), -1) << i;
    EXPECT_EQ(ExecCode.count, 0);
}

}  // namespace
