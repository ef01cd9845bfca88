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

#define WEXEL_SPRITE_ASSIGNMENT(Name)                             \
    template <int32_t kMode>                                      \
    struct Name##Of {                                             \
        static constexpr CmdHandler get() { return Name<kMode>; } \
    };
WEXEL_SPRITE_ASSIGNMENT(AssignSprite)
WEXEL_SPRITE_ASSIGNMENT(AssignSpriteX)
WEXEL_SPRITE_ASSIGNMENT(AssignSpriteY)
WEXEL_SPRITE_ASSIGNMENT(AssignSpriteDir)
WEXEL_SPRITE_ASSIGNMENT(AssignSpriteVis)
WEXEL_SPRITE_ASSIGNMENT(AssignSpritePhase)
WEXEL_SPRITE_ASSIGNMENT(AssignSpriteStatus)
#undef WEXEL_SPRITE_ASSIGNMENT

// The assignments of sprite variables and their properties, one line each: element, the
// compile function of the value, the handler in the four addressing modes, and the name the
// code dump shows (":=" after the mode).
struct SpriteAssignment {
    int32_t function_id;
    CompileFunction value;
    std::array<HandlerPtr, 4> handlers;  // by SpriteSlotMode
    const char* name;
};
const SpriteAssignment kSpriteAssignments[] = {
    {49, CompileSprite, SpriteModes<AssignSpriteOf>(), "sprite"},           // the slot's definition
    {250, CompileNum, SpriteModes<AssignSpriteXOf>(), "sprite_x"},          // place or walk along x
    {251, CompileNum, SpriteModes<AssignSpriteYOf>(), "sprite_y"},          // place or walk along y
    {252, CompileNum, SpriteModes<AssignSpriteDirOf>(), "sprite_dir"},      // turn
    {254, CompileBool, SpriteModes<AssignSpriteVisOf>(), "sprite_vis"},     // show or hide
    {636, CompileNum, SpriteModes<AssignSpritePhaseOf>(), "sprite_phase"},  // phase asked for
    {637, CompileNum, SpriteModes<AssignSpriteStatusOf>(), "sprite_status"},  // status value
};
constexpr int32_t kSpriteAssignmentCount =
    int32_t(sizeof kSpriteAssignments / sizeof kSpriteAssignments[0]);

CompileResult CompileAssignment(int32_t index, int32_t mode, int32_t a, int32_t b) {
    const int32_t id = ProgramItem(index).function_id;
    for (const SpriteAssignment& row : kSpriteAssignments) {
        if (row.function_id != id) continue;
        // Without a value that compiles the command is left out.
        return EmitWithOperand(row.value, index, row.handlers[size_t(SpriteModeEntry(mode))], a, b)
                   ? CompileResult::kCompiled
                   : CompileResult::kFailed;
    }
    return CompileResult::kNotMine;
}

}  // namespace

CompileResult CompileSpriteAssignment(int32_t index, int32_t mode, int32_t a, int32_t b) {
    return CompileAssignment(index, mode, a, b);
}

HandlerNameTable SpriteAssignmentNames() {
    static HandlerName names[4 * kSpriteAssignmentCount];
    static char texts[4 * kSpriteAssignmentCount][32];
    for (int32_t k = 0; k < kSpriteAssignmentCount; ++k) {
        const SpriteAssignment& row = kSpriteAssignments[k];
        NameSpriteModes(row.name, row.handlers, ":=", names + 4 * k, texts + 4 * k);
    }
    return {names, 4 * kSpriteAssignmentCount};
}
