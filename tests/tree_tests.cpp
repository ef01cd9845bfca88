// The program tree: links from the flags, lists and their value blocks, frame layout and
// the sprite properties' slots.
#include "engine/tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/literal.h"
#include "engine/tables.h"
#include "startup/base/memory.h"
#include "startup/image.h"
#include "startup/startup.h"
#include "tests/image_builder.h"

namespace {

constexpr int32_t kReal = 43, kText = 51, kSprite = 49, kFunction = 47, kList = 56;
constexpr int32_t kListSize = 255, kListIndex = 256, kListAuto = 257, kSpriteX = 250;
constexpr int32_t kNum = 16, kMinus = 10, kPoint = 27;

int32_t Digit(int d) {
    return 17 + d;
}

class TreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreateMemoryManager()); }
    void TearDown() override { ResetLoadedImage(); }

    void Load(const ImageBuilder& b) {
        bytes_ = b.Build();
        char error[256] = {};
        ASSERT_TRUE(LoadProgram(bytes_.data(), uint32_t(bytes_.size()), error, sizeof(error)))
            << error;
    }

    std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> ItemBytes(const std::vector<int32_t>& flags) {
    std::vector<uint8_t> out;
    for (int32_t f : flags) ImageBuilder::Put(out, MakeItem(1, f));
    return out;
}

TEST_F(TreeTest, SubtreeSizesAndParentsFollowTheFlags) {
    // Bits 2, 5 and 6 mean nothing here: 0x27 is children + sibling, 0x40 a last child.
    std::vector<uint8_t> items = ItemBytes({0x27, 0x22, 0x40});
    ItemLink links[3];
    EXPECT_EQ(LinkItems(items.data(), links, 3), -1);
    EXPECT_EQ(links[0].subtree_size, 3);
    EXPECT_EQ(links[0].parent, -1);
    EXPECT_EQ(links[1].parent, 0);
    EXPECT_EQ(links[2].parent, 0);

    // A(B(C) D) E, then F(G(H)) closing two levels at once; only the low byte of the flags
    // counts.
    items = ItemBytes({0x03, 0x03, 0x00, 0x00, 0x102, 0x01, 0x01, 0x00});
    ItemLink more[8];
    EXPECT_EQ(LinkItems(items.data(), more, 8), -1);
    const int32_t sizes[] = {4, 2, 1, 1, 1, 3, 2, 1};
    const int32_t parents[] = {-1, 0, 1, 0, -1, -1, 5, 6};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(more[i].subtree_size, sizes[i]) << i;
        EXPECT_EQ(more[i].parent, parents[i]) << i;
        EXPECT_EQ(more[i].list, -1);
        EXPECT_EQ(more[i].frame_offset, -1);
        EXPECT_EQ(more[i].list_offset, -1);
        EXPECT_EQ(more[i].code_start, -1);
    }
}

TEST_F(TreeTest, OpenSubtreesAtTheEndAreReportedAndCut) {
    std::vector<uint8_t> items = ItemBytes({0x01, 0x03, 0x01});
    ItemLink links[3];
    EXPECT_EQ(LinkItems(items.data(), links, 3), 2);  // the innermost open item
    EXPECT_EQ(links[0].subtree_size, 3);
    EXPECT_EQ(links[2].subtree_size, 1);
    EXPECT_EQ(LinkItems(items.data(), links, 0), -1);
}

// A global list with the given list_size subtree (digit items) or name, a number x with
// initial value 3.5, and list_index and list_auto values.
struct ListShape {
    std::vector<int32_t> size_digits;  // FunctionIds under list_size
    const char* size_name;             // name text when there are no digits, or null
    double index;
    double step;
};

void AddList(ImageBuilder& b, const ListShape& shape) {
    int32_t x = b.AddReal(3.5);
    int32_t index = b.AddReal(shape.index);
    int32_t step = b.AddReal(shape.step);
    int32_t name = shape.size_name ? b.AddText(shape.size_name) : -1;
    std::vector<std::pair<int, ProgItem>> tree = {{0, MakeItem(kList, 0)},
                                                  {1, MakeItem(kListSize, 0, -1, -1, name)}};
    for (int32_t d : shape.size_digits) tree.push_back({2, MakeItem(d, 0)});
    tree.push_back({1, MakeItem(kReal, 0, 6, x)});
    tree.push_back({1, MakeItem(kListIndex, 0, 6, index)});
    tree.push_back({1, MakeItem(kListAuto, 0, 6, step)});
    b.AddTree(kSectionGlobal, tree);
}

