// The icon expressions of maps and icon variables, compiled from program items: map_icon
// inside and outside the map, icon_empty, and reads of icon variables by their older id 0.
#include <cmath>

#include "exec_test_support.h"
#include "media_test_support.h"

namespace {

class MapContextTest : public EngineTest {
protected:
    // A global icon variable: the icon table slot of an icon record of its own.
    int32_t IconVar(uint8_t p) {
        return image_.AddItem(kSectionGlobal, MakeItem(44, 0, kSectionPicture, AddIcon(p)));
    }
    int32_t AddIcon(uint8_t p) { return image_.AddIcon(Encode(Bytes(1024, p))); }
    Icon* IconOf(int32_t global) { return IconTable.Get(GlobalLink(global).value_index); }
};

// map_icon with its slots: the map, x and y (each slot optional).
Node MapIconOf(std::vector<Node> slots) {
    return Op(554, std::move(slots));
}

TEST_F(MapContextTest, MapIconGivesTheCellsIconAndTheEmptyIconOutside) {
    int32_t red = AddIcon(2);
    int32_t blue = AddIcon(134);
    // The main map 2 x 2: blue only at (1, 0); a second map 1 x 1 of red.
    image_.AddMap(2, 2, {{red, 0}, {blue, 0}, {red, 0}, {red, 0}});
    int32_t small_slot = image_.AddMap(1, 1, {{red, 0}});
    int32_t small = image_.AddItem(kSectionGlobal, MakeItem(48, 0, kSectionMap, small_slot));
    std::vector<int32_t> targets;
    for (int32_t k = 0; k < 7; ++k) targets.push_back(IconVar(9));
    int32_t nan = image_.AddReal(std::nan(""));
    int32_t nan_var = image_.AddItem(kSectionGlobal, MakeItem(43, 0, kSectionReal, nan));
    Body({
        GlobalRef(44, targets[0], {MapIconOf({Slot(20551, {Lit("1")})})}),
        GlobalRef(44, targets[1], {MapIconOf({Slot(20551, {Lit("-1")})})}),
        GlobalRef(44, targets[2], {MapIconOf({Slot(20551, {Lit("1")}), Slot(20552, {Lit("2")})})}),
        GlobalRef(44, targets[3], {MapIconOf({Slot(20553, {GlobalRef(48, small)})})}),
        GlobalRef(44, targets[4],
                  {MapIconOf({Slot(20553, {GlobalRef(48, small)}), Slot(20551, {Lit("1")})})}),
        GlobalRef(44, targets[5], {MapIconOf({Slot(20551, {Read(nan_var)})})}),
        GlobalRef(44, targets[6], {MapIconOf({Slot(20551, {Lit("0.5")})})}),  // 0: halves to even
    });
    LoadAndCompile();
    Icon* red_icon = IconTable.Get(red);
    Icon* blue_icon = IconTable.Get(blue);
    RunBody(0);
    EXPECT_EQ(IconOf(targets[0]), blue_icon);  // the main map by default, (1, 0)
    EXPECT_EQ(IconOf(targets[1]), EmptyIcon);  // x = -1
    EXPECT_EQ(IconOf(targets[2]), EmptyIcon);  // above the top row
    EXPECT_EQ(IconOf(targets[3]), red_icon);   // another map
    EXPECT_EQ(IconOf(targets[4]), EmptyIcon);
    EXPECT_EQ(IconOf(targets[5]), EmptyIcon);  // NaN
    EXPECT_EQ(IconOf(targets[6]), red_icon);
}

TEST_F(MapContextTest, IconEmptyAndReadsByTheOlderIdZero) {
    int32_t a = IconVar(2);
    int32_t b = IconVar(134);
    int32_t c = IconVar(134);
    Body({GlobalRef(44, a, {GlobalRef(0, b)}), GlobalRef(44, c, {Op(249, {})})});
    LoadAndCompile();
    Icon* b_icon = IconOf(b);
    RunBody(0);
    EXPECT_EQ(IconOf(a), b_icon);
    EXPECT_EQ(IconOf(c), EmptyIcon);
}

TEST_F(MapContextTest, AReadByIdZeroOfAnotherTypeDoesNotCompile) {
    int32_t number = NumberVar(1);
    int32_t read = Body({GlobalRef(0, number)}) + 1;
    LoadAndCompile();
    EXPECT_EQ(CompileAt(CompileIcon, read), -1);
}

}  // namespace
