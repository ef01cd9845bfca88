// Sprite queries: the main sprites' positions (curX, curY in cells), angles and visibility,
// the fields and flags of the cells under them, the sprite window's edges in cells, and the
// properties of sprite variables. The handlers of both main sprites are shared: the slot is
// the item's `a`.
#include "values/sprite_queries.h"

#include "engine/bindings.h"
#include "engine/sprite_access.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "graphics/frame.h"
#include "graphics/sprite_bindings.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_slots.h"

namespace {

long double SpriteXValue(const ExecItem* self) {  // curX of slot a, cells
    return SpriteTable.Get(self->a).cur_x;
}
long double SpriteYValue(const ExecItem* self) {  // curY of slot a, cells
    return SpriteTable.Get(self->a).cur_y;
}
long double SpriteDirValue(const ExecItem* self) {  // angle of slot a, radians
    return SpriteTable.Get(self->a).angle;
}
uint8_t SpriteVisValue(const ExecItem* self) {  // slot a is shown
    return SpriteTable.Get(self->a).visible != 0;
}

// The parameter word of the cell under slot a; a cell outside the main map reads as 0.
uint32_t ParamUnder(int32_t s) {
    const SpriteCell cell = CellUnderSprite(s);
    if (!cell.valid) return 0;
    const MapCell* c = MapCellAt(MainMap(), cell.x, cell.y);
    return c != nullptr ? c->param : 0;
}
long double CellValueUnder(const ExecItem* self) {  // field b of the cell under slot a
    return ReadCellField(ParamUnder(self->a), CellField(self->b));
}
uint8_t CellFlagUnder(const ExecItem* self) {  // flag b of the cell under slot a
    return ReadCellField(ParamUnder(self->a), CellField(self->b)) != 0;
}

long double SpriteWindowValue(const ExecItem* self) {  // edge a of the sprite window, cells
    const int32_t edges[4] = {SpriteWindow.left, SpriteWindow.bottom, SpriteWindow.right,
                              SpriteWindow.top};
    return edges[self->a & 3] / 32.0L;
}

// Properties of sprite variables, per addressing mode.
template <int32_t kMode>
long double ReadSpriteX(const ExecItem* self) {  // sprite_x: curX, cells
    return SpriteTable.Get(SpriteSlotOf<kMode>(self)).cur_x;
}
template <int32_t kMode>
long double ReadSpriteY(const ExecItem* self) {  // sprite_y: curY, cells
    return SpriteTable.Get(SpriteSlotOf<kMode>(self)).cur_y;
}
template <int32_t kMode>
long double ReadSpriteDir(const ExecItem* self) {  // sprite_dir: the angle, radians
    return SpriteTable.Get(SpriteSlotOf<kMode>(self)).angle;
}
template <int32_t kMode>
long double ReadSpritePhase(const ExecItem* self) {  // sprite_phase: the phase shown next
    return SpritePhaseShownNext(SpriteTable.Get(SpriteSlotOf<kMode>(self)));
}
template <int32_t kMode>
long double ReadSpriteStatus(const ExecItem* self) {  // sprite_status: the status value
    return SpriteTable.Get(SpriteSlotOf<kMode>(self)).status_value;
}
template <int32_t kMode>
uint8_t ReadSpriteMove(const ExecItem* self) {  // sprite_move: movement steps remain
    return SpriteTable.Get(SpriteSlotOf<kMode>(self)).steps_left > 0;
}
template <int32_t kMode>
uint8_t ReadSpriteVis(const ExecItem* self) {  // sprite_vis: shown
    return SpriteTable.Get(SpriteSlotOf<kMode>(self)).visible != 0;
}

#define WEXEL_SPRITE_READ(Name, Type)                       \
    template <int32_t kMode>                                \
    struct Name##Of {                                       \
        static constexpr Type get() { return Name<kMode>; } \
    };
WEXEL_SPRITE_READ(ReadSpriteX, NumHandler)
WEXEL_SPRITE_READ(ReadSpriteY, NumHandler)
WEXEL_SPRITE_READ(ReadSpriteDir, NumHandler)
WEXEL_SPRITE_READ(ReadSpritePhase, NumHandler)
WEXEL_SPRITE_READ(ReadSpriteStatus, NumHandler)
WEXEL_SPRITE_READ(ReadSpriteMove, BoolHandler)
WEXEL_SPRITE_READ(ReadSpriteVis, BoolHandler)
#undef WEXEL_SPRITE_READ

