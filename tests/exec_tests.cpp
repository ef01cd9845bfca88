// The compiler core: sequences and their skip distances, blocks, groups, excluded items,
// slot defaults, withdrawal of failed compiles, code growth and the compile driver.
#include "exec_test_support.h"

namespace {

using ExecTest = EngineTest;

TEST_F(ExecTest, ThreeCommandsBecomeRunManyWithDistancesToTheEnd) {
    int32_t x = NumberVar(0);
    // x := 1; x := + x 2; x := 3
    int32_t body =
        Body({Assign(x, Lit("1")), Assign(x, Op(39, {Read(x), Lit("2")})), Assign(x, Lit("3"))});
    LoadAndCompile();
    int32_t start = ProgramLink(body).code_start;
    EXPECT_EQ(
        DumpNames(start, ExecCode.count - start),
        "RunMany real:= NumConstant real:=+2(g,c) +2(g,c) real NumConstant real:= NumConstant");
    EXPECT_EQ(ItemAt(start).a, 2);
    // Each command's first item: the distance to the end of the whole sequence.
    EXPECT_EQ(ItemAt(start + 1).skip, 8);
    EXPECT_EQ(ItemAt(start + 3).skip, 6);
    EXPECT_EQ(ItemAt(start + 7).skip, 2);
    RunBody(body);
    EXPECT_EQ(cur, ExecCode.items + ExecCode.count);
    EXPECT_EQ(Global(x), 3);
}

TEST_F(ExecTest, OneCommandBecomesRunOne) {
    int32_t x = NumberVar(0);
    int32_t body = Body({Assign(x, Lit("7"))});
    LoadAndCompile();
    int32_t start = ProgramLink(body).code_start;
    EXPECT_EQ(DumpNames(start, 3), "RunOne real:= NumConstant");
    EXPECT_EQ(ItemAt(start).a, 0);
    RunBody(body);
    EXPECT_EQ(Global(x), 7);
}

TEST_F(ExecTest, BodyOfOnlyACommentIsOneNopAndEveryBodyHasItsOwnStart) {
    int32_t first = Body({N(402)});
    int32_t second = Body({});
    LoadAndCompile();
    EXPECT_EQ(ProgramLink(first).code_start, 0);
    EXPECT_EQ(ProgramLink(second).code_start, 1);
    EXPECT_EQ(DumpNames(0, ExecCode.count), "Nop Nop");
    RunBody(first);
}

TEST_F(ExecTest, GroupsAreTransparentAndEmptyGroupsVanish) {
    int32_t x = NumberVar(0);
    // group(group(x := 1), group()), x := + x 1 inside one more group
    int32_t body = Body({N(1, {N(1, {Assign(x, Lit("1"))}), N(1)}),
                         N(1, {Assign(x, Op(39, {Read(x), Lit("1")}))})});
    LoadAndCompile();
    int32_t start = ProgramLink(body).code_start;
    EXPECT_EQ(DumpNames(start, ExecCode.count - start),
              "RunMany real:= NumConstant real:=+2(g,c) +2(g,c) real NumConstant");
    EXPECT_EQ(ItemAt(start).a, 1);
    EXPECT_EQ(ItemAt(start + 1).skip, 6);
    RunBody(body);
    EXPECT_EQ(Global(x), 2);
}

TEST_F(ExecTest, ExcludedItemsGiveNoCodeInAnyContext) {
    int32_t x = NumberVar(0);
    Node excluded_operand = Excluded(Lit("5"));
    excluded_operand.item.flags = 0x80;
    // x := 1 (excluded); x := + (excluded 5) 2; unknown id 9999
    int32_t body = Body(
        {Excluded(Assign(x, Lit("1"))), Assign(x, Op(39, {excluded_operand, Lit("2")})), N(9999)});
    LoadAndCompile();
    int32_t start = ProgramLink(body).code_start;
    // The sum kept only its second operand: the one-operand handler.
    EXPECT_EQ(DumpNames(start, ExecCode.count - start), "RunOne real:= + NumConstant");
    RunBody(body);
    EXPECT_EQ(Global(x), 2);
}

TEST_F(ExecTest, FailedCompileLeavesTheCodeAsItWas) {
    int32_t x = NumberVar(0);
    // An assignment whose value does not compile as a number (a text literal), a sum with
    // no operands, an if whose condition slot holds a number.
    int32_t t = AddText("abc");
    int32_t body = Body({Assign(x, TextLit(t))});
    int32_t sum = next_program_;
    Body({Op(39, {})});
    Load();
    int32_t before = ExecCode.count;
    EXPECT_FALSE(CompileCmd(body + 1));
    EXPECT_FALSE(CompileNum(sum + 1));
    EXPECT_EQ(ExecCode.count, before);
}

TEST_F(ExecTest, MissingOrMistypedSlotsCompileTheirDefaults) {
    int32_t t = AddText("abc");
    // time_make with only the year given, the month slot holding a text: defaults for the
    // rest give 1999-01-01.
    int32_t body = Body({Op(487, {Slot(20488, {Lit("1999")}), Slot(20489, {TextLit(t)})})});
    Load();
    int32_t p = CompileAt(CompileNum, body + 1);
    ASSERT_GE(p, 0);
    EXPECT_EQ(DumpNames(p, ExecCode.count - p),
              "time_make NumConstant NumConstant NumConstant NumConstant NumConstant "
              "NumConstant NumConstant");
    EXPECT_EQ(ConstantOf(&ItemAt(p + 1)), 1999);
    EXPECT_EQ(ConstantOf(&ItemAt(p + 2)), 1);
    // 1999-01-01 is 398 years (96 of them leap years) after 1601-01-01.
    EXPECT_EQ(RunNum(p), 145366.0L * 86400);
}

TEST_F(ExecTest, CodeGrowsPastManyBlocksOf256) {
    int32_t x = NumberVar(0);
    std::vector<Node> commands;
    for (int k = 0; k < 300; ++k) commands.push_back(Assign(x, Op(39, {Read(x), Lit("1")})));
    int32_t body = Body(commands);
    LoadAndCompile();
    EXPECT_EQ(ExecCode.count, 1 + 300 * 4);
    EXPECT_GE(ExecCode.capacity, ExecCode.count);
    EXPECT_EQ(ExecCode.capacity % kExecCodeGrowth, 0);
    RunBody(body);
    EXPECT_EQ(Global(x), 300);
}

TEST_F(ExecTest, WithoutAMainCallTheRunStartsAtTheFirstBody) {
    int32_t x = NumberVar(0);
    Body({Assign(x, Lit("4"))});
    Body({Assign(x, Lit("9"))});
    LoadAndCompile();
    EXPECT_EQ(MainEntry, 0);
    RunProgram();
    EXPECT_EQ(Global(x), 4);
}

TEST_F(ExecTest, EmptyCodeRunsNothing) {
    Load();
    CompileProgram();
    EXPECT_EQ(ExecCode.count, 0);
    RunProgram();  // must not touch any code
}

TEST_F(ExecTest, DumpShowsConstantsAndDataWords) {
    int32_t x = NumberVar(0);
    int32_t body = Body({Assign(x, Lit("2.5"))});
    LoadAndCompile();
    int32_t start = ProgramLink(body).code_start;
    EXPECT_EQ(DumpCode(start, 3), "0 RunOne 0 -1 0\n1 real:= 0 -1 2\n2 NumConstant 2.5 0\n");
}

}  // namespace
