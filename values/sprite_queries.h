// Expressions that read the sprites' state: the main sprites' positions, directions and
// visibility, the cells under them, the sprite window, and the properties of sprite variables.
#pragma once

#include <cstdint>

#include "engine/elements.h"
#include "engine/exec.h"

// Registers the bindings of the sprite queries and installs the variables code's sprite
// access (engine/sprite_access.h): property reads here, assignments by the sprite engine.
void RegisterSpriteQueryBindings();

// A read of a sprite variable's property (Num: sprite_x, sprite_y, sprite_dir, sprite_phase,
// sprite_status; Bool: sprite_move, sprite_vis) whose slot is addressed as `mode` with a
// and b (engine/sprite_access.h); kNotMine for any other id or context.
CompileResult CompileSpritePropertyRead(int32_t index, Context context, int32_t mode, int32_t a,
                                        int32_t b);
