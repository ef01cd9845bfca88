// The sprite engine's state and operations: the four lists, placing, turning, showing and
// re-defining slots, and the tick that moves and animates them.
#include "graphics/sprite_engine.h"

#include <cmath>
#include <cstring>

#include "engine/control.h"
#include "engine/tables.h"
#include "graphics/frame.h"
#include "startup/base/int_conversion.h"
#include "startup/base/memory.h"

SpriteList VisibleList = {nullptr, 0, 0};
SpriteList MovingList = {nullptr, 0, 0};
SpriteList AnimatedList = {nullptr, 0, 0};
SpriteDrawList DrawList = {nullptr, 0, 0};

namespace {

constexpr SpriteWindowRect kInitialSpriteWindow = {0, 0, kSpriteWindowLimitPixels,
                                                   kSpriteWindowLimitPixels};

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int32_t kListGrowth = 64;

}  // namespace

SpriteWindowRect SpriteWindow = kInitialSpriteWindow;

namespace {

inline Sprite* SlotAt(int32_t s) {
    return SpriteTable.At(s);
}

inline int32_t PixelOf(double cells) {
    return NumToInt(cells * kCellSizePixels);
}

// Ticks between two steps or phase changes: the delay in 55 ms ticks, rounded.
inline int32_t StepTicks(const SpriteDef* def) {
    return int32_t((int64_t(def->delay_ms) + 22) / 55);
}

// Definitions always hold at least one rest phase (loading raises a stored 0 to 1); the
// guard keeps the phase arithmetic from dividing by zero whatever a definition holds.
inline int32_t RestPhases(const SpriteDef* def) {
    return def->rest_phases > 0 ? def->rest_phases : 1;
}

// The asked-for phase, when it is one of the definition's (an unsigned comparison, so the
// -1 of "none" never qualifies).
inline bool PendingPhaseValid(const Sprite& sp) {
    return uint32_t(sp.pending_phase) < uint32_t(sp.def->phases);
}

// A direction index brought into 0 .. n - 1 (by whole turns; NaN angles arrive here as the
// out-of-range integer).
inline int32_t ReduceDirection(int32_t d, int32_t n) {
    int64_t r = int64_t(d) % n;
    if (r < 0) r += n;
    return int32_t(r);
}

inline int32_t ClampToInt32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

void Grow(void** storage, int32_t* capacity, int32_t entry_bytes) {
    int64_t want = int64_t(*capacity) + (*capacity / 2 > kListGrowth ? *capacity / 2 : kListGrowth);
    *storage = Reallocate(*storage, int32_t(want * entry_bytes));
    *capacity = int32_t(want);
}

void ForgetReleasedSlot(Sprite* slot);

void Append(SpriteList& list, int32_t s) {
    if (list.count == list.capacity) {
        void* storage = list.slots;
        Grow(&storage, &list.capacity, int32_t(sizeof(int32_t)));
        list.slots = static_cast<int32_t*>(storage);
    }
    list.slots[list.count++] = s;
    // A listed slot must be heard of when it is released.
    SpriteSlotReleased = ForgetReleasedSlot;
}

void RemoveAt(SpriteList& list, int32_t i) {
    std::memmove(list.slots + i, list.slots + i + 1, size_t(list.count - i - 1) * sizeof(int32_t));
    --list.count;
}

void RemoveLastOccurrence(SpriteList& list, int32_t s) {
    for (int32_t i = list.count - 1; i >= 0; --i) {
        if (list.slots[i] == s) {
            RemoveAt(list, i);
            return;
        }
    }
}

void RemoveEveryOccurrence(SpriteList& list, int32_t s) {
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.slots[i] != s) list.slots[kept++] = list.slots[i];
    }
    list.count = kept;
}