TEST_F(TreeTest, ListSizeIndexAndStep) {
    struct Case {
        ListShape shape;
        int32_t size, index, step;
    };
    const Case cases[] = {
        {{{}, "16 items", 17, 2.5}, 16, 1, 2},   // step 2.5 rounds half to even
        {{{}, "16 items", -1, -7}, 16, 15, -7},  // the step is not reduced
        {{{}, "16", 2.5, 0}, 16, 3, 0},          // the index rounds half away from zero
        {{{}, "16", -2.5, 0}, 16, 13, 0},
        {{{Digit(0), kPoint, Digit(4)}, nullptr, 0, 0}, 1, 0, 0},
        {{{Digit(1), kPoint, Digit(5)}, nullptr, 1, 0}, 2, 1, 0},
        {{{Digit(5), Digit(0), Digit(0), Digit(0), Digit(0), Digit(0), Digit(0)}, nullptr, 0, 0},
         kMaxListSize,
         0,
         0},
        {{{kMinus, Digit(3)}, nullptr, 0, 0}, 1, 0, 0},  // below 1
        {{{}, "5", 1e300, 0}, 5, 0, 0},  // beyond 64 bits: the indefinite integer's low half
        {{{}, "5", std::nan(""), 1e10}, 5, 0, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " index " << c.shape.index);
        ImageBuilder b;
        AddList(b, c.shape);
        Load(b);
        ASSERT_EQ(ListTable.length, 1);
        EXPECT_EQ(ListTable.Get(0).size, c.size);
        EXPECT_EQ(ListTable.Get(0).index, c.index);
        EXPECT_EQ(ListTable.Get(0).step, c.step);
        // Every item of the list belongs to it.
        for (int32_t i = 0; i < GlobalCount(); ++i) EXPECT_EQ(GlobalLink(i).list, 0) << i;
        ResetLoadedImage();
    }
}

TEST_F(TreeTest, GlobalListVariablesGetBlocksOfCopies) {
    ImageBuilder b;
    AddList(b, {{}, "4", 0, 0});
    int32_t t = b.AddText("hello");
    // A text whose slot does not exist gets empty texts; a sprite gets copies of its slot.
    b.AddTree(kSectionGlobal, {{0, MakeItem(kList, 0)},
                               {1, MakeItem(kListSize, 0, -1, -1, b.AddText("2"))},
                               {1, MakeItem(kText, 0, 7, t)},
                               {1, MakeItem(kText, 0, 7, 999)},
                               {1, MakeItem(kSprite, 0, 12, 0)},
                               {2, MakeItem(kSpriteX, 0, -1, 77)}});
    Load(b);
    ASSERT_EQ(ListTable.length, 2);
    // Number x: REAL holds 3 slots; its block of 4 follows.
    const ItemLink& x = GlobalLink(2);
    EXPECT_EQ(x.value_index, 3);
    ASSERT_EQ(NumberTable.length, 7);
    for (int32_t i = 3; i < 7; ++i) EXPECT_EQ(NumberTable.Get(i), 3.5);

    int32_t list = 5;  // second list's item
    const ItemLink& hello = GlobalLink(list + 2);
    const ItemLink& missing = GlobalLink(list + 3);
    ASSERT_EQ(TextTable.length, 3 + 4);  // "4", "hello", "2" and two blocks of 2
    EXPECT_EQ(hello.value_index, 3);
    EXPECT_EQ(TextTable.Get(3).View(), "hello");
    EXPECT_EQ(TextTable.Get(4).View(), "hello");
    EXPECT_EQ(missing.value_index, 5);
    EXPECT_EQ(TextTable.Get(5).Length(), 0);
    EXPECT_EQ(TextTable.Get(6).Length(), 0);

    const ItemLink& sprite = GlobalLink(list + 4);
    const ItemLink& sprite_x = GlobalLink(list + 5);
    EXPECT_EQ(sprite.value_index, 2);  // after the two main sprites
    ASSERT_EQ(SpriteTable.length, 4);
    EXPECT_EQ(SpriteTable.Get(3).def, EmptySpriteDef);
    // A sprite property ends with its sprite's slot and list, not its own data.
    EXPECT_EQ(sprite_x.value_index, 2);
    EXPECT_EQ(sprite_x.list, 1);
}

