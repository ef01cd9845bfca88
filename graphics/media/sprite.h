// The sprite definition (the sprite value of the language: its pictures and animation
// parameters) and the sprite slot (the state of one sprite variable in the sprite table).
#pragma once

#include <cstdint>

#include "graphics/media/picture.h"

struct SpriteDef {
    int32_t refs;
    int32_t phases;       // pictures per direction, >= 1
    int32_t directions;   // >= 1
    int32_t rest_phases;  // 1 .. phases: phases below it stand, the others walk
    int32_t delay_ms;     // per animation step
    int32_t level;        // drawing level; negative levels lie below the map icons
    double steps_per_cell;
    Picture** pictures;  // phases x directions references, (phase, direction) at
                         // direction * phases + phase; stored in the same block
};

struct Sprite {
    SpriteDef* def;  // one reference
    uint8_t visible;
    uint8_t moving;  // in the moving list
    uint8_t in_draw_list;
    uint8_t animated;  // the animated list counts for it
    int32_t pixel_x;   // frame pixel of the picture's bottom-left corner
    int32_t pixel_y;
    int32_t tick_count;  // ticks left until the next step or phase change
    int32_t steps_left;  // movement steps left; -1 when not moving
    int32_t phase;
    int32_t direction;
    double target_x;  // position set by the program, in cells
    double target_y;
    double cur_x;  // position shown; differs from the target only while moving
    double cur_y;
    double step_x;  // increments per movement step
    double step_y;
    double angle;           // direction * 2 pi / directions, radians
    int32_t pending_phase;  // phase asked for by the program, -1 for none
    uint8_t status_shown;
    double status_value;
};

// The shared empty definition: 1 phase, 1 direction, 1 rest phase, delay 55 ms, level 1000,
// 8 steps per cell, its picture the shared empty picture; never freed. Created by
// CreateSharedValues (engine/tables.h).
extern SpriteDef* EmptySpriteDef;

inline void AddRef(SpriteDef* def) {
    ++def->refs;
}
void Release(SpriteDef* def);  // at 0 releases the pictures and frees the definition

// Largest picture count of one definition.
inline constexpr int64_t kMaxSpritePictures = (0x7FFFFFFF - 64) / int64_t(sizeof(Picture*));

// A new definition with one reference and phases x directions picture slots, each holding
// a reference to the shared empty picture (counts below 1 become 1; their product must not
// exceed kMaxSpritePictures). Rest phases 1, delay 55 ms, level 1000, 8 steps per cell.
SpriteDef* NewSpriteDef(int32_t phases, int32_t directions);

// Makes *def a definition that only this holder refers to, before it is changed: a shared
// one is replaced by a copy (one reference) whose picture slots hold new references to the
// same pictures; the old definition loses this holder's reference.
void MakeUniqueSpriteDef(SpriteDef** def);

// A new slot holding `def` (one more reference), zero elsewhere except pending phase -1
// and status value -1.
void InitSpriteSlot(Sprite* slot, SpriteDef* def);
// A copy of `value` (its definition with one more reference) as a new variable: a slot a
// call pushes from its variable's initial slot. The copy takes part in none of the sprite
// engine's lists, so it starts hidden and standing (at the target of a walk).
void CopySpriteSlot(Sprite* slot, const Sprite& value);
// The slot's definition loses the slot's reference; the slot's fields are left as they are.
// SpriteSlotReleased hears of it first.
void ReleaseSpriteSlot(Sprite* slot);
// Set by the sprite engine, which lies above the values: told of every slot released, so that
// a slot leaving the sprite table (a local variable at the end of its call) leaves the
// engine's lists with it. Null: no engine.
extern void (*SpriteSlotReleased)(Sprite* slot);

void CreateEmptySpriteDef();  // idempotent; needs the empty picture
