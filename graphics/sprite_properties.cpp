// Assignments of sprite variables: the sprite value sets the slot's definition, the
// properties place, turn, show, phase and status the slot through the sprite engine. The slot
// is taken before the value is evaluated (a list variable's entry with it); the position the
// assignment keeps (targetY for sprite_x, targetX for sprite_y) after.
#include "engine/calls.h"
#include "engine/number.h"
#include "engine/sprite_access.h"
#include "engine/tree.h"
#include "graphics/sprite_bindings.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_slots.h"

namespace {

template <int32_t kMode>
void AssignSprite(const ExecItem* self) {  // sprite := value: the slot's definition
    const int32_t s = SpriteSlotOf<kMode>(self);
    StoredValue<SpriteDef> value;
    RunNextStore(value.Place());
    SetSpriteDefinition(s, value.value);
}
template <int32_t kMode>
void AssignSpriteX(const ExecItem* self) {  // sprite_x := x: place or walk, keeping targetY
    const int32_t s = SpriteSlotOf<kMode>(self);
    const double x = FetchNumber();
    SetSpritePosition(s, x, SpriteTable.Get(s).target_y);
}
template <int32_t kMode>
void AssignSpriteY(const ExecItem* self) {  // sprite_y := y: place or walk, keeping targetX
    const int32_t s = SpriteSlotOf<kMode>(self);
    const double y = FetchNumber();
    SetSpritePosition(s, SpriteTable.Get(s).target_x, y);
}
template <int32_t kMode>
void AssignSpriteDir(const ExecItem* self) {  // sprite_dir := angle, radians
    const int32_t s = SpriteSlotOf<kMode>(self);
    SetSpriteDirection(s, FetchNumber());
}
template <int32_t kMode>
void AssignSpriteVis(const ExecItem* self) {  // sprite_vis := truth: show or hide
    const int32_t s = SpriteSlotOf<kMode>(self);
    SetSpriteVisible(s, RunNextBool() != 0);
}
template <int32_t kMode>
void AssignSpritePhase(const ExecItem* self) {  // sprite_phase := n: the phase asked for
    const int32_t s = SpriteSlotOf<kMode>(self);
    SetSpritePhase(s, FetchNumber());
}
template <int32_t kMode>
void AssignSpriteStatus(const ExecItem* self) {  // sprite_status := v: the status bar's value
    const int32_t s = SpriteSlotOf<kMode>(self);
    SetSpriteStatus(s, FetchNumber());
}

#define WEXEL_SPRITE_ASSIGNMENT(Name)                   \
    template <int32_t kMode>                            \
    struct Name##Of {                                   \
        static CmdHandler get() { return Name<kMode>; } \
    };
WEXEL_SPRITE_ASSIGNMENT(AssignSprite)
WEXEL_SPRITE_ASSIGNMENT(AssignSpriteX)
WEXEL_SPRITE_ASSIGNMENT(AssignSpriteY)
WEXEL_SPRITE_ASSIGNMENT(AssignSpriteDir)
WEXEL_SPRITE_ASSIGNMENT(AssignSpriteVis)
WEXEL_SPRITE_ASSIGNMENT(AssignSpritePhase)
WEXEL_SPRITE_ASSIGNMENT(AssignSpriteStatus)
#undef WEXEL_SPRITE_ASSIGNMENT

CompileResult CompileAssignment(int32_t index, int32_t mode, int32_t a, int32_t b) {
    CompileFunction value = CompileNum;
    CmdHandler handler = nullptr;
    switch (ProgramItem(index).function_id) {
        case 49:
            handler = ForSpriteMode<AssignSpriteOf>(mode);
            value = CompileSprite;
            break;
        case 250:
            handler = ForSpriteMode<AssignSpriteXOf>(mode);
            break;
        case 251:
            handler = ForSpriteMode<AssignSpriteYOf>(mode);
            break;
        case 252:
            handler = ForSpriteMode<AssignSpriteDirOf>(mode);
            break;
        case 254:
            handler = ForSpriteMode<AssignSpriteVisOf>(mode);
            value = CompileBool;
            break;
        case 636:
            handler = ForSpriteMode<AssignSpritePhaseOf>(mode);
            break;
        case 637:
            handler = ForSpriteMode<AssignSpriteStatusOf>(mode);
            break;
        default:
            return CompileResult::kNotMine;
    }
    // Without a value that compiles the command is left out.
    return EmitWithOperand(value, index, HandlerPtr{.cmd = handler}, a, b)
               ? CompileResult::kCompiled
               : CompileResult::kFailed;
}

}  // namespace

CompileResult CompileSpriteAssignment(int32_t index, int32_t mode, int32_t a, int32_t b) {
    return CompileAssignment(index, mode, a, b);
}