TEST_F(TreeTest, GlobalsWithoutAnInitialValueGetASlotOfTheirOwn) {
    ImageBuilder b;
    int32_t x = b.AddReal(2.5);
    // A number with its value, a number and a text without, a sound without, and a second
    // number without in a list of 3 (whose block holds empty values).
    b.AddTree(kSectionGlobal, {{0, MakeItem(kReal, 0, 6, x)},
                               {0, MakeItem(kReal, 0, 6, -1)},
                               {0, MakeItem(kText, 0, 7, -1)},
                               {0, MakeItem(45, 0, 13, -1)},
                               {0, MakeItem(kList, 0)},
                               {1, MakeItem(kListSize, 0, -1, -1, b.AddText("3"))},
                               {1, MakeItem(kReal, 0, 6, -1)}});
    Load(b);
    EXPECT_EQ(GlobalLink(0).value_index, 0);
    // The list's block comes first (load order), then the slots of their own.
    EXPECT_EQ(GlobalLink(6).value_index, 1);
    EXPECT_EQ(GlobalLink(1).value_index, 4);
    ASSERT_EQ(NumberTable.length, 5);
    for (int32_t i = 1; i < 5; ++i) EXPECT_EQ(NumberTable.Get(i), 0.0) << i;
    EXPECT_EQ(GlobalLink(2).value_index, 1);  // after the list size's text
    EXPECT_EQ(TextTable.Get(1).Length(), 0);
    EXPECT_EQ(GlobalLink(3).value_index, 0);
    ASSERT_EQ(SoundTable.length, 1);
    EXPECT_EQ(SoundTable.Get(0), EmptySound);
}

TEST_F(TreeTest, ListsWithoutSizeNestedOrExcluded) {
    ImageBuilder b;
    int32_t a = b.AddReal(1);
    int32_t c = b.AddReal(2);
    int32_t d = b.AddReal(3);
    b.AddTree(kSectionGlobal, {
                                  {0, MakeItem(kList, 0)},  // no list_size: size 1
                                  {1, MakeItem(kReal, 0, 6, a)},
                                  {0, MakeItem(kList, 0)},  // an inner list is not a list
                                  {1, MakeItem(kListSize, 0, -1, -1, b.AddText("3"))},
                                  {1, MakeItem(kList, 0)},
                                  {2, MakeItem(kReal, 0, 6, c)},
                                  {0, MakeItem(kList, 0x10)},  // excluded
                                  {1, MakeItem(kReal, 0, 6, d)},
                              });
    Load(b);
    ASSERT_EQ(ListTable.length, 2);
    EXPECT_EQ(ListTable.Get(0).size, 1);
    EXPECT_EQ(GlobalLink(1).value_index, a);  // keeps its own slot
    EXPECT_EQ(GlobalLink(1).list, 0);
    EXPECT_EQ(GlobalLink(4).list, 1);
    EXPECT_EQ(GlobalLink(5).list, 1);
    EXPECT_EQ(GlobalLink(5).value_index, 3);  // block of 3 after the REAL records
    EXPECT_EQ(GlobalLink(6).list, -1);
    EXPECT_EQ(GlobalLink(7).list, -1);
    EXPECT_EQ(GlobalLink(7).value_index, d);
    EXPECT_EQ(NumberTable.length, 6);
}

