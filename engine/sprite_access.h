// Reads and assignments of sprite variables: the variables code resolves the slot of a sprite
// variable (or of one of its properties) like that of any variable; what a read gives and an
// assignment does belongs to the sprite engine, which lies above the engine and installs this
// hook when its bindings are registered.
#pragma once

#include <cstdint>

#include "engine/elements.h"
#include "engine/exec.h"

struct SpriteAccessHooks {
    // Compiles PROGRAM item `index`: a read (Num, Bool) or an assignment (Cmd, its value the
    // item's first child) of a sprite variable or property whose slot was resolved as `mode`
    // 0 global (slot a), 1 global list entry (a + the current entry of list descriptor b),
    // 2 local (sprite table length - a) or 3 local list entry (length - a + the current
    // entry of the descriptor at list-table length - b).
    CompileResult (*compile)(int32_t index, Context context, int32_t mode, int32_t a, int32_t b);
};
// Null until the sprite engine installs it: sprite assignments and property reads then do
// not compile.
extern SpriteAccessHooks SpriteAccess;

// The elements that go through the hook: the sprite value's assignment, and the sprite
// properties (every element of the Property role that is no list property) in the contexts
// their rows list (sprite_move cannot be assigned).
bool IsSpriteAccess(const ElementInfo& element, Context context);
