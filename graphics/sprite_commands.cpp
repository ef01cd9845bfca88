// Commands on the two main sprites (slots 0 and 1) and on all sprites, and the icons at the
// main sprites. The handlers of both main sprites are shared: the slot is the item's `a`.
// "Wait" is WaitSpriteIdle of the same slot: a command that waits lets the sprite finish
// its walk first.
#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/number.h"
#include "engine/sprite_access.h"
#include "engine/tables.h"
#include "graphics/frame.h"
#include "graphics/sprite_bindings.h"
#include "graphics/sprite_engine.h"

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kHalfTurn = 3.141592653589793;

// The cell of the main map at a main sprite, or null when it lies outside.
MapCell* MainMapCell(const SpriteCell& cell) {
    return cell.valid ? MapCellAt(MainMap(), cell.x, cell.y) : nullptr;
}

// The same cell for writing. The main map object is edited in place, without a copy: every
// variable that holds the same map object sees the edit, as programs of the system expect.
MapCell* MainMapCellForEdit(const SpriteCell& cell) {
    if (!cell.valid) return nullptr;
    Map** shown = MapTable.At(0);  // null only before an image is loaded
    return shown != nullptr ? MapCellAt(*shown, cell.x, cell.y) : nullptr;
}

void SpriteStep(const ExecItem* self) {  // wait; one cell forward; b: wait for the arrival too
    WaitSpriteIdle(self->a);
    SpriteCell front = CellInFrontOfSprite(self->a);
    if (front.valid) SetSpritePosition(self->a, front.x, front.y);
    if (self->b != 0) WaitSpriteIdle(self->a);
}
void Turn(int32_t s, double by) {
    WaitSpriteIdle(s);
    SetSpriteDirection(s, SpriteTable.Get(s).angle + by);
}
void SpriteLeft(const ExecItem* self) {  // wait; a quarter turn counter-clockwise
    Turn(self->a, kQuarterTurn);
}
void SpriteRight(const ExecItem* self) {  // wait; a quarter turn clockwise
    Turn(self->a, -kQuarterTurn);
}
void SpriteBack(const ExecItem* self) {  // wait; a half turn
    Turn(self->a, kHalfTurn);
}
// The operand of a command that waits is evaluated after the wait: it sees the sprite where
// the walk has put it.
void SpriteDir(const ExecItem* self) {  // wait; the direction nearest the angle
    WaitSpriteIdle(self->a);
    SetSpriteDirection(self->a, FetchNumber());
}
void SpriteX(const ExecItem* self) {  // x := operand at once, keeping the target's y
    const double x = FetchNumber();
    SetSpritePosition(self->a, x, SpriteTable.Get(self->a).target_y);
}
void SpriteY(const ExecItem* self) {  // y := operand at once, keeping the target's x
    const double y = FetchNumber();
    SetSpritePosition(self->a, SpriteTable.Get(self->a).target_x, y);
}
void SpriteVis(const ExecItem* self) {  // wait; show or hide
    WaitSpriteIdle(self->a);
    SetSpriteVisible(self->a, RunNextBool() != 0);
}

// The icon operand into a cell of the main map: nothing for the empty icon, a cell outside
// the map or the icon the cell holds already; else wait, store it and redraw the cell.
void PutIcon(int32_t s, bool in_front) {
    StoredValue<Icon> icon;
    RunNextStore(icon.Place());
    if (icon.value == EmptyIcon) return;
    const SpriteCell cell = in_front ? CellInFrontOfSprite(s) : CellUnderSprite(s);
    const MapCell* shown = MainMapCell(cell);
    if (shown == nullptr || shown->icon == icon.value) return;
    WaitSpriteIdle(s);
    MapCell* edited = MainMapCellForEdit(cell);
    if (edited == nullptr) return;
    AddRef(icon.value);
    Release(edited->icon);
    edited->icon = icon.value;
    MarkCellsDirty(cell.x, cell.y, cell.x, cell.y);
}
void FrontIcon(const ExecItem* self) {  // the icon into the cell in front
    PutIcon(self->a, true);
}
void CellIcon(const ExecItem* self) {  // the icon into the cell under the sprite
    PutIcon(self->a, false);
}

