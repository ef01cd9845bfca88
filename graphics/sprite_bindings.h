// The sprite elements of the language: the commands on the two main sprites and on all
// sprites, the icons at the main sprites, the sprite queries, and the reads and assignments
// of sprite variables and their properties.
#pragma once

#include <cstdint>

#include "engine/dump.h"
#include "engine/elements.h"
#include "engine/exec.h"

// Registers the bindings of the sprite commands and installs the sprite engine's hooks
// (composition, released slots). The sprite queries (values/sprite_queries.h) install the
// variables code's sprite access, whose assignments they leave to CompileSpriteAssignment.
void RegisterSpriteBindings();

// An assignment of a sprite variable or of one of its properties whose slot is addressed as
// `mode` with a and b (engine/sprite_access.h), its value the item's first child
// (graphics/sprite_properties.cpp).
CompileResult CompileSpriteAssignment(int32_t index, int32_t mode, int32_t a, int32_t b);
// The code dump's names of those assignments ("sprite_x:=", "sprite_x_list:=", ...).
HandlerNameTable SpriteAssignmentNames();
