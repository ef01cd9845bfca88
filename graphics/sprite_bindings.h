// The sprite elements of the language: the commands on the two main sprites and on all
// sprites, the icons at the main sprites, the sprite queries, and the reads and assignments
// of sprite variables and their properties.
#pragma once

#include <cstdint>

#include "engine/elements.h"
#include "engine/exec.h"

// Registers the bindings of every sprite element and installs the sprite engine's hooks
// (the variables code's sprite access, composition, released slots).
void RegisterSpriteBindings();

// The sprite access hook's compile (graphics/sprite_properties.cpp): assignments itself,
// reads through CompileSpritePropertyRead.
CompileResult CompileSpriteAccessItem(int32_t index, Context context, int32_t mode, int32_t a,
                                      int32_t b);