// Mended: a local sprite variable dropped at the end of its call once stayed in the lists,
// so the engine went on moving and drawing a slot that no longer existed; now it leaves them.
void ForgetReleasedSlot(Sprite* slot) {
    if (SpriteTable.slots == nullptr) return;
    uintptr_t base = reinterpret_cast<uintptr_t>(SpriteTable.slots);
    uintptr_t at = reinterpret_cast<uintptr_t>(slot);
    if (at < base) return;
    uintptr_t index = (at - base) / sizeof(Sprite);
    // Slots below the length are live (a value replaced in place); other addresses are
    // temporaries outside the table.
    if (index >= uintptr_t(SpriteTable.capacity) || index < uintptr_t(SpriteTable.length)) return;
    int32_t s = int32_t(index);
    RemoveEveryOccurrence(VisibleList, s);
    RemoveEveryOccurrence(MovingList, s);
    RemoveEveryOccurrence(AnimatedList, s);
    int32_t kept = 0;
    for (int32_t i = 0; i < DrawList.count; ++i) {
        if (DrawList.entries[i].slot != s) DrawList.entries[kept++] = DrawList.entries[i];
    }
    DrawList.count = kept;
    SpriteLayoutChanged();
}

// Ends a walk where the sprite stands now (the caller has placed it).
void StopMoving(int32_t s, Sprite* sp) {
    sp->steps_left = -1;
    sp->moving = 0;
    RemoveLastOccurrence(MovingList, s);
}

// Mended: a sprite that a step or a jump put in the draw list once left the cells at its new
// place out of the update, so it was drawn over a sprite there that should cover it (until
// the next change of those cells); its new place is marked as well.
void AddMovedToDrawList(int32_t s) {
    MarkSpriteDirty(s);
    AddToDrawList(s);
}

}  // namespace

void MarkSpriteDirty(int32_t s) {
    Sprite* sp = SlotAt(s);
    if (sp == nullptr || sp->visible == 0) return;
    SpriteLayoutChanged();
    const Picture* first = sp->def->pictures[0];
    MarkPixelsDirty(sp->pixel_x, sp->pixel_y, ClampToInt32(int64_t(sp->pixel_x) + first->width),
                    ClampToInt32(int64_t(sp->pixel_y) + first->height));
}

void AddToDrawList(int32_t s) {
    Sprite* sp = SlotAt(s);
    if (sp == nullptr || sp->in_draw_list != 0) return;
    sp->in_draw_list = 1;
    const int32_t level = sp->def->level;
    const double y = sp->cur_y;
    int32_t at = DrawList.count - 1;
    while (at >= 0) {
        const SpriteDrawEntry& e = DrawList.entries[at];
        if (e.level < level || (e.level == level && e.cur_y > y)) {
            --at;
            continue;
        }
        break;
    }
    ++at;  // after the entry that stopped the scan
    if (DrawList.count == DrawList.capacity) {
        void* storage = DrawList.entries;
        Grow(&storage, &DrawList.capacity, int32_t(sizeof(SpriteDrawEntry)));
        DrawList.entries = static_cast<SpriteDrawEntry*>(storage);
    }
    std::memmove(DrawList.entries + at + 1, DrawList.entries + at,
                 size_t(DrawList.count - at) * sizeof(SpriteDrawEntry));
    DrawList.entries[at] = {s, level, y};
    ++DrawList.count;
    SpriteSlotReleased = ForgetReleasedSlot;
}

void AddToAnimated(int32_t s) {
    Sprite* sp = SlotAt(s);
    if (sp == nullptr || sp->animated != 0 || sp->def->rest_phases < 2) return;
    sp->animated = 1;
    Append(AnimatedList, s);
    sp->tick_count = StepTicks(sp->def);
}

void RemoveFromAnimated(int32_t s) {
    Sprite* sp = SlotAt(s);
    if (sp == nullptr || sp->animated != 1) return;
    sp->animated = 0;
    RemoveEveryOccurrence(AnimatedList, s);
}

