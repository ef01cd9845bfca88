// Variables and lists: automatic steps, list properties, the exit code, texts that grow in
// place, and media values shared by reference.
#include "calls_test_support.h"

namespace {

constexpr int32_t kPlus = 39, kTimes = 41;

// A global list of size 3 (index 0, step `step`) holding number variables x and y.
class ListTest : public CallsTest {
protected:
    // Flattened, the list is six consecutive items in the order list, size, index, step, x, y,
    // which the accessors below count on. Call it before adding any other global: list_ comes from
    // global_count_, which stays 0 here, so the offsets hold only when the list opens the section.
    void MakeList(const char* step) {
        Node size = N(255);
        size.item.name = AddText("3");
        Node list =
            N(56, {size, LocalVar(256, kSectionReal, Real(0)),
                   LocalVar(257, kSectionReal, Real(std::atof(step))),
                   LocalVar(43, kSectionReal, Real(0)), LocalVar(43, kSectionReal, Real(0))});
        std::vector<std::pair<int, ProgItem>> flat;
        Flatten(list, 0, &flat);
        list_ = GlobalCount();
        image_.AddTree(kSectionGlobal, flat);
    }
    int32_t GlobalCount() { return global_count_; }
    // With list_ at 0 the size item is 1, so index, step, x and y are items 2, 3, 4 and 5. Adding
    // or reordering children in MakeList shifts these offsets.
    int32_t ListIndexItem() { return list_ + 2; }
    int32_t ListAutoItem() { return list_ + 3; }
    int32_t X() { return list_ + 4; }
    int32_t Y() { return list_ + 5; }
    // Gives x the values 10, 11, 12 and y the values 20, 21, 22, so a result shows which variable
    // and element was read. Run it after loading, since value_index is the start of each
    // variable's block of three in the loaded tables.
    void Fill() {
        for (int32_t k = 0; k < 3; ++k) {
            NumberTable.Set(GlobalLink(X()).value_index + k, 10 + k);
            NumberTable.Set(GlobalLink(Y()).value_index + k, 20 + k);
        }
    }
    int32_t list_ = 0;
    int32_t global_count_ = 0;
};

TEST_F(ListTest, StepWalksTheListAcrossVariables) {
    MakeList("1");
    int32_t s_var = NumberVar(0);  // after the list's six items
    ASSERT_EQ(s_var, 6);
    // s := x * 10000 + x * 100 + x (three reads), then s2 := x*100 + y.
    int32_t s2 = NumberVar(0);
    // The factors keep the reads apart: 10 * 10000 + 11 * 100 + 12 = 101112. The third step wraps
    // the index from 2 to 0, where the second assignment starts. Both variables share that index,
    // so reading x[0] moves y on to element 1.
    Body({Assign(s_var,
                 Op(kPlus, {Op(kTimes, {GlobalRef(43, X()), Lit("10000")}),
                            Op(kTimes, {GlobalRef(43, X()), Lit("100")}), GlobalRef(43, X())})),
          Assign(s2,
                 Op(kPlus, {Op(kTimes, {GlobalRef(43, X()), Lit("100")}), GlobalRef(43, Y())}))});
    LoadAndCompile();
    Fill();
    RunBody(0);
    EXPECT_EQ(Global(s_var), 101112);  // x[0], x[1], x[2]
    EXPECT_EQ(Global(s2), 1000 + 21);  // wrapped to x[0], then y[1]
}

TEST_F(ListTest, PropertyAssignmentsReduceIntoTheList) {
    MakeList("0");
    int32_t r = NumberVar(0);
    struct Case {
        int32_t property;
        const char* value;
        double expected;
    };
    // Both properties are reduced by the size 3, but differently: index -1 wraps to 2, while step
    // -7 keeps its sign and becomes -1. Index 2.5 must become 2; rounding it up to 3 would wrap to
    // 0.
    const Case cases[] = {{256, "7", 1}, {256, "-1", 2},  {257, "-7", -1},
                          {257, "7", 1}, {256, "2.5", 2}, {257, "0", 0}};
    for (const Case& c : cases) {
        int32_t item = c.property == 256 ? ListIndexItem() : ListAutoItem();
        // With a child the reference assigns the property, without one it reads it, so each body
        // writes a value and copies what was kept to r.
        Body({GlobalRef(c.property, item, {Lit(c.value)}), Assign(r, GlobalRef(c.property, item))});
    }
    Body({Assign(r, GlobalRef(255, ListIndexItem() - 1))});
    LoadAndCompile();
    int32_t body = 0;
    for (const Case& c : cases) {
        RunBody(body);
        EXPECT_EQ(Global(r), c.expected) << c.property << " := " << c.value;
        // Bodies lie one after another in the program section, so adding the subtree size leads to
        // the next. After the loop this is the list_size body.
        body += ProgramLink(body).subtree_size;
    }
    RunBody(body);
    EXPECT_EQ(Global(r), 3);  // list_size, a constant
}

// 5E9 is above the 32-bit maximum and is clamped to it, but 1E20 lies beyond 64 bits too and gives
// 0, as -1E20 does.
TEST_F(EngineTest, ReturnCodeRoundsAndClamps) {
    struct Case {
        const char* value;
        uint32_t code;
    };
    // The half is added in the extended unit: the double just below 0.5 plus 0.5 stays below 1.
    const Case cases[] = {{"2.5", 3},
                          {"-0.4", 0},
                          {"5E9", 4294967295u},
                          {"1E20", 0},
                          {"-1E20", 0},
                          {"4294967294.5", 4294967295u},
                          {"0.49999999999999994", 0}};
    for (const Case& c : cases) Body({N(245, {Lit(c.value)})});
    LoadAndCompile();
    int32_t body = 0;
    for (const Case& c : cases) {
        RunBody(body);
        EXPECT_EQ(ExitCode, c.code) << c.value;
        body += ProgramLink(body).subtree_size;
    }
}

// Traced: u shares "a", t grows to "ab1", then doubles to "ab1ab1" with itself as the source. u
// shares that text before "2.5" is appended to t, so an append that changed shared storage would
// show up in u.
TEST_F(EngineTest, TextGrowsInPlaceAndKeepsSharedCopies) {
    int32_t t = TextVar("a");
    int32_t u = TextVar("");
    Body({AssignText(u, ReadText(t)),
          AssignText(t, Op(285, {ReadText(t), TextLit(AddText("b")), Op(287, {Lit("1")})})),
          AssignText(t, Op(285, {ReadText(t), ReadText(t)})), AssignText(u, ReadText(t)),
          AssignText(t, Op(285, {ReadText(t), Op(287, {Lit("2.5")})}))});
    LoadAndCompile();
    std::string names = DumpNames(0, ExecCode.count);
    // The final texts would be the same with plain concatenation, so the instruction names prove
    // that the appending forms were compiled.
    EXPECT_NE(names.find("text+= "), std::string::npos) << names;
    EXPECT_NE(names.find("text+=num"), std::string::npos) << names;
    RunBody(0);
    EXPECT_EQ(GlobalText(u), "ab1ab1");  // each shared text was copied, not changed
    EXPECT_EQ(GlobalText(t), "ab1ab12.5");
}

TEST_F(EngineTest, MapsAreAssignedByReference) {
    // Added first so that it takes map slot 0, the one read as the displayed map below.
    int32_t shown_slot = image_.AddMap(2, 1, {{-1, 0}, {-1, 0}});
    int32_t other_slot = image_.AddMap(3, 1, {{-1, 0}, {-1, 0}, {-1, 0}});
    int32_t shown = image_.AddItem(kSectionGlobal, MakeItem(48, 0, kSectionMap, shown_slot));
    int32_t other = image_.AddItem(kSectionGlobal, MakeItem(48, 0, kSectionMap, other_slot));
    int32_t copy_slot = image_.AddMap(1, 1, {{-1, 0}});
    int32_t copy = image_.AddItem(kSectionGlobal, MakeItem(48, 0, kSectionMap, copy_slot));
    Body({GlobalRef(48, copy, {GlobalRef(48, other)}),
          GlobalRef(48, shown, {GlobalRef(48, other)})});
    LoadAndCompile();
    Map* before = MapTable.Get(GlobalLink(other).value_index);
    // Taken after loading as the baseline. Of the two assignments only the one to copy may add a
    // reference.
    int32_t refs = before->refs;
    RunBody(0);
    EXPECT_EQ(MapTable.Get(GlobalLink(copy).value_index), before);
    EXPECT_EQ(before->refs, refs + 1);
    // The displayed map gets storage of its own, of the same size.
    Map* displayed = MapTable.Get(0);
    EXPECT_NE(displayed, before);
    // The width was 2 before, so 3 shows that the size came from the assigned map.
    EXPECT_EQ(displayed->width, 3);
}

}  // namespace

