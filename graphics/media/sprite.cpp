/*
 * Manages shared sprite definitions and the slots that refer to them. A definition owns one
 * reference per picture slot, and a sprite slot owns one reference to its definition.
 * InitSpriteSlot and CopySpriteSlot take that reference and ReleaseSpriteSlot gives it back, so
 * each filled slot needs one release. MakeUniqueSpriteDef must run before a shared definition is
 * changed.
 */
#include "graphics/media/sprite.h"

#include "startup/base/int_conversion.h"
#include "startup/base/memory.h"

SpriteDef* EmptySpriteDef = nullptr;
void (*SpriteSlotReleased)(Sprite* slot) = nullptr;

void Release(SpriteDef* def) {
    if (--def->refs > 0) return;
    int64_t n = int64_t(def->phases) * def->directions;
    for (int64_t i = 0; i < n; ++i) Release(def->pictures[i]);
    Free(def);
}

// A definition block with one reference, the default parameters and uninitialised picture
// slots; the count is within kMaxSpritePictures.
static SpriteDef* AllocateSpriteDef(int32_t phases, int32_t directions) {
    int64_t n = int64_t(phases) * directions;
    SpriteDef* def = static_cast<SpriteDef*>(
        Allocate(int32_t(sizeof(SpriteDef) + n * int64_t(sizeof(Picture*)))));
    def->refs = 1;
    def->phases = phases;
    def->directions = directions;
    def->rest_phases = 1;
    def->delay_ms = 55;
    def->level = 1000;
    def->steps_per_cell = 8.0;
    def->pictures = reinterpret_cast<Picture**>(def + 1);
    return def;
}

SpriteDef* NewSpriteDef(int32_t phases, int32_t directions) {
    if (phases < 1) phases = 1;
    if (directions < 1) directions = 1;
    if (int64_t(phases) * directions > kMaxSpritePictures) {
        directions = int32_t(kMaxSpritePictures / phases);
    }
    SpriteDef* def = AllocateSpriteDef(phases, directions);
    int64_t n = int64_t(phases) * directions;
    for (int64_t i = 0; i < n; ++i) def->pictures[i] = EmptyPicture;
    // One addition covers all n slots, in place of an AddRef for each.
    EmptyPicture->refs += int32_t(n);
    return def;
}

void MakeUniqueSpriteDef(SpriteDef** def) {
    SpriteDef* old = *def;
    if (old->refs < 2) return;
    SpriteDef* copy = AllocateSpriteDef(old->phases, old->directions);
    // AllocateSpriteDef has set the defaults, so the four parameters are carried over here.
    copy->rest_phases = old->rest_phases;
    copy->delay_ms = old->delay_ms;
    copy->level = old->level;
    copy->steps_per_cell = old->steps_per_cell;
    int64_t n = int64_t(old->phases) * old->directions;
    for (int64_t i = 0; i < n; ++i) {
        copy->pictures[i] = old->pictures[i];
        AddRef(copy->pictures[i]);
    }
    Release(old);
    *def = copy;
}

// The slot is overwritten without releasing what it held, so it must not own a definition on
// entry.
void InitSpriteSlot(Sprite* slot, SpriteDef* def) {
    *slot = Sprite{};
    slot->def = def;
    AddRef(def);
    slot->pending_phase = -1;
    slot->status_value = -1.0;
}

// Mended: a copy once kept the shown and walking bytes of its original without being in the
// engine's lists, so showing it did nothing and its walk never ended.
void CopySpriteSlot(Sprite* slot, const Sprite& value) {
    *slot = value;
    // The assignment copied only the pointer; without this count, releasing both slots would drop
    // the definition once too often.
    AddRef(slot->def);
    // A walking original is copied as if it had arrived: a target_x of 2.5 cells gives cur_x 2.5
    // and pixel_x 80. The moving byte is tested here, so it is cleared only afterwards.
    if (slot->moving != 0) {
        slot->cur_x = slot->target_x;
        slot->cur_y = slot->target_y;
        slot->pixel_x = NumToInt(slot->target_x * 32);
        slot->pixel_y = NumToInt(slot->target_y * 32);
        slot->steps_left = -1;
    }
    slot->visible = 0;
    slot->moving = 0;
    slot->in_draw_list = 0;
    slot->animated = 0;
}

void ReleaseSpriteSlot(Sprite* slot) {
    // The callback runs while the slot still holds its definition, so it can read it.
    if (SpriteSlotReleased != nullptr) SpriteSlotReleased(slot);
    Release(slot->def);
}

void CreateEmptySpriteDef() {
    if (EmptySpriteDef != nullptr) return;
    EmptySpriteDef = NewSpriteDef(1, 1);
}