void SetSpritePosition(int32_t s, double x, double y) {
    Sprite* sp = SlotAt(s);
    if (sp == nullptr) return;
    const int32_t px = PixelOf(x);
    const int32_t py = PixelOf(y);
    sp->target_x = x;
    sp->target_y = y;
    if (sp->visible == 0) {
        sp->cur_x = x;
        sp->cur_y = y;
        sp->pixel_x = px;
        sp->pixel_y = py;
        return;
    }
    const SpriteDef* def = sp->def;
    if (px == sp->pixel_x && py == sp->pixel_y) {
        // Less than a pixel: no walk; a walk in progress ends on the spot.
        MarkSpriteDirty(s);
        sp->cur_x = x;
        sp->cur_y = y;
        if (sp->moving != 0) StopMoving(s, sp);
        if (def->rest_phases == 1) sp->phase = 0;
        AddToDrawList(s);
        AddToAnimated(s);
        return;
    }
    RemoveFromAnimated(s);
    const double dx = x - sp->cur_x;
    const double dy = y - sp->cur_y;
    const double f = kTwoPi / def->directions;
    sp->direction = ReduceDirection(NumToInt(std::atan2(dy, dx) / f), def->directions);
    sp->angle = sp->direction * f;
    if (sp->moving == 0) {
        sp->moving = 1;
        sp->tick_count = 1;
        Append(MovingList, s);
    }
    const int32_t rest = RestPhases(def);
    // The first step then shows the first walking phase.
    if (sp->phase < rest && def->phases > rest) sp->phase = rest - 1;
    int32_t n = NumToInt(def->steps_per_cell * std::sqrt(dx * dx + dy * dy));
    if (n == 0 && def->steps_per_cell == 0) {
        MarkSpriteDirty(s);
        sp->cur_x = x;
        sp->cur_y = y;
        sp->pixel_x = px;
        sp->pixel_y = py;
        StopMoving(s, sp);
        AddMovedToDrawList(s);
        AddToAnimated(s);
        return;
    }
    // Mended: a count outside int32 (NaN or huge steps or distance) once wrapped the step
    // counter round to billions of steps; it now arrives at the next step, as a count of 0 or
    // below always did.
    if (n < 0) n = 0;
    sp->steps_left = n;
    const double divisor = n > 1 ? double(n) : 1.0;
    sp->step_x = dx / divisor;
    sp->step_y = dy / divisor;
}

void SetSpriteDirection(int32_t s, double angle) {
    Sprite* sp = SlotAt(s);
    if (sp == nullptr) return;
    const int32_t n = sp->def->directions;
    const double f = kTwoPi / n;
    const int32_t d = ReduceDirection(NumToInt(angle / f), n);
    if (d == sp->direction) return;
    sp->direction = d;
    sp->angle = d * f;
    MarkSpriteDirty(s);
}

void SetSpriteVisible(int32_t s, bool visible) {
    Sprite* sp = SlotAt(s);
    if (sp == nullptr || (sp->visible != 0) == visible) return;
    if (visible) {
        sp->visible = 1;
        Append(VisibleList, s);
        AddToAnimated(s);
        MarkSpriteDirty(s);
        return;
    }
    MarkSpriteDirty(s);
    sp->visible = 0;
    RemoveLastOccurrence(VisibleList, s);
    RemoveFromAnimated(s);
    if (sp->moving != 0) {
        sp->cur_x = sp->target_x;
        sp->cur_y = sp->target_y;
        sp->pixel_x = PixelOf(sp->target_x);
        sp->pixel_y = PixelOf(sp->target_y);
        StopMoving(s, sp);
    }
}

