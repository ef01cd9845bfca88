// Function calls: compiled shape, arguments and initial values, results, the depth budget,
// local functions in their caller's frame, argument expressions that call, unwinding.
#include <cstring>
#include <functional>
#include <limits>

#include "calls_test_support.h"

namespace {

constexpr int32_t kIf = 2, kPlus = 39, kMinus = 40, kTimes = 41, kGreater = 33, kBreak = 9,
                  kReturn = 73;

// add(a, b) with result sum := a + b; the main definition has number locals p, q.
class AddTest : public CallsTest {
protected:
    // The main body is made once add and the variables exist.
    void Build(const std::function<std::vector<Node>()>& main_body, double p = 3, double q = 4) {
        main_ = Definition(
            {}, {}, {LocalVar(43, kSectionReal, Real(p)), LocalVar(43, kSectionReal, Real(q))});
        add_ =
            Definition({LocalVar(43, kSectionReal, Real(0)), LocalVar(43, kSectionReal, Real(100))},
                       {LocalVar(43, kSectionReal, Real(0))});
        s_ = NumberVar(-1);
        add_fn_ = Function(add_);
        // main: 0 def, 1 iparam, 2 oparam, 3 p, 4 q; add: 0 def, 1 iparam, 2 a, 3 b, 4 oparam,
        // 5 sum.
        int32_t a = Member(add_, 2), b = Member(add_, 3), sum = Member(add_, 5);
        SetBody(main_, Body(main_body()));
        add_body_ = Body({LocalRef(43, sum, {Op(kPlus, {LocalRef(43, a), LocalRef(43, b)})})});
        SetBody(add_, add_body_);
        LoadFunctions();
    }
    Node P() { return LocalRef(43, Member(main_, 3)); }
    Node Q() { return LocalRef(43, Member(main_, 4)); }
    Node A(Node v) { return LocalRef(43, Member(add_, 2), {std::move(v)}); }
    Node B(Node v) { return LocalRef(43, Member(add_, 3), {std::move(v)}); }
    Node Add(std::vector<Node> args) { return Call(add_fn_, std::move(args)); }
    Node SetS(Node v) { return Assign(s_, std::move(v)); }