TEST_F(TreeTest, FramesAreLaidOutFromTheTop) {
    ImageBuilder b;
    int32_t name = b.AddText("4");
    // def1: a, b, list of 4 { list_size, x }, t;  def2: y, with a sprite and its property.
    b.AddTree(kSectionLocal, {{0, MakeItem(kFunction, 0, 4, 0)},
                              {1, MakeItem(kReal, 0, 6, 0)},  // a
                              {1, MakeItem(kReal, 0, 6, 1)},  // b
                              {1, MakeItem(kList, 0)},
                              {2, MakeItem(kListSize, 0, -1, -1, name)},
                              {2, MakeItem(kReal, 0, 6, 2)},  // x
                              {1, MakeItem(kText, 0, 7, 0)},  // t
                              {0, MakeItem(kFunction, 0, 4, 1)},
                              {1, MakeItem(kReal, 0, 6, 3)},  // y
                              {1, MakeItem(kSprite, 0, 12, 0)},
                              {2, MakeItem(kSpriteX, 0, -1, -1)},
                              {1, MakeItem(kReal, 0, 6, -1)}});  // no initial value
    Load(b);
    EXPECT_EQ(LocalLink(5).frame_offset, 4);  // x
    EXPECT_EQ(LocalLink(2).frame_offset, 5);  // b
    EXPECT_EQ(LocalLink(1).frame_offset, 6);  // a
    EXPECT_EQ(LocalLink(6).frame_offset, 1);  // t
    for (int32_t i : {3, 4, 5}) EXPECT_EQ(LocalLink(i).list_offset, 1) << i;
    for (int32_t i : {0, 1, 2, 6}) EXPECT_EQ(LocalLink(i).list_offset, -1) << i;
    // Local lists are templates: their variables keep their slots and no block is made.
    EXPECT_EQ(LocalLink(5).value_index, 2);
    EXPECT_EQ(NumberTable.length, 0);
    EXPECT_EQ(ListTable.Get(LocalLink(3).list).size, 4);

    // The second definition counts from 0 again; the sprite's property takes its offsets. A
    // variable without an initial value has its entry in the frame like any other (a call
    // pushes the empty value for it), so y lies one further down.
    EXPECT_EQ(LocalLink(11).frame_offset, 1);
    EXPECT_EQ(LocalLink(8).frame_offset, 2);
    EXPECT_EQ(LocalLink(9).frame_offset, 1);
    EXPECT_EQ(LocalLink(10).frame_offset, 1);
    EXPECT_EQ(LocalLink(10).value_index, 0);
}

TEST_F(TreeTest, ItemAccessOutsideTheSections) {
    ImageBuilder b;
    b.AddItem(kSectionProgram, MakeItem(kReal, 0, 6, 4, 9));
    Load(b);
    EXPECT_TRUE(ItemExists(kSectionProgram, 0));
    EXPECT_EQ(ProgramItem(0).data_index, 4);
    EXPECT_EQ(ProgramItem(0).name, 9);
    EXPECT_EQ(ProgramLink(0).code_start, -1);
    const std::pair<int32_t, int32_t> absent[] = {{kSectionProgram, 1},
                                                  {kSectionProgram, -1},
                                                  {kSectionGlobal, 0},
                                                  {kSectionReal, 0},
                                                  {99, 0}};
    for (auto [section, i] : absent) {
        EXPECT_FALSE(ItemExists(section, i));
        EXPECT_EQ(Item(section, i).function_id, -1);
        EXPECT_EQ(Item(section, i).flags, 0);
        Link(section, i).subtree_size = 50;  // goes nowhere
        EXPECT_EQ(Link(section, i).subtree_size, 1);
    }
    EXPECT_EQ(ItemCount(kSectionReal), 0);
}

TEST_F(TreeTest, NumberLiterals) {
    ImageBuilder b;
    int32_t minus = b.AddText("-");
    int32_t comma = b.AddText("1,5");
    int32_t ignored = b.AddText("99");
    b.AddTree(kSectionProgram, {{0, MakeItem(kNum, 0, -1, -1, minus)},
                                {0, MakeItem(kNum, 0, -1, -1, comma)},
                                // Digits win over the name; excluded items spell nothing.
                                {0, MakeItem(kNum, 0, -1, -1, ignored)},
                                {1, MakeItem(Digit(1), 0)},
                                {1, MakeItem(Digit(2), 0x80)},
                                {1, MakeItem(4711, 0)},
                                {1, MakeItem(Digit(3), 0)},
                                {2, MakeItem(Digit(4), 0)},
                                {0, MakeItem(kNum, 0)},
                                {1, MakeItem(kMinus, 0)},
                                {1, MakeItem(Digit(2), 0)},
                                {1, MakeItem(28, 0)},
                                {1, MakeItem(Digit(3), 0)}});
    Load(b);
    EXPECT_EQ(NumberLiteral(kSectionProgram, 0), -1.0);
    EXPECT_EQ(NumberLiteral(kSectionProgram, 1), 1.5);
    EXPECT_EQ(NumberLiteral(kSectionProgram, 2), 134.0);
    EXPECT_EQ(NumberLiteral(kSectionProgram, 8), -2000.0);
    EXPECT_EQ(NumberLiteral(kSectionProgram, 99), 0.0);
}

}  // namespace