void SetSpriteDefinition(int32_t s, SpriteDef* def) {
    Sprite* sp = SlotAt(s);
    if (sp == nullptr || def == sp->def) return;
    SpriteDef* old = sp->def;
    if (sp->visible != 0) {
        if (old->rest_phases > 1 && def->rest_phases == 1) RemoveFromAnimated(s);
        MarkSpriteDirty(s);
    }
    // A walking phase keeps its place in the walking cycle; a standing one beyond the new
    // rest phases starts the standing cycle again.
    int64_t phase = sp->phase;
    if (phase >= old->rest_phases) {
        phase += int64_t(def->rest_phases) - old->rest_phases;
        if (phase >= def->phases) phase = def->rest_phases;
    } else if (phase >= def->rest_phases) {
        phase = 0;
    }
    AddRef(def);
    sp->def = def;
    Release(old);
    if (phase >= def->phases) phase = 0;
    sp->phase = int32_t(phase);
    SetSpriteDirection(s, sp->angle);
    // Mended: a walking sprite given a definition with standing phases once joined the
    // standing animation at once, whose count then restarted its step count every tick: with
    // a delay of 2 ticks or more it never took another step and waits on it never ended. It
    // joins the animation when it arrives, as every walking sprite does.
    if (sp->visible != 0 && sp->moving == 0) AddToAnimated(s);
}

void SetSpritePhase(int32_t s, double number) {
    Sprite* sp = SlotAt(s);
    if (sp == nullptr) return;
    sp->pending_phase = NumToInt(number);
    MarkSpriteDirty(s);
}

void SetSpriteStatus(int32_t s, double value) {
    Sprite* sp = SlotAt(s);
    if (sp == nullptr) return;
    if (!(value < sp->status_value || value > sp->status_value)) return;  // equal, or NaN
    sp->status_value = value;
    sp->status_shown = value > -1 ? 1 : 0;
    MarkSpriteDirty(s);
}

void SpriteTick() {
    // Walking sprites, from the end of the list: an arrival removes only its own entry.
    for (int32_t i = MovingList.count - 1; i >= 0; --i) {
        const int32_t s = MovingList.slots[i];
        Sprite* sp = SlotAt(s);
        if (sp == nullptr) {
            RemoveAt(MovingList, i);
            continue;
        }
        if (--sp->tick_count > 0) continue;
        MarkSpriteDirty(s);
        const SpriteDef* def = sp->def;
        const int32_t rest = RestPhases(def);
        if (--sp->steps_left < 0) {
            // Arrival: the target exactly, and the standing cycle's next phase.
            sp->cur_x = sp->target_x;
            sp->cur_y = sp->target_y;
            sp->pixel_x = PixelOf(sp->cur_x);
            sp->pixel_y = PixelOf(sp->cur_y);
            if (PendingPhaseValid(*sp)) {
                sp->phase = sp->pending_phase;
                sp->pending_phase = -1;
            } else {
                int32_t phase = sp->phase >= rest ? sp->phase - rest : sp->phase;
                sp->phase = int32_t((int64_t(phase) + 1) % rest);
            }
            // Its animated byte stays 0: the animation loop below starts the count.
            if (rest > 1) Append(AnimatedList, s);
            RemoveAt(MovingList, i);
            sp->moving = 0;
        } else {
            sp->cur_x += sp->step_x;
            sp->cur_y += sp->step_y;
            sp->pixel_x = PixelOf(sp->cur_x);
            sp->pixel_y = PixelOf(sp->cur_y);
            sp->tick_count = StepTicks(def);
            if (PendingPhaseValid(*sp)) {
                sp->phase = sp->pending_phase;
                sp->pending_phase = -1;
            } else if (int64_t(sp->phase) + 1 >= def->phases) {
                sp->phase = rest >= def->phases ? 0 : rest;
            } else {
                ++sp->phase;
            }
        }
        AddMovedToDrawList(s);
    }
    // Standing animations.
    for (int32_t i = AnimatedList.count - 1; i >= 0; --i) {
        const int32_t s = AnimatedList.slots[i];
        Sprite* sp = SlotAt(s);
        if (sp == nullptr) {
            RemoveAt(AnimatedList, i);
            continue;
        }
        if (sp->animated == 0) {
            sp->animated = 1;
            sp->tick_count = StepTicks(sp->def);
            continue;
        }
        if (--sp->tick_count > 0) continue;
        MarkSpriteDirty(s);
        if (PendingPhaseValid(*sp)) {
            sp->phase = sp->pending_phase;
            sp->pending_phase = -1;
        } else {
            sp->phase = int32_t((int64_t(sp->phase) + 1) % RestPhases(sp->def));
        }
        sp->tick_count = StepTicks(sp->def);
    }
}

