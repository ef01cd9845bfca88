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

// The FunctionIds that go through the hook in each context: the sprite value's assignment
// and the properties (sprite_x 250, sprite_y 251, sprite_dir 252, sprite_move 253,
// sprite_vis 254, sprite_phase 636, sprite_status 637; sprite_move cannot be assigned).
constexpr bool IsSpriteAccess(int32_t function_id, Context context) {
    switch (context) {
        case Context::Cmd:
            return function_id == 49 || (function_id >= 250 && function_id <= 252) ||
                   function_id == 254 || function_id == 636 || function_id == 637;
        case Context::Num:
            return (function_id >= 250 && function_id <= 252) || function_id == 636 ||
                   function_id == 637;
        case Context::Bool:
            return function_id == 253 || function_id == 254;
        default:
            return false;
    }
}