namespace {

// Local arithmetic read in place must give what the operators give on global operands, also
// where rounding the extended result to double differs from double arithmetic.
TEST_F(CallsTest, LocalArithmeticMatchesTheOperators) {
    struct Case {
        double x, y;
    };
    // In the first pair the extended sum rounds to 1e16 + 1, a tie that goes to 1e16 as a double,
    // whereas direct double addition gives 1e16 + 2. The sum of 1e308 and 1e308 fits the extended
    // range but overflows a double.
    const Case cases[] = {{1e16, 1.0000000000000002},
                          {1.0, 1e-16},
                          {0.1, 0.2},
                          {1.0000000000000002, 0.9999999999999999},
                          {1e308, 1e308},
                          {-0.0, 0.0},
                          {3.0, 1.0 / 3.0}};
    const int32_t kOps[] = {39, 40, 41};
    int32_t main_def =
        Definition({}, {},
                   {LocalVar(43, kSectionReal, Real(0)), LocalVar(43, kSectionReal, Real(0)),
                    LocalVar(43, kSectionReal, Real(0))});
    int32_t x = Member(main_def, 3), y = Member(main_def, 4), r = Member(main_def, 5);
    int32_t gx = NumberVar(0), gy = NumberVar(0);
    int32_t local_out[3], global_out[3];
    std::vector<Node> body = {LocalRef(43, x, {Read(gx)}), LocalRef(43, y, {Read(gy)})};
    for (int32_t k = 0; k < 3; ++k) {
        local_out[k] = NumberVar(0);
        global_out[k] = NumberVar(0);
        // The result goes to a local first, so that target and operands are all in the frame, and
        // then to a global that can be read after the call.
        body.push_back(LocalRef(43, r, {Op(kOps[k], {LocalRef(43, x), LocalRef(43, y)})}));
        body.push_back(Assign(local_out[k], LocalRef(43, r)));
        body.push_back(Assign(global_out[k], Op(kOps[k], {Read(gx), Read(gy)})));
    }
    // The body is set last because it refers to the definition's locals and to globals that are
    // created after it.
    SetBody(main_def, Body(std::move(body)));
    LoadFunctions();
    // Without this check the comparison could pass with the local form never compiled.
    ASSERT_NE(DumpNames(0, ExecCode.count).find("local:=+2(l,l)"), std::string::npos);
    for (const Case& c : cases) {
        NumberTable.Set(GlobalLink(gx).value_index, c.x);
        NumberTable.Set(GlobalLink(gy).value_index, c.y);
        RunMain();
        for (int32_t k = 0; k < 3; ++k) {
            double local = Global(local_out[k]), global = Global(global_out[k]);
            // Compares the bits because == treats -0.0 and 0.0 as equal.
            EXPECT_EQ(std::memcmp(&local, &global, sizeof local), 0)
                << c.x << " op " << kOps[k] << " " << c.y;
        }
    }
}

}  // namespace