void WaitSpriteIdle(int32_t s) {
    while (UnwindFlags == 0) {
        const Sprite* sp = SlotAt(s);
        if (sp == nullptr || sp->steps_left <= 0) return;
        RunLoop.wait_ticks(1);
    }
}

SpriteCell CellUnderSprite(int32_t s) {
    const Sprite& sp = SpriteTable.Get(s);
    const int32_t x = NumToInt(sp.target_x);
    const int32_t y = NumToInt(sp.target_y);
    const Map* map = MainMap();
    return {x, y, x >= 0 && x < map->width && y >= 0 && y < map->height};
}

SpriteCell CellInFrontOfSprite(int32_t s) {
    // The neighbour of each of 16 sectors, counter-clockwise from the positive x axis.
    static constexpr int8_t kStep[16][2] = {
        {1, 0},  {1, 1},   {1, 1},   {1, 1},   {0, 1},  {-1, 1}, {-1, 1}, {-1, 1},
        {-1, 0}, {-1, -1}, {-1, -1}, {-1, -1}, {0, -1}, {1, -1}, {1, -1}, {1, -1},
    };
    const Sprite& sp = SpriteTable.Get(s);
    SpriteCell under = CellUnderSprite(s);
    const int64_t sector = int64_t(sp.direction) * 16 / sp.def->directions;
    const int8_t* step = kStep[sector & 15];
    const int64_t x = int64_t(under.x) + step[0];
    const int64_t y = int64_t(under.y) + step[1];
    const Map* map = MainMap();
    return {ClampToInt32(x), ClampToInt32(y),
            x >= 0 && x < map->width && y >= 0 && y < map->height};
}

int32_t SpritePhaseShownNext(const Sprite& sp) {
    if (PendingPhaseValid(sp)) return sp.pending_phase;
    const int32_t phases = sp.def->phases;
    const int32_t rest = RestPhases(sp.def);
    if (sp.moving == 0) return rest > 1 ? int32_t((int64_t(sp.phase) + 1) % rest) : sp.phase;
    if (sp.steps_left <= 0) {
        int64_t next = sp.phase < rest ? int64_t(sp.phase) + 1 : int64_t(sp.phase) - rest + 1;
        return int32_t(next % rest);
    }
    if (int64_t(sp.phase) + 1 < phases) return sp.phase + 1;
    return rest >= phases ? 0 : rest;
}

void StartSprites() {
    InstallSpriteEngine();
    ResetSpriteEngine();
    SetSpriteVisible(0, true);
    MarkAllDirty();
}

void ResetSpriteEngine() {
    for (SpriteList* list : {&VisibleList, &MovingList, &AnimatedList}) {
        for (int32_t i = 0; i < list->count; ++i) {
            Sprite* sp = SlotAt(list->slots[i]);
            if (sp == nullptr) continue;
            sp->visible = 0;
            sp->moving = 0;
            sp->animated = 0;
        }
        list->count = 0;
    }
    for (int32_t i = 0; i < DrawList.count; ++i) {
        Sprite* sp = SlotAt(DrawList.entries[i].slot);
        if (sp != nullptr) sp->in_draw_list = 0;
    }
    DrawList.count = 0;
    SpriteWindow = kInitialSpriteWindow;
    SpriteLayoutChanged();
}

// The drawing half of the installation lives with the drawing (sprite_draw.cpp).
void InstallSpriteDrawing();

void InstallSpriteEngine() {
    SpriteSlotReleased = ForgetReleasedSlot;
    InstallSpriteDrawing();
}