// Cell parameters under a main sprite: no wait, no redraw.
void CellValue(const ExecItem* self) {  // field b := round(operand)
    const int32_t value = FetchInt();
    MapCell* cell = MainMapCellForEdit(CellUnderSprite(self->a));
    if (cell != nullptr) cell->param = WriteCellField(cell->param, CellField(self->b), value);
}
void CellFlag(const ExecItem* self) {  // flag b := operand
    const bool set = RunNextBool() != 0;
    MapCell* cell = MainMapCellForEdit(CellUnderSprite(self->a));
    if (cell != nullptr) cell->param = WriteCellField(cell->param, CellField(self->b), set);
}

// Every slot of the table moves by the operand (a 0: along x, 1: along y); all is redrawn.
void SpritesShift(const ExecItem* self) {
    const double d = FetchNumber();
    for (int32_t s = 0; s < SpriteTable.length; ++s) {
        Sprite& sp = SpriteTable.slots[s];
        if (self->a == 0) {
            sp.target_x += d;
            sp.cur_x += d;
            sp.pixel_x = NumToInt(sp.cur_x * kCellSizePixels);
        } else {
            sp.target_y += d;
            sp.cur_y += d;
            sp.pixel_y = NumToInt(sp.cur_y * kCellSizePixels);
        }
    }
    SpriteLayoutChanged();
    MarkAllDirty();
}

// An edge of the sprite window (a: 0 left, 1 bottom, 2 right, 3 top) in pixels; a change
// redraws everything.
// Mended: an edge beyond the integer range once wrapped to the far negative limit (an edge
// of 1e9 cells put the right edge at -1,000,000); it is limited before rounding, so it stops
// at the nearer limit. NaN still gives the negative limit.
void SpriteWindowEdge(const ExecItem* self) {
    const double pixels = double(RunNextNum() * kCellSizePixels);
    int32_t v = pixels > kSpriteWindowLimitPixels    ? kSpriteWindowLimitPixels
                : pixels < -kSpriteWindowLimitPixels ? -kSpriteWindowLimitPixels
                                                     : NumToInt(pixels);
    if (v < -kSpriteWindowLimitPixels) v = -kSpriteWindowLimitPixels;
    int32_t* edges[4] = {&SpriteWindow.left, &SpriteWindow.bottom, &SpriteWindow.right,
                         &SpriteWindow.top};
    int32_t& edge = *edges[self->a & 3];
    if (edge == v) return;
    edge = v;
    MarkAllDirty();
}

// The icons at a main sprite; the empty icon outside the map.
void FrontIconValue(const ExecItem* self, void* result) {  // the icon in the cell in front
    const MapCell* cell = MainMapCell(CellInFrontOfSprite(self->a));
    StoreReference<Icon>(result, cell != nullptr ? cell->icon : EmptyIcon);
}
void CellIconValue(const ExecItem* self, void* result) {  // the icon in the cell under it
    const MapCell* cell = MainMapCell(CellUnderSprite(self->a));
    StoreReference<Icon>(result, cell != nullptr ? cell->icon : EmptyIcon);
}

