// The frame: the drawing layer under the main map (Backdrop), the composed image the main
// window presents (Frame), the per-cell change flags (DirtyCells) and the changed rectangle
// (DirtyRect). W = 32 x main map width and H = 32 x main map height pixels; pixel rows are
// stored bottom row first, as the cells are.
#pragma once

#include <cstdint>

#include "graphics/media/map.h"

inline constexpr int32_t kCellSizePixels = 32;
inline constexpr uint8_t kBackdropBlack = 223;

extern int32_t FrameWidth_pixels;   // W
extern int32_t FrameHeight_pixels;  // H
extern int32_t FrameWidth_cells;    // main map width
extern int32_t FrameHeight_cells;   // main map height

extern uint8_t* Backdrop;    // W x H palette indexes, bottom row first; 223 after a resize
extern uint8_t* Frame;       // W x H palette indexes, bottom row first
extern uint8_t* DirtyCells;  // one byte per main-map cell, x + y x width; non-zero: recompose
extern uint8_t* TextMask;    // W x H scratch bytes for text drawing

// The part of Frame changed since the last presentation, in pixels counted from the top of
// the frame (x from the left); right and bottom exclusive. Empty: {W, 0, H, 0}.
struct PixelRect {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};
extern PixelRect DirtyRect;
void ResetDirtyRect();  // to the empty state

// Map table entry 0, the playing field.
Map* MainMap();

// Takes the main map's size; reallocates the buffers when W x H grows, blackens the
// backdrop when W or H changed, resets the display offsets and marks every cell dirty.
void SetupFrame();
// Frees the buffers and forgets the size (a tool or test that loads several images).
void ReleaseFrame();
void MarkAllDirty();
// Cells x0 … x1 × y0 … y1 inclusive, clamped to the map; nothing when the range is empty.
void MarkCellsDirty(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The same in pixels (bottom-up), each divided by 32 truncating toward zero.
void MarkPixelsDirty(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Composes every dirty cell into Frame and widens DirtyRect: the backdrop under cells that
// are not Opaque, sprites of negative level, the cells' icons, then the other sprites.
void ComposeFrame();
// Widens DirtyRect by cell (x, y) and pulls the sprites over it, and the cells under those,
// into the update (the first step of ComposeFrame).
void AddDirtyCell(int32_t x, int32_t y);
// Draws an icon into the frame block whose bottom-left pixel is `block` (rows `stride_pixels`
// apart) by its opacity class: Opaque copies its rows, Mixed leaves transparent pixels and
// shades under shadow pixels, Clear costs nothing, Unknown draws as Mixed and classifies it.
void DrawCellIcon(Icon* icon, uint8_t* block, int32_t stride_pixels);

// What composition asks of the sprite engine; the sprite engine sets these when it starts.
// Null: there are no sprites to draw.
struct ComposeSpriteHooks {
    // Puts into the draw list every visible sprite not yet in it whose drawn rectangle
    // overlaps the pixel square of cell (x, y), scanning the visible list from its end, and
    // for each calls `add_cell` on every main-map cell it overlaps that is not yet dirty
    // (after marking it dirty), so that overlapping sprites join the same update.
    void (*add_sprites_at_cell)(int32_t x, int32_t y, void (*add_cell)(int32_t x, int32_t y));
    // Draws the sprites of the draw list into Frame: those of negative level (negative
    // true) or those of level 0 or more; the second call also empties the draw list.
    void (*draw_sprites)(bool negative);
};
extern ComposeSpriteHooks ComposeSprites;

// The display layer's part of a frame change, set by it when it starts (null: no window).
// `reset_display_offsets` runs in every SetupFrame; `frame_size_changed` after the main
// map was replaced by one of another pixel size (the display's OnFrameSizeChanged);
// `relayout` after every replacement of the main map, once the whole frame is dirty.
struct FrameDisplayHooks {
    void (*reset_display_offsets)();
    void (*frame_size_changed)();
    void (*relayout)();
};
extern FrameDisplayHooks FrameDisplay;
