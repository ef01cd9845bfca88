// Control commands: if, while, repeat, break, return, case and wait; the unwind flags and the
// yield point of loops.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "display/main_window.h"
#include "exec_test_support.h"
#include "startup/base/random.h"

namespace {

// Slot 20003 holds the condition, 20004 the block for true and 20005 the block for false. The
// tests leave slots out on purpose, so the caller passes the list as it is.
Node If(std::vector<Node> slots) {
    return Op(2, std::move(slots));
}
Node While(std::vector<Node> slots) {
    return Op(6, std::move(slots));
}
// The count has a slot of its own, while the body uses 20008, the same slot as the body of a
// while.
Node Repeat(Node count, std::vector<Node> body) {
    return Op(247, {Slot(20248, {std::move(count)}), Slot(20008, std::move(body))});
}
// The variable is the left operand here. That order matters: a while whose block ends with this
// form takes the count over into its own item, which changes the names that DumpNames gives.
Node Inc(int32_t var) {
    return Assign(var, Op(39, {Read(var), Lit("1")}));
}
Node Less(Node a, Node b) {
    return Op(34, {std::move(a), std::move(b)});
}
Node Equal(Node a, Node b) {
    return Op(29, {std::move(a), std::move(b)});
}
Node Break() {
    return N(9);
}
Node Return() {
    return N(73);
}
// Each value is wrapped in a node 14, and the values come before the commands among the children
// of the branch. A branch may have several values, and any one of them selects it.
Node CaseOn(std::vector<Node> values, std::vector<Node> commands) {
    std::vector<Node> kids;
    for (Node& v : values) kids.push_back(N(14, {std::move(v)}));
    for (Node& c : commands) kids.push_back(std::move(c));
    return N(13, std::move(kids));
}

using ControlTest = EngineTest;

// The end of a body's code: its first command's item knows the distance to it.
ExecItem* EndOfBody(int32_t body) {
    // The item at code_start stands ahead of the commands, so the first command's item is the one
    // after it.
    int32_t first = ProgramLink(body).code_start + 1;
    return ExecCode.items + first + ExecCode.items[first].skip;
}

TEST_F(ControlTest, IfRunsOneBlockAndEndsAfterBoth) {
    int32_t x = NumberVar(0);
    int32_t y = NumberVar(0);
    // Node 66 is false and node 65 is true. The first if therefore takes its second block, x = 2
    // and y = 5; the next adds 10 to y, and the last increment makes x 3.
    int32_t body = Body({
        If({Slot(20003, {N(66)}), Slot(20004, {Assign(x, Lit("1"))}),
            Slot(20005, {Assign(x, Lit("2")), Assign(y, Lit("5"))})}),
        // Without a condition slot the first block runs.
        If({Slot(20004, {Assign(y, Op(39, {Read(y), Lit("10")}))}),
            Slot(20005, {Assign(y, Lit("0"))})}),
        // Neither block given: both are Nops.
        If({Slot(20003, {N(65)})}),
        Inc(x),
    });
    LoadAndCompile();
    RunBody(body);
    EXPECT_EQ(Global(x), 3);
    EXPECT_EQ(Global(y), 15);
    EXPECT_EQ(cur, ExecCode.items + ExecCode.count);
}

TEST_F(ControlTest, WhileLoopsAndWithoutConditionNeverRuns) {
    int32_t i = NumberVar(0);
    int32_t s = NumberVar(0);
    // The first loop adds 0 to 9, giving 45, and leaves i at 10; the last increment makes it 11.
    // Unlike an if, a while without a condition skips its block, otherwise s would end as -1.
    int32_t body = Body({
        While({Slot(20007, {Less(Read(i), Lit("10"))}),
               Slot(20008, {Assign(s, Op(39, {Read(s), Read(i)})), Inc(i)})}),
        While({Slot(20008, {Assign(s, Lit("-1"))})}),
        Inc(i),
    });
    LoadAndCompile();
    int32_t start = ProgramLink(body).code_start;
    // The +count suffix shows that the final Inc(i) has become part of the while item.
    EXPECT_EQ(DumpNames(start + 1, 3), "while<2(g,c)+count <2(g,c) real");
    RunBody(body);
    EXPECT_EQ(Global(s), 45);
    EXPECT_EQ(Global(i), 11);
}

// A while that ends its block with a count (i := i + c) makes the count itself: as the
// commands would, a break before the count leaves it undone, and a fraction adds as the
// assignment adds; a count written the other way round stays a command of its own.
TEST_F(ControlTest, CountingWhileMakesTheCountItself) {
    int32_t i = NumberVar(0), s = NumberVar(0), j = NumberVar(0), k = NumberVar(0);
    // The step is the whole block, so the two loops below differ only in operand order: j + 0.1 is
    // taken over by the while, 0.1 + k is not.
    auto count_to_one = [](int32_t v, Node step) {
        return While({Slot(20007, {Less(Read(v), Lit("1"))}), Slot(20008, {Assign(v, step)})});
    };
    int32_t body = Body({
        While({Slot(20007, {Less(Read(i), Lit("10"))}),
               Slot(20008, {Assign(s, Op(39, {Read(s), Read(i)})),
                            If({Slot(20003, {Equal(Read(i), Lit("7"))}), Slot(20004, {Break()})}),
                            Inc(i)})}),
        count_to_one(j, Op(39, {Read(j), Lit("0.1")})),
        count_to_one(k, Op(39, {Lit("0.1"), Read(k)})),
    });
    LoadAndCompile();
    // The whiles of the body, in order.
    int32_t start = ProgramLink(body).code_start;
    // EndOfBody returns a pointer, so the base of the item array and the start index are
    // subtracted to get the number of items to dump. The names are separated by spaces, which lets
    // the stream split them.
    std::istringstream names(DumpNames(start, EndOfBody(body) - ExecCode.items - start));
    std::vector<std::string> whiles;
    for (std::string name; names >> name;) {
        if (name.rfind("while", 0) == 0) whiles.push_back(name);
    }
    EXPECT_EQ(whiles, (std::vector<std::string>{"while<2(g,c)+count", "while<2(g,c)+count",
                                                "while<2(g,c)"}));
    RunBody(body);
    EXPECT_EQ(Global(i), 7);  // the break came before the count
    // s is added to before the break is tested, so 7 is still included: 0 + 1 + … + 7 = 28.
    EXPECT_EQ(Global(s), 28);
    EXPECT_EQ(UnwindFlags, 0);
    // Exact equality is intended: the built-in count must round as the plain assignment does on
    // every pass. In binary floating point 0.1 is inexact, so the end value itself is only
    // required to have reached 1.
    EXPECT_EQ(Global(j), Global(k));
    EXPECT_GE(Global(j), 1);
}

TEST_F(ControlTest, RepeatCountsByMagnitudeRoundedToEven) {
    struct Case {
        const char* count;
        double runs;
    };
    // The sign is dropped and halves go to the even neighbour, so 2.5 gives 2 passes but 3.5 gives
    // 4.
    const Case cases[] = {{"-3", 3}, {"2.5", 2}, {"3.5", 4}, {"0", 0}, {"0.4", 0}};
    std::vector<std::pair<int32_t, int32_t>> bodies;
    for (const Case& c : cases) {
        int32_t n = NumberVar(0);
        // All bodies are added first and compiled together; each has its own counter, so one run
        // cannot disturb the result of another.
        bodies.push_back({Body({Repeat(Lit(c.count), {Inc(n)})}), n});
    }
    int32_t nan_var = NumberVar(0);
    int32_t nan_body = Body({Repeat(Op(102, {Lit("-1")}), {Inc(nan_var)}), Inc(nan_var)});
    LoadAndCompile();
    for (size_t k = 0; k < bodies.size(); ++k) {
        RunBody(bodies[k].first);
        EXPECT_EQ(Global(bodies[k].second), cases[k].runs) << cases[k].count;
    }
    RunBody(nan_body);
    EXPECT_EQ(Global(nan_var), 1);  // no passes; the command after the repeat runs
}

TEST_F(ControlTest, BreakInsideIfEndsTheLoopAndTheRestRuns) {
    int32_t i = NumberVar(0);
    int32_t after = NumberVar(0);
    int32_t body = Body({
        While({Slot(20007, {N(65)}), Slot(20008, {Inc(i),
                                                  If({Slot(20003, {Equal(Read(i), Lit("5"))}),
                                                      Slot(20004, {Break(), Inc(after)})}),
                                                  Inc(i)})}),
        Repeat(Lit("10"), {Inc(i), Break()}),
        Inc(after),
    });
    LoadAndCompile();
    RunBody(body);
    // 1 2 | 3 4 | 5 break; then one pass of the repeat.
    EXPECT_EQ(Global(i), 6);
    EXPECT_EQ(Global(after), 1);
    EXPECT_EQ(UnwindFlags, 0);
}

TEST_F(ControlTest, ReturnLeavesNestedLoopsAndTheBody) {
    int32_t i = NumberVar(0);
    int32_t j = NumberVar(0);
    int32_t after = NumberVar(0);
    // The return happens in the first pass of the repeat, when j reaches 3. Both loops must stop
    // at once: another pass would raise i, and either Inc(after) would show that commands still
    // ran.
    int32_t body = Body({
        Repeat(Lit("5"), {Inc(i),
                          While({Slot(20007, {N(65)}),
                                 Slot(20008, {Inc(j), If({Slot(20003, {Equal(Read(j), Lit("3"))}),
                                                          Slot(20004, {Return()})})})}),
                          Inc(after)}),
        Inc(after),
    });
    LoadAndCompile();
    RunBody(body);
    EXPECT_EQ(Global(i), 1);
    EXPECT_EQ(Global(j), 3);
    EXPECT_EQ(Global(after), 0);
    // Only the call that returns clears the return bit.
    EXPECT_EQ(UnwindFlags, kUnwindReturn);
    EXPECT_EQ(cur, ExecCode.items + ExecCode.count);
}

TEST_F(ControlTest, BreakOutsideLoopsEndsTheBody) {
    int32_t x = NumberVar(0);
    int32_t body = Body({Inc(x), Break(), Inc(x)});
    LoadAndCompile();
    RunBody(body);
    EXPECT_EQ(Global(x), 1);
    // A loop clears the break bit when it ends, as the tests above show with flags of 0. Here
    // there is no loop to do so, and the bit is still set after the run.
    EXPECT_EQ(UnwindFlags, kUnwindBreak);
}

TEST_F(ControlTest, CaseOnNumbersStopsAtTheFirstMatch) {
    int32_t branch = NumberVar(0);
    int32_t selector = NumberVar(0);
    // Values 1, 2 in branch A, then a value whose evaluation shows (draws a random number)
    // in branch B.
    int32_t body =
        Body({Op(11, {
                         N(12, {Read(selector)}),
                         CaseOn({Lit("1"), Lit("2")}, {Assign(branch, Lit("1"))}),
                         CaseOn({Op(41, {Lit("0"), N(104)}), Lit("3")}, {Assign(branch, Lit("2"))}),
                         N(15, {Assign(branch, Lit("9"))}),
                     })});
    LoadAndCompile();
    int32_t start = ProgramLink(body).code_start;
    // The layout is the case item, the selector, the values of all branches in order, and then the
    // blocks with the default last. Values can thus be tested one after another without stepping
    // over any commands.
    EXPECT_EQ(DumpNames(start, ExecCode.count - start),
              "RunOne case_number real NumConstant NumConstant *2(c,a) NumConstant random "
              "NumConstant RunOne real:= NumConstant RunOne real:= NumConstant RunOne real:= "
              "NumConstant");
    // The case item holds the number of values over all branches: 1, 2, the random product and 3.
    // The default is not counted.
    EXPECT_EQ(ItemAt(start + 1).a, 4);
    struct Case {
        double selector;
        double branch;
        bool witness;
    };
    // The random product is always 0, so 0 selects branch B through it, while 3 and 4 evaluate it
    // and go on. 1 and 2 match earlier and must leave it unevaluated, hence no witness.
    for (Case c : {Case{2, 1, false}, Case{3, 2, true}, Case{0, 2, true}, Case{4, 9, true},
                   Case{1, 1, false}}) {
        NumberTable.Set(GlobalLink(selector).value_index, c.selector);
        // A draw moves the seed away from 0, so a seed that is still 0 afterwards proves the
        // product was not evaluated.
        RandomSeed = 0;
        RunBody(body);
        EXPECT_EQ(Global(branch), c.branch) << c.selector;
        EXPECT_EQ(RandomSeed != 0, c.witness) << c.selector;
        EXPECT_EQ(cur, ExecCode.items + ExecCode.count);
    }
}

TEST_F(ControlTest, CaseOnTextsIsCaseSensitiveAndDefaultsToNothing) {
    int32_t out = TextVar("");
    int32_t sel = TextVar("");
    int32_t ab = AddText("Ab");
    int32_t lower = AddText("ab");
    int32_t x = AddText("x");
    int32_t y = AddText("y");
    int32_t body = Body({Op(11, {
                                    N(12, {ReadText(sel)}),
                                    CaseOn({TextLit(lower)}, {AssignText(out, TextLit(x))}),
                                    CaseOn({TextLit(ab)}, {AssignText(out, TextLit(y))}),
                                })});
    LoadAndCompile();
    // Sets the selector to "Ab". The branch for "ab" comes first, so a comparison that ignored
    // case would pick it and give "x".
    TextTable.Set(GlobalLink(sel).value_index, ::Text(TextTable.Get(ab)));
    RunBody(body);
    EXPECT_EQ(GlobalText(out), "y");
    TextTable.Set(GlobalLink(sel).value_index, ::Text(TextTable.Get(x)));
    // Clears the "y" from the first run; otherwise the check below could not show that an
    // unmatched selector without a default assigns nothing.
    TextTable.Set(GlobalLink(out).value_index, ::Text());
    RunBody(body);
    EXPECT_EQ(GlobalText(out), "");
}

TEST_F(ControlTest, CaseWithoutACompilableSelectorIsLeftOut) {
    int32_t x = NumberVar(0);
    int32_t body =
        Body({Op(11, {N(12, {N(9999)}), CaseOn({Lit("1")}, {Inc(x)})}), Op(11, {}), Inc(x)});
    LoadAndCompile();
    int32_t start = ProgramLink(body).code_start;
    // RunOne heads a body with a single command, as in the case test above. Finding it here shows
    // that both cases produced no code and only the increment is left.
    EXPECT_EQ(DumpNames(start, 1), "RunOne");
}

TEST_F(ControlTest, QuitEndsAnEndlessLoopAtTheNextCheck) {
    int32_t x = NumberVar(0);
    int32_t after = NumberVar(0);
    int32_t body = Body({While({Slot(20007, {N(65)}), Slot(20008, {Inc(x)})}), Inc(after)});
    LoadAndCompile();
    // The quit is requested before the body starts, yet the loop still makes kLoopPollPasses
    // passes, because it looks for a quit only when its poll counter runs out.
    RequestQuit();
    RunBody(body);
    EXPECT_EQ(Global(x), kLoopPollPasses);
    EXPECT_EQ(Global(after), 0);
    EXPECT_EQ(UnwindFlags & kUnwindQuit, kUnwindQuit);
}

TEST_F(ControlTest, QuitEndsLoopsWhoseConditionsAreReadInPlace) {
    // Conditions tested by the loop itself (constants, a global, a three-operand chain) and
    // a repeat: each stops at the first check after the quit, skipping the rest of its
    // block, and ends at the end of its code.
    int32_t x = NumberVar(0);
    int32_t y = NumberVar(0);
    int32_t after = NumberVar(0);
    std::vector<Node> conditions;
    conditions.push_back(Less(Lit("0"), Lit("1")));
    conditions.push_back(Less(Read(y), Lit("1E300")));
    conditions.push_back(Op(34, {Lit("-1"), Read(y), Lit("1E300")}));
    std::vector<int32_t> bodies;
    for (Node& c : conditions) {
        bodies.push_back(
            Body({While({Slot(20007, {c}), Slot(20008, {Inc(x), Inc(y)})}), Inc(after)}));
    }
    // The count has to be larger than kLoopPollPasses, or the repeat would finish before its first
    // check.
    bodies.push_back(Body({Repeat(Lit("1000"), {Inc(x), Inc(y)}), Inc(after)}));
    LoadAndCompile();
    for (int32_t body : bodies) {
        NumberTable.Set(GlobalLink(x).value_index, 0);
        NumberTable.Set(GlobalLink(y).value_index, 0);
        // The state left by the previous body has to be undone: its quit bit is still set, and a
        // partly used poll counter would move the first check away from pass kLoopPollPasses.
        UnwindFlags = 0;
        LoopPollCounter = kLoopPollPasses;
        ClearQuitRequest();
        RequestQuit();
        RunBody(body);
        EXPECT_EQ(Global(x), kLoopPollPasses);
        EXPECT_EQ(Global(y), kLoopPollPasses);
        EXPECT_EQ(Global(after), 0);
        EXPECT_EQ(UnwindFlags, kUnwindQuit);
        // Several bodies are compiled one behind the other, so the end of this body is compared,
        // not the end of all code.
        EXPECT_EQ(cur, EndOfBody(body));
    }
}

TEST_F(ControlTest, ConditionsReadInPlaceLoopAndBranchLikeComputedOnes) {
    // The same loops and branches once with conditions read in place and once with their
    // operands computed (x * 1), over every test, both operand orders and a chain of three.
    int32_t x = NumberVar(0);
    int32_t passes = NumberVar(0);
    int32_t taken = NumberVar(0);
    // Multiplying by 1 keeps the value but turns the operand into a computed one, which keeps the
    // condition from being read in place.
    auto same = [](Node n) { return Op(41, {std::move(n), Lit("1")}); };
    struct Shape {
        std::function<Node(int32_t id, bool computed)> make;
    };
    auto operand = [&](Node n, bool computed) { return computed ? same(std::move(n)) : n; };
    const Shape shapes[] = {
        {[&](int32_t id, bool c) {
            return Op(id, {operand(Read(x), c), operand(Lit("5"), c)});
        }},
        {[&](int32_t id, bool c) {
            return Op(id, {operand(Lit("5"), c), operand(Read(x), c)});
        }},
        {[&](int32_t id, bool c) {
            return Op(id, {operand(Lit("2"), c), operand(Read(x), c), operand(Lit("5"), c)});
        }},
        {[&](int32_t id, bool c) {
            return Op(id, {operand(Read(x), c), operand(Read(x), c)});
        }},
    };
    // Each body: x from 0 while the condition holds, at most 12 passes; then an if on it.
    auto program = [&](Node loop_condition, Node branch_condition) {
        return Body({
            Assign(x, Lit("0")),
            Assign(passes, Lit("0")),
            Assign(taken, Lit("0")),
            While({Slot(20007, {std::move(loop_condition)}),
                   Slot(20008, {Inc(x), Inc(passes),
                                If({Slot(20003, {Equal(Read(passes), Lit("12"))}),
                                    Slot(20004, {Break()})})})}),
            If({Slot(20003, {std::move(branch_condition)}), Slot(20004, {Inc(taken)}),
                Slot(20005, {Assign(taken, Lit("-1"))})}),
        });
    };
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // Six comparisons, from = (29) to < (34), times four operand shapes give 24 pairs of bodies.
    for (int32_t id = 29; id <= 34; ++id) {
        for (const Shape& shape : shapes) {
            int32_t direct = program(shape.make(id, false), shape.make(id, false));
            int32_t computed = program(shape.make(id, true), shape.make(id, true));
            pairs.push_back({direct, computed});
        }
    }
    LoadAndCompile();
    // Seven items come first: the one that heads the body and two for each of the three
    // assignments. This loop has no +count in its name because its block ends with an if, not with
    // a count.
    EXPECT_EQ(DumpNames(ProgramLink(pairs[0].first).code_start + 7, 4),
              "while=2(g,c) =2(g,c) real NumConstant");
    for (auto [direct, computed] : pairs) {
        RunBody(direct);
        // Both bodies use the same variables, so the results of the first are saved before the
        // second overwrites them.
        double direct_x = Global(x), direct_taken = Global(taken);
        EXPECT_EQ(cur, EndOfBody(direct));
        RunBody(computed);
        EXPECT_EQ(direct_x, Global(x)) << "body " << direct;
        EXPECT_EQ(direct_taken, Global(taken)) << "body " << direct;
        EXPECT_EQ(UnwindFlags, 0);
    }
}

// A platform whose timer is always due.
Platform CountingPlatform() {
    Platform p = HeadlessPlatform;
    p.name = "counting";
    p.next_event = [](bool, PlatformEvent* e) {
        static bool give = true;
        // Calls alternate: the first delivers a timer event and returns true, the next returns
        // false. Code that fetches events until there are none thus gets one tick and then stops,
        // instead of looping forever.
        give = !give;
        if (!give) *e = MakeEvent(PlatformEventKind::kTimer);
        return !give;
    };
    p.timer_due = [] { return true; };
    return p;
}
const Platform kCountingPlatform = CountingPlatform();

TEST_F(ControlTest, LoopsSpanningTicksPresentFromTheSecondTickOn) {
    int32_t x = NumberVar(0);
    int32_t body = Body({Repeat(Lit("200"), {Inc(x)})});
    LoadAndCompile();
    CurrentPlatform = &kCountingPlatform;
    // The counter is a running total, so the test compares the difference.
    int64_t presents = PresentCount;
    RunBody(body);
    // Restored before the checks, so that what follows no longer runs with a timer that is always
    // due.
    CurrentPlatform = &HeadlessPlatform;
    // Four checks, each running one tick: the first arms, the next three present.
    EXPECT_EQ(PresentCount - presents, 3);
    EXPECT_EQ(Global(x), 200);
}

TEST_F(ControlTest, WaitCountsTicksAndZeroDoesNotBlock) {
    int32_t body = Body({Op(122, {Lit("1")})});
    int32_t zero = Body({Op(122, {Lit("0.02")})});
    int32_t bare = Body({N(122)});
    LoadAndCompile();
    RunBody(body);
    // HeadlessTicks is a running total. A wait of 1 takes 18 ticks; 0.02 is about a third of a
    // tick at that rate and adds none; a wait without a value adds one, giving 19.
    EXPECT_EQ(HeadlessTicks(), 18);
    RunBody(zero);
    EXPECT_EQ(HeadlessTicks(), 18);
    RunBody(bare);
    EXPECT_EQ(HeadlessTicks(), 19);
}

TEST_F(ControlTest, PausedWaitsOutlastTheirCountUntilQuit) {
    int32_t body = Body({Op(122, {Lit("0.1")})});
    LoadAndCompile();
    // The headless platform is set to end after 40 ticks. Unpaused, a wait of 0.1 would be over
    // after about two, so reaching 40 with the quit bit set shows that the pause held it.
    UseHeadlessPlatform(40);
    Paused = 1;
    RunBody(body);
    Paused = 0;
    EXPECT_EQ(HeadlessTicks(), 40);
    EXPECT_EQ(UnwindFlags, kUnwindQuit);
}

}  // namespace