// Commands on the main sprites (a = slot) and on all sprites, and the icons at the main
// sprites, one line each: element, context, handler, a, b.
constexpr ElementBinding kSpriteCommandBindings[] = {
    Bind(58, Context::Cmd, SpriteStep, 0, 1),  // sprite1_step: one cell forward, then waits
    Bind(68, Context::Cmd, SpriteStep, 1, 0),  // sprite2_step: one cell forward, walks on
    Bind(59, Context::Cmd, SpriteLeft, 0),     // sprite1_left: quarter turn left
    Bind(69, Context::Cmd, SpriteLeft, 1),     // sprite2_left: quarter turn left
    Bind(60, Context::Cmd, SpriteRight, 0),    // sprite1_right: quarter turn right
    Bind(70, Context::Cmd, SpriteRight, 1),    // sprite2_right: quarter turn right
    Bind(61, Context::Cmd, SpriteBack, 0),     // sprite1_back: half turn
    Bind(71, Context::Cmd, SpriteBack, 1),     // sprite2_back: half turn
    Bind(77, Context::Cmd, SpriteDir, 0),      // sprite1_dir: turn to the angle
    Bind(81, Context::Cmd, SpriteDir, 1),      // sprite2_dir: turn to the angle
    Bind(78, Context::Cmd, SpriteX, 0),        // sprite1_x: place or walk along x, no wait
    Bind(82, Context::Cmd, SpriteX, 1),        // sprite2_x: place or walk along x, no wait
    Bind(79, Context::Cmd, SpriteY, 0),        // sprite1_y: place or walk along y, no wait
    Bind(83, Context::Cmd, SpriteY, 1),        // sprite2_y: place or walk along y, no wait
    Bind(72, Context::Cmd, SpriteVis, 0),      // quick: show or hide the first sprite
    Bind(74, Context::Cmd, SpriteVis, 1),      // sprite2_vis: show or hide the second
    Bind(76, Context::Cmd, FrontIcon, 0),      // front1_icon: icon into the cell in front
    Bind(80, Context::Cmd, FrontIcon, 1),      // front2_icon: icon into the cell in front
    Bind(385, Context::Cmd, CellIcon, 0),      // cell1_icon: icon into the cell under
    Bind(386, Context::Cmd, CellIcon, 1),      // cell2_icon: icon into the cell under
    Bind(260, Context::Cmd, CellValue, 0, kCellValue1),  // cell1_val1: field 1 under it
    Bind(261, Context::Cmd, CellValue, 1, kCellValue1),  // cell2_val1: field 1 under it
    Bind(262, Context::Cmd, CellValue, 0, kCellValue2),  // cell1_val2: field 2 under it
    Bind(263, Context::Cmd, CellValue, 1, kCellValue2),  // cell2_val2: field 2 under it
    Bind(264, Context::Cmd, CellValue, 0, kCellValue3),  // cell1_val3: field 3 under it
    Bind(265, Context::Cmd, CellValue, 1, kCellValue3),  // cell2_val3: field 3 under it
    Bind(266, Context::Cmd, CellFlag, 0, kCellFlag1),    // cell1_flag1: flag 1 under it
    Bind(267, Context::Cmd, CellFlag, 1, kCellFlag1),    // cell2_flag1: flag 1 under it
    Bind(268, Context::Cmd, CellFlag, 0, kCellFlag2),    // cell1_flag2: flag 2 under it
    Bind(269, Context::Cmd, CellFlag, 1, kCellFlag2),    // cell2_flag2: flag 2 under it
    Bind(270, Context::Cmd, CellFlag, 0, kCellFlag3),    // cell1_flag3: flag 3 under it
    Bind(271, Context::Cmd, CellFlag, 1, kCellFlag3),    // cell2_flag3: flag 3 under it
    Bind(272, Context::Cmd, CellFlag, 0, kCellFlag4),    // cell1_flag4: flag 4 under it
    Bind(273, Context::Cmd, CellFlag, 1, kCellFlag4),    // cell2_flag4: flag 4 under it
    Bind(274, Context::Cmd, CellFlag, 0, kCellFlag5),    // cell1_flag5: flag 5 under it
    Bind(275, Context::Cmd, CellFlag, 1, kCellFlag5),    // cell2_flag5: flag 5 under it
    Bind(570, Context::Cmd, SpritesShift, 0),            // sprites_shift_x: all sprites along x
    Bind(571, Context::Cmd, SpritesShift, 1),            // sprites_shift_y: all sprites along y
    Bind(572, Context::Cmd, SpriteWindowEdge, 0),        // sprite_window_left: its left edge
    Bind(573, Context::Cmd, SpriteWindowEdge, 1),        // sprite_window_bottom: its bottom
    Bind(574, Context::Cmd, SpriteWindowEdge, 2),        // sprite_window_right: its right edge
    Bind(575, Context::Cmd, SpriteWindowEdge, 3),        // sprite_window_top: its top edge
    Bind(76, Context::Icon, FrontIconValue, 0),          // front1_icon: icon in front of it
    Bind(80, Context::Icon, FrontIconValue, 1),          // front2_icon: icon in front of it
    Bind(385, Context::Icon, CellIconValue, 0),          // cell1_icon: icon under it
    Bind(386, Context::Icon, CellIconValue, 1),          // cell2_icon: icon under it
};

}  // namespace

void RegisterSpriteBindings() {
    RegisterBindings(kSpriteCommandBindings);
    RegisterHandlerNames(SpriteAssignmentNames());
    InstallSpriteEngine();
}