// The main sprites' state (a = slot), the cells under them (b = field) and the sprite
// window (a = edge), one line each: element, context, handler, a, b.
constexpr ElementBinding kSpriteQueryBindings[] = {
    Bind(78, Context::Num, SpriteXValue, 0),     // sprite1_x: first sprite's curX
    Bind(82, Context::Num, SpriteXValue, 1),     // sprite2_x: second sprite's curX
    Bind(79, Context::Num, SpriteYValue, 0),     // sprite1_y: first sprite's curY
    Bind(83, Context::Num, SpriteYValue, 1),     // sprite2_y: second sprite's curY
    Bind(77, Context::Num, SpriteDirValue, 0),   // sprite1_dir: first sprite's angle
    Bind(81, Context::Num, SpriteDirValue, 1),   // sprite2_dir: second sprite's angle
    Bind(72, Context::Bool, SpriteVisValue, 0),  // quick: the first sprite is shown
    Bind(74, Context::Bool, SpriteVisValue, 1),  // sprite2_vis: the second sprite is shown
    Bind(260, Context::Num, CellValueUnder, 0, kCellValue1),  // cell1_val1: field 1 under it
    Bind(261, Context::Num, CellValueUnder, 1, kCellValue1),  // cell2_val1: field 1 under it
    Bind(262, Context::Num, CellValueUnder, 0, kCellValue2),  // cell1_val2: field 2 under it
    Bind(263, Context::Num, CellValueUnder, 1, kCellValue2),  // cell2_val2: field 2 under it
    Bind(264, Context::Num, CellValueUnder, 0, kCellValue3),  // cell1_val3: field 3 under it
    Bind(265, Context::Num, CellValueUnder, 1, kCellValue3),  // cell2_val3: field 3 under it
    Bind(266, Context::Bool, CellFlagUnder, 0, kCellFlag1),   // cell1_flag1: flag 1 under it
    Bind(267, Context::Bool, CellFlagUnder, 1, kCellFlag1),   // cell2_flag1: flag 1 under it
    Bind(268, Context::Bool, CellFlagUnder, 0, kCellFlag2),   // cell1_flag2: flag 2 under it
    Bind(269, Context::Bool, CellFlagUnder, 1, kCellFlag2),   // cell2_flag2: flag 2 under it
    Bind(270, Context::Bool, CellFlagUnder, 0, kCellFlag3),   // cell1_flag3: flag 3 under it
    Bind(271, Context::Bool, CellFlagUnder, 1, kCellFlag3),   // cell2_flag3: flag 3 under it
    Bind(272, Context::Bool, CellFlagUnder, 0, kCellFlag4),   // cell1_flag4: flag 4 under it
    Bind(273, Context::Bool, CellFlagUnder, 1, kCellFlag4),   // cell2_flag4: flag 4 under it
    Bind(274, Context::Bool, CellFlagUnder, 0, kCellFlag5),   // cell1_flag5: flag 5 under it
    Bind(275, Context::Bool, CellFlagUnder, 1, kCellFlag5),   // cell2_flag5: flag 5 under it
    Bind(572, Context::Num, SpriteWindowValue, 0),  // sprite_window_left: left edge, cells
    Bind(573, Context::Num, SpriteWindowValue, 1),  // sprite_window_bottom: bottom edge
    Bind(574, Context::Num, SpriteWindowValue, 2),  // sprite_window_right: right edge
    Bind(575, Context::Num, SpriteWindowValue, 3),  // sprite_window_top: top edge
};

// The reads of sprite variables' properties, one line each: element, context, its handler
// in the four addressing modes, and the name the code dump shows.
struct SpritePropertyRead {
    int32_t function_id;
    Context context;
    std::array<HandlerPtr, 4> handlers;  // by SpriteSlotMode
    const char* name;
};
constexpr SpritePropertyRead kSpritePropertyReads[] = {
    {250, Context::Num, SpriteModes<ReadSpriteXOf>(), "sprite_x"},            // curX, cells
    {251, Context::Num, SpriteModes<ReadSpriteYOf>(), "sprite_y"},            // curY, cells
    {252, Context::Num, SpriteModes<ReadSpriteDirOf>(), "sprite_dir"},        // angle, radians
    {636, Context::Num, SpriteModes<ReadSpritePhaseOf>(), "sprite_phase"},    // phase shown next
    {637, Context::Num, SpriteModes<ReadSpriteStatusOf>(), "sprite_status"},  // status value
    {253, Context::Bool, SpriteModes<ReadSpriteMoveOf>(), "sprite_move"},     // steps remain
    {254, Context::Bool, SpriteModes<ReadSpriteVisOf>(), "sprite_vis"},       // shown
};
constexpr int32_t kSpritePropertyReadCount =
    int32_t(sizeof kSpritePropertyReads / sizeof kSpritePropertyReads[0]);

HandlerNameTable SpritePropertyReadNames() {
    static HandlerName names[4 * kSpritePropertyReadCount];
    static char texts[4 * kSpritePropertyReadCount][32];
    for (int32_t k = 0; k < kSpritePropertyReadCount; ++k) {
        const SpritePropertyRead& row = kSpritePropertyReads[k];
        NameSpriteModes(row.name, row.handlers, "", names + 4 * k, texts + 4 * k);
    }
    return {names, 4 * kSpritePropertyReadCount};
}

// The variables code's sprite access: reads here, assignments by the sprite engine.
CompileResult CompileSpriteAccessItem(int32_t index, Context context, int32_t mode, int32_t a,
                                      int32_t b) {
    if (context == Context::Cmd) return CompileSpriteAssignment(index, mode, a, b);
    return CompileSpritePropertyRead(index, context, mode, a, b);
}

}  // namespace

void RegisterSpriteQueryBindings() {
    RegisterBindings(kSpriteQueryBindings);
    RegisterHandlerNames(SpritePropertyReadNames());
    SpriteAccess.compile = CompileSpriteAccessItem;
}

CompileResult CompileSpritePropertyRead(int32_t index, Context context, int32_t mode, int32_t a,
                                        int32_t b) {
    const int32_t id = ProgramItem(index).function_id;
    for (const SpritePropertyRead& row : kSpritePropertyReads) {
        if (row.function_id != id || row.context != context) continue;
        Emit(row.handlers[size_t(SpriteModeEntry(mode))], a, b);
        return CompileResult::kCompiled;
    }
    return CompileResult::kNotMine;
}
