// The sprite engine: the slots of the sprite table as figures that walk from cell to cell,
// animate while standing and are drawn over the map. Four lists of slot indexes say which
// slots take part in what, so that a tick touches only the slots that move or animate and a
// composition only the sprites over changed cells. Every operation marks what it changes for
// redrawing itself. Slots are addressed by their index in the sprite table; an index outside
// the table changes nothing.
#pragma once

#include <cstdint>

#include "graphics/media/sprite.h"

// A list of slot indexes, in the order the engine appended them.
struct SpriteList {
    int32_t* slots;
    int32_t count;
    int32_t capacity;
};

// A draw-list entry keeps the level and height the slot had when it was added.
struct SpriteDrawEntry {
    int32_t slot;
    int32_t level;
    double cur_y;
};
struct SpriteDrawList {
    SpriteDrawEntry* entries;
    int32_t count;
    int32_t capacity;
};

extern SpriteList VisibleList;   // shown slots, in the order they were shown
extern SpriteList MovingList;    // slots with a movement in progress
extern SpriteList AnimatedList;  // standing slots with at least 2 rest phases
// Slots to draw in the next composition, sorted so that walking it from its end to its front
// draws ascending levels and, within a level, from the highest curY down.
extern SpriteDrawList DrawList;

// The sprite window: sprites are drawn only inside it. Frame pixels, bottom-up; the edges
// may be given in either order.
struct SpriteWindowRect {
    int32_t left;
    int32_t bottom;
    int32_t right;
    int32_t top;
};
extern SpriteWindowRect SpriteWindow;
inline constexpr int32_t kSpriteWindowLimitPixels = 32000000;  // each edge lies within ±this

// Places the sprite at (x, y) in cells, or starts it walking there: a hidden sprite is put
// there at once, a change of less than a pixel ends any walk on the spot, a definition
// without steps per cell jumps; otherwise it turns toward the target and walks in
// round(steps per cell x distance) steps.
void SetSpritePosition(int32_t s, double x, double y);
// Turns the sprite to the direction nearest to `angle` (radians) among its definition's.
void SetSpriteDirection(int32_t s, double angle);
// Shows or hides the sprite; hiding a walking sprite puts it at its target.
void SetSpriteVisible(int32_t s, bool visible);
// The assignment of a sprite value: the slot keeps its position and direction (re-quantised
// to the new directions) and carries its phase over to the new definition's phases.
void SetSpriteDefinition(int32_t s, SpriteDef* def);
// Asks for phase round(number); it shows at the next step or, for an idle sprite, at its next
// drawing, if it is below the definition's phases.
void SetSpritePhase(int32_t s, double number);
// The status bar's value: shown above -1; a value equal to the present one (or NaN) changes
// nothing.
void SetSpriteStatus(int32_t s, double value);

// Marks the cells under a visible sprite (its definition's first picture at its pixel
// position) for recomposition.
void MarkSpriteDirty(int32_t s);
// Tells the drawing that a visible sprite's place or size, or the visible list, may have
// changed (what a composition knows of the sprites' rectangles is then worked out again).
// MarkSpriteDirty says it; a change that marks the whole frame instead says it itself.
void SpriteLayoutChanged();
// Puts the slot in the draw list (once) with its level and curY.
void AddToDrawList(int32_t s);
// A standing sprite with at least 2 rest phases starts its standing animation.
void AddToAnimated(int32_t s);
void RemoveFromAnimated(int32_t s);

// One tick of the engine: walking sprites take their steps, standing ones their animation
// phases. The run loop's tick calls it unless the program is paused.
void SpriteTick();

// Waits tick by tick while the sprite has steps left, until an unwind flag is set.
void WaitSpriteIdle(int32_t s);

// A cell of the main map at a sprite; valid when it lies inside the main map.
struct SpriteCell {
    int32_t x;
    int32_t y;
    bool valid;
};
// The cell under the sprite's target position (rounded).
SpriteCell CellUnderSprite(int32_t s);
// The cell next to it in the sprite's direction: one of the 8 neighbours, by 16 sectors.
SpriteCell CellInFrontOfSprite(int32_t s);

// The phase the sprite shows next, as the program reads it.
int32_t SpritePhaseShownNext(const Sprite& sprite);

// Draws a visible sprite into Frame during composition, clipped by the frame and the sprite
// window, with its status bar, and widens DirtyRect by what it drew.
void DrawSprite(int32_t s);

// The start of a run: the engine as a process starts it (empty lists, the initial sprite
// window), slot 0 shown and the whole frame marked for drawing.
void StartSprites();
// Hands the engine's hooks to the frame (composition) and the sprite value (released slots);
// idempotent.
void InstallSpriteEngine();
// Empties the lists (clearing the flags of the slots in them) and restores the initial sprite
// window: the state before a run; for tests that run several programs.
void ResetSpriteEngine();