    int32_t main_ = 0, add_ = 0, s_ = 0, add_fn_ = 0, add_body_ = 0;
};

TEST_F(AddTest, CompilesToCallThenPushesThenPops) {
    Build([&] { return std::vector<Node>{SetS(Add({A(Lit("2")), B(Lit("5"))}))}; });
    int32_t body = ProgramLink(0).code_start;
    // Assignment, call, push sequence (two arguments inline, the result's initial value),
    // release sequence (one pop of three numbers).
    // Every entry is read in place, so the call takes them itself and stores its result.
    EXPECT_EQ(
        DumpNames(body + 1, 10),
        "real:=CallInPlace(c,c)+1 CallValueNumInPlace(c,c)+1 RunMany PushConstNumber NumConstant "
        "PushConstNumber NumConstant PushInitialNumber RunMany PopFrameNumber");
    const ExecItem& call = ItemAt(body + 2);
    EXPECT_EQ(call.a, ProgramLink(add_body_).code_start);  // fixed up to add's body
    EXPECT_EQ(call.b, 1);                                  // sum lies at the top
    EXPECT_EQ(ItemAt(body + 3).a, 2);                      // three pushes
    EXPECT_EQ(ItemAt(body + 10).a, 3);                     // three numbers popped
    int32_t length = NumberTable.length;
    RunMain();
    EXPECT_EQ(Global(s_), 7);
    EXPECT_EQ(NumberTable.length, length);
    EXPECT_EQ(CallDepthBudget, kCallDepthLimit);
}

TEST_F(AddTest, MissingArgumentStartsFromInitialValue) {
    Build([&] { return std::vector<Node>{SetS(Add({A(Lit("5"))}))}; });
    RunMain();
    EXPECT_EQ(Global(s_), 105);
}

// Arguments that call add again read the caller's locals p = 3 and q = 4 past the entries the
// outer call has already pushed.
TEST_F(AddTest, NestedCallsInArgumentsReadTheCallersLocals) {
    Build([&] {
        return std::vector<Node>{
            SetS(Op(kPlus, {Op(kTimes, {Add({A(Add({A(P()), B(Q())})), B(Q())}), Lit("1000")}),
                            Add({A(P()), B(Add({A(Q()), B(P())}))})}))};
    });
    RunMain();
    EXPECT_EQ(Global(s_), 11 * 1000 + 10);
    EXPECT_EQ(Compiler().pending_frames[kFrameNumber], 0);
}

TEST_F(AddTest, CallInWrongContextDoesNotCompile) {
    // add has no text result: the join falls back to what compiles, the assignment of a
    // text from it is left out.
    int32_t t = 0;
    Build([&] {
        t = TextVar("kept");
        return std::vector<Node>{AssignText(t, Add({A(Lit("1"))})), SetS(Lit("9"))};
    });
    RunMain();
    EXPECT_EQ(GlobalText(t), "kept");
    EXPECT_EQ(Global(s_), 9);
}

// f(n): n := n - 1; c := c + 1; if n > 0 then f(n). Called with 1000 from main.
TEST_F(CallsTest, DepthBudgetStopsAtTwoHundredActiveBodies) {
    int32_t main_def = Definition({}, {});
    int32_t f = Definition({LocalVar(43, kSectionReal, Real(0))}, {});
    int32_t c = NumberVar(0);
    int32_t f_fn = Function(f);
    int32_t n = Member(f, 2);
    SetBody(main_def, Body({Call(f_fn, {LocalRef(43, n, {Lit("1000")})})}));
    SetBody(f, Body({LocalRef(43, n, {Op(kMinus, {LocalRef(43, n), Lit("1")})}),
                     Assign(c, Op(kPlus, {Read(c), Lit("1")})),
                     N(kIf, {Slot(20003, {Op(kGreater, {LocalRef(43, n), Lit("0")})}),
                             Slot(20004, {Call(f_fn, {LocalRef(43, n, {LocalRef(43, n)})})})})}));
    LoadFunctions();
    int32_t length = NumberTable.length;
    RunMain();
    EXPECT_EQ(Global(c), 199);
    EXPECT_EQ(NumberTable.length, length);
    EXPECT_EQ(CallDepthBudget, kCallDepthLimit);
    EXPECT_EQ(UnwindFlags, 0);
}

// h, local to f, multiplies "the number at distance 1" by 10 and adds it to g. f's local v
// and k's local w both lie there.
TEST_F(CallsTest, LocalFunctionUsesTheFrameOfItsCaller) {
    int32_t main_def = Definition({}, {});
    Node h = N(47, {N(53), N(54)});
    h.item.data_block = kSectionProgram;
    int32_t f = Definition({}, {}, {LocalVar(43, kSectionReal, Real(1)), h});
    int32_t k = Definition({}, {}, {LocalVar(43, kSectionReal, Real(2))});
    int32_t g = NumberVar(0), out_f = NumberVar(0), out_k = NumberVar(0);
    int32_t f_fn = Function(f), k_fn = Function(k);
    int32_t v = Member(f, 3), h_def = Member(f, 4), w = Member(k, 3);
    SetBody(main_def, Body({Call(f_fn), Call(k_fn)}));
    int32_t f_body = Body({LocalRef(47, h_def), Assign(out_f, LocalRef(43, v))});
    SetBody(f, f_body);
    SetBody(k, Body({LocalRef(47, h_def), Assign(out_k, LocalRef(43, w))}));
    SetBody(h_def, Body({LocalRef(43, v, {Op(kTimes, {LocalRef(43, v), Lit("10")})}),
                         Assign(g, Op(kPlus, {Read(g), LocalRef(43, v)}))}));
    LoadFunctions();
    EXPECT_EQ(DumpNames(ProgramLink(f_body).code_start + 1, 1), "CallShared");
    RunMain();
    EXPECT_EQ(Global(out_f), 10);
    EXPECT_EQ(Global(out_k), 20);
    EXPECT_EQ(Global(g), 30);
}

// A list of two entries with step 1 inside a function: the argument for its variable is
// ignored, every access moves to the next entry, and a second call starts from the template.
TEST_F(CallsTest, LocalListStartsFromItsTemplateOnEveryCall) {
    int32_t main_def = Definition({}, {});
    int32_t size_text = AddText("2");
    Node size = N(255);
    size.item.name = size_text;
    Node list = N(56, {size, LocalVar(256, kSectionReal, Real(0)),
                       LocalVar(257, kSectionReal, Real(1)), LocalVar(43, kSectionReal, Real(7))});
    int32_t f = Definition({}, {LocalVar(43, kSectionReal, Real(0))}, {list});
    int32_t s = NumberVar(0);
    int32_t f_fn = Function(f);
    // f: 0 def, 1 iparam, 2 oparam, 3 r, 4 list, 5 size, 6 index, 7 auto, 8 x.
    int32_t r = Member(f, 3), x = Member(f, 8);
    Node call = Call(f_fn, {LocalRef(43, x, {Lit("99")})});
    SetBody(main_def, Body({Assign(s, Op(kPlus, {Op(kTimes, {call, Lit("1000")}), call}))}));
    // x[0] := 1, x[1] := 2, r := x[0] + 10 x[1]
    SetBody(
        f,
        Body({LocalRef(43, x, {Lit("1")}), LocalRef(43, x, {Lit("2")}),
              LocalRef(43, r,
                       {Op(kPlus, {LocalRef(43, x), Op(kTimes, {LocalRef(43, x), Lit("10")})})})}));
    LoadFunctions();
    int32_t lists = ListTable.length;
    RunMain();
    EXPECT_EQ(Global(s), 21 * 1000 + 21);
    EXPECT_EQ(ListTable.length, lists);
}

TEST_F(CallsTest, ReturnAndBreakStopAtTheCall) {
    int32_t main_def = Definition({}, {});
    int32_t f = Definition({}, {});
    int32_t g = Definition({}, {});
    int32_t c = NumberVar(0);
    int32_t f_fn = Function(f), g_fn = Function(g);
    SetBody(main_def, Body({Call(f_fn), Call(g_fn), Assign(c, Op(kPlus, {Read(c), Lit("100")}))}));
    SetBody(f, Body({N(kReturn), Assign(c, Lit("-1"))}));
    SetBody(g, Body({N(kBreak), Assign(c, Lit("-2"))}));
    LoadFunctions();
    RunMain();
    EXPECT_EQ(Global(c), 100);
    EXPECT_EQ(UnwindFlags, 0);
}

TEST_F(CallsTest, TextResultIsTheFramesTextByReference) {
    int32_t main_def = Definition({}, {});
    int32_t f = Definition({LocalVar(51, kSectionText, AddText("ab"))},
                           {LocalVar(51, kSectionText, AddText(""))});
    int32_t t = TextVar("");
    int32_t f_fn = Function(f);
    int32_t p = Member(f, 2), r = Member(f, 4);
    SetBody(main_def,
            Body({AssignText(t, Call(f_fn, {LocalRef(51, p, {TextLit(AddText("xy"))})}))}));
    SetBody(f, Body({LocalRef(51, r, {Op(285, {LocalRef(51, p), LocalRef(51, p)})})}));
    LoadFunctions();
    int32_t length = TextTable.length;
    RunMain();
    EXPECT_EQ(GlobalText(t), "xyxy");
    EXPECT_EQ(TextTable.length, length);
    EXPECT_EQ(TextTable.Get(GlobalLink(t).value_index).Block()->refs, 1);
}

// t := t + g() where g assigns t: the join uses the text t held before the call.
TEST_F(CallsTest, AppendingToATextThatTheCallChanges) {
    int32_t main_def = Definition({}, {});
    int32_t g = Definition({}, {LocalVar(51, kSectionText, AddText("y"))});
    int32_t t = TextVar("a");
    int32_t g_fn = Function(g);
    SetBody(main_def, Body({AssignText(t, Op(285, {ReadText(t), Call(g_fn)}))}));
    SetBody(g, Body({AssignText(t, TextLit(AddText("X")))}));
    LoadFunctions();
    RunMain();
    EXPECT_EQ(GlobalText(t), "ay");
}

TEST_F(CallsTest, MainCallCompilesLikeACommandCall) {
    int32_t main_def = Definition({}, {}, {LocalVar(43, kSectionReal, Real(5))});
    int32_t s = NumberVar(0);
    SetBody(main_def, Body({Assign(s, LocalRef(43, Member(main_def, 3)))}));
    LoadFunctions();
    EXPECT_EQ(DumpNames(MainEntry, 5),
              "CallCommandInPlace()+1 RunMany PushInitialNumber RunMany PopFrameNumber");
    RunMain();
    EXPECT_EQ(Global(s), 5);
}

// A while counting a local of the running frame makes the count itself, at the frame's end.
TEST_F(CallsTest, ALocalCountingWhileCountsInTheFrame) {
    int32_t main_def = Definition({}, {}, {LocalVar(43, kSectionReal, Real(0))});
    int32_t s = NumberVar(0);
    int32_t j = Member(main_def, 3);
    Node condition = Op(34, {LocalRef(43, j), Lit("5")});
    Node count = LocalRef(43, j, {Op(kPlus, {LocalRef(43, j), Lit("1")})});
    SetBody(main_def, Body({Op(6, {Slot(20007, {std::move(condition)}),
                                   Slot(20008, {Assign(s, Op(kPlus, {Read(s), LocalRef(43, j)})),
                                                std::move(count)})})}));
    LoadFunctions();
    EXPECT_EQ(DumpNames(ProgramLink(0).code_start + 1, 1), "while<2(l,c)+local_count");
    RunMain();
    EXPECT_EQ(Global(s), 10);  // 0 + 1 + 2 + 3 + 4
}

TEST_F(CallsTest, CallsOfMissingOrBrokenFunctionsDoNotCompile) {
    int32_t main_def = Definition({}, {});
    int32_t s = NumberVar(0);
    int32_t not_a_function = NumberVar(0);
    SetBody(main_def, Body({Call(99), Call(not_a_function), Assign(s, Lit("1"))}));
    LoadFunctions();
    EXPECT_EQ(DumpNames(ProgramLink(0).code_start, 3), "RunOne real:= NumConstant");
}

// Operands that are locals of the running frame are read in place by the operators, the
// comparisons, the if that tests them and the arguments computed from them: each against
// the same expression whose operands are computed (x * 1 is x, NaN and -0 included), over
// NaN, zeros of both signs, infinities and sums that round differently in the two units.
TEST_F(CallsTest, LocalOperandsReadInPlaceMatchComputedOnes) {
    constexpr int32_t kIds[] = {29, 30, 31, 32, 33, 34};  // = <> >= <= > <
    int32_t main_def = Definition({}, {});
    int32_t f =
        Definition({LocalVar(43, kSectionReal, Real(0)), LocalVar(43, kSectionReal, Real(0))}, {});
    int32_t id =
        Definition({LocalVar(43, kSectionReal, Real(0))}, {LocalVar(43, kSectionReal, Real(0))});
    int32_t f_fn = Function(f), id_fn = Function(id);
    int32_t ga = NumberVar(0), gb = NumberVar(0), g = NumberVar(0);
    // f: 0 def, 1 iparam, 2 a, 3 b; id: 0 def, 1 iparam, 2 x, 3 oparam, 4 r.
    int32_t a = Member(f, 2), b = Member(f, 3), x = Member(id, 2), r = Member(id, 4);
    SetBody(main_def,
            Body({Call(f_fn, {LocalRef(43, a, {Read(ga)}), LocalRef(43, b, {Read(gb)})})}));
    // r := (x * 1) * 1, an operator's value stored into a local in one step.
    int32_t id_body =
        Body({LocalRef(43, r, {Op(kTimes, {Op(kTimes, {LocalRef(43, x), Lit("1")}), Lit("1")})})});
    SetBody(id, id_body);
    auto same = [](Node n) { return Op(kTimes, {std::move(n), Lit("1")}); };
    auto operand = [&](int32_t which, bool computed) {
        Node n = which == 0   ? LocalRef(43, a)
                 : which == 1 ? LocalRef(43, b)
                 : which == 2 ? Lit("2")
                              : Read(g);
        return computed ? same(std::move(n)) : n;
    };
    // Operand pairs: local-const, const-local, local-local, local-global, global-local,
    // global-const, const-global, global-global.
    const int32_t kPairs[][2] = {{0, 2}, {2, 1}, {0, 1}, {0, 3}, {3, 1}, {3, 2}, {2, 3}, {3, 3}};
    std::vector<Node> body;
    std::vector<std::pair<int32_t, int32_t>> outputs;  // direct, computed
    for (bool computed : {false, true}) {
        int32_t k = 0;
        auto out = [&](Node value) {
            int32_t v = NumberVar(0);
            body.push_back(Assign(v, std::move(value)));
            if (computed)
                outputs[k++].second = v;
            else
                outputs.push_back({v, 0});
        };
        for (int32_t op : {kPlus, kMinus, kTimes}) {
            for (const auto& pair : kPairs) {
                // Assigned directly, and as the operand of an operator that runs it.
                auto make = [&] {
                    return Op(op, {operand(pair[0], computed), operand(pair[1], computed)});
                };
                out(make());
                out(same(make()));
                // Passed as an argument, which the call computes itself.
                out(Call(id_fn, {LocalRef(43, x, {make()})}));
            }
        }
        // An argument computed from locals, passed on and handed back.
        out(Call(id_fn,
                 {LocalRef(43, x, {Op(kMinus, {operand(0, computed), operand(1, computed)})})}));
        out(Call(id_fn,
                 {LocalRef(43, x, {Op(kPlus, {operand(0, computed), operand(2, computed)})})}));
        for (int32_t test : kIds) {
            for (const auto& pair : kPairs) {
                int32_t v = NumberVar(0);
                Node condition = Op(test, {operand(pair[0], computed), operand(pair[1], computed)});
                body.push_back(
                    N(kIf, {Slot(20003, {std::move(condition)}), Slot(20004, {Assign(v, Lit("1"))}),
                            Slot(20005, {Assign(v, Lit("2"))})}));
                if (computed)
                    outputs[k++].second = v;
                else
                    outputs.push_back({v, 0});
            }
        }
    }
    int32_t f_body = Body(body);
    SetBody(f, f_body);
    LoadFunctions();
    EXPECT_EQ(DumpNames(ProgramLink(id_body).code_start + 1, 3), "local:=*2(d,c) *2(d,c) *2d(l,c)");
    // (a + 2) * 1: the sum reads a in place and is run by its parent as a double.
    EXPECT_EQ(DumpNames(ProgramLink(f_body).code_start + 5, 5),
              "real:=*2(d,c) *2(d,c) +2d(l,c) real_local NumConstant");
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {-inf, -1,           -0.0,   0.0,         0.5,      2,
                             inf,  std::nan(""), 0x1p53, 1 + 0x1p-52, 0x1p-1074};
    for (double va : values) {
        for (double vb : values) {
            NumberTable.Set(GlobalLink(ga).value_index, va);
            NumberTable.Set(GlobalLink(gb).value_index, vb);
            NumberTable.Set(GlobalLink(g).value_index, vb == 2 ? va : -vb);
            int32_t length = NumberTable.length;
            RunMain();
            ASSERT_EQ(NumberTable.length, length);
            for (size_t k = 0; k < outputs.size(); ++k) {
                double direct = Global(outputs[k].first), computed = Global(outputs[k].second);
                uint64_t direct_bits, computed_bits;
                std::memcpy(&direct_bits, &direct, sizeof direct);
                std::memcpy(&computed_bits, &computed, sizeof computed);
                ASSERT_EQ(direct_bits, computed_bits)
                    << "output " << k << ": a=" << va << " b=" << vb;
            }
        }
    }
}

}  // namespace
