// Sprites in the composition of the frame: which sprites a changed cell pulls into the
// update, and drawing them clipped by the frame and the sprite window, with their status bars.
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/tables.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/mixed_row.h"
#include "graphics/sprite_engine.h"
#include "startup/base/int_conversion.h"
#include "startup/base/memory.h"

namespace {

// Status bar colours and the value thresholds between them.
constexpr uint8_t kStatusFrame = kIndexWhite;
constexpr uint8_t kStatusEmpty = kIndexBlack;
constexpr int32_t kStatusBarRows = 3;
constexpr int32_t kStatusMinWidthPixels = 3;
constexpr int32_t kStatusMinHeightPixels = 5;

inline int64_t Clamp(int64_t v, int64_t low, int64_t high) {
    return v < low ? low : v > high ? high : v;
}

// Floor division by the cell size, for pixel positions left of or below the frame.
inline int64_t CellOf(int64_t pixel) {
    return pixel >= 0 ? pixel / kCellSizePixels
                      : -((-pixel + kCellSizePixels - 1) / kCellSizePixels);
}

// The part of the frame sprites may be drawn in: the sprite window within the frame, in
// frame pixels bottom-up, right and top exclusive.
struct ClipRect {
    int64_t left;
    int64_t bottom;
    int64_t right;
    int64_t top;
};

ClipRect SpriteClip() {
    ClipRect c = {Clamp(SpriteWindow.left, 0, FrameWidth_pixels),
                  Clamp(SpriteWindow.bottom, 0, FrameHeight_pixels),
                  Clamp(SpriteWindow.right, 0, FrameWidth_pixels),
                  Clamp(SpriteWindow.top, 0, FrameHeight_pixels)};
    if (c.left > c.right) std::swap(c.left, c.right);
    if (c.bottom > c.top) std::swap(c.bottom, c.top);
    return c;
}

void DrawStatusBar(const Sprite& sp, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t dw = x1 - x0;
    const int64_t dh = y1 - y0;
    if (dw < kStatusMinWidthPixels || dh < kStatusMinHeightPixels) return;
    const int64_t stride = FrameWidth_pixels;
    uint8_t* bottom_row = Frame + y0 * stride + x0;
    std::memset(bottom_row, kStatusFrame, size_t(dw));
    // The sides, from the row above the bottom up to the fourth row from the top.
    for (int64_t y = y0 + 1; y <= y1 - 1 - kStatusBarRows; ++y) {
        Frame[y * stride + x0] = kStatusFrame;
        Frame[y * stride + x1 - 1] = kStatusFrame;
    }
    const double v = sp.status_value;
    int64_t filled = 0;
    if (v >= 1) {
        filled = dw;
    } else if (v > 0) {
        filled = Clamp(NumToInt(v * double(dw)), 0, dw);
    }
    const uint8_t colour = v >= 0.5 ? kIndexGreen : v >= 0.25 ? kIndexYellow : kIndexRed;
    for (int64_t y = y1 - kStatusBarRows; y < y1; ++y) {
        uint8_t* row = Frame + y * stride + x0;
        std::memset(row, colour, size_t(filled));
        std::memset(row + filled, kStatusEmpty, size_t(dw - filled));
    }
}

// The cells each visible sprite covers, in the visible list's order, and for each row of the
// map the entries that reach into it: a composition asks for the sprites over every dirty
// cell, so the rectangles are worked out once per change of the sprites' layout, and a cell
// is tested only against the sprites in its row. Cell bounds are inclusive and limited to
// one cell beyond the map on each side, which keeps the test against the map's cells exact.
struct CoveredCells {
    int32_t slot;
    int32_t x0;
    int32_t x1;
    int32_t y0;
    int32_t y1;
};
struct CoverIndex {
    CoveredCells* covered;  // one per visible sprite, in the visible list's order
    int32_t covered_count;
    int32_t covered_capacity;
    int32_t* row_start;  // FrameHeight_cells + 1 positions into row_entries
    int32_t row_capacity;
    int32_t* row_entries;  // indexes into `covered`, per row in the visible list's order
    int32_t entry_capacity;
    bool valid;
};
CoverIndex Cover = {nullptr, 0, 0, nullptr, 0, nullptr, 0, false};

template <typename T>
void Reserve(T** block, int32_t* capacity, int64_t needed) {
    if (needed <= *capacity) return;
    int64_t want = needed + needed / 2 + 16;
    *block = static_cast<T*>(Reallocate(*block, int32_t(want * int64_t(sizeof(T)))));
    *capacity = int32_t(want);
}

void BuildCoverIndex() {
    const int32_t rows = FrameHeight_cells;
    Reserve(&Cover.covered, &Cover.covered_capacity, VisibleList.count);
    Reserve(&Cover.row_start, &Cover.row_capacity, int64_t(rows) + 1);
    Cover.covered_count = 0;
    std::memset(Cover.row_start, 0, (size_t(rows) + 1) * sizeof(int32_t));
    int64_t entries = 0;
    for (int32_t i = 0; i < VisibleList.count; ++i) {
        const int32_t s = VisibleList.slots[i];
        const Sprite* sp = SpriteTable.At(s);
        if (sp == nullptr) continue;
        const Picture* first = sp->def->pictures[0];
        const int64_t left = sp->pixel_x;
        const int64_t bottom = sp->pixel_y;
        const CoveredCells c = {
            s, int32_t(Clamp(CellOf(left), -1, FrameWidth_cells)),
            int32_t(Clamp(CellOf(left + first->width - 1), -1, FrameWidth_cells)),
            int32_t(Clamp(CellOf(bottom), -1, rows)),
            int32_t(Clamp(CellOf(bottom + first->height - 1), -1, rows))};
        Cover.covered[Cover.covered_count++] = c;
        for (int32_t y = c.y0 < 0 ? 0 : c.y0; y <= c.y1 && y < rows; ++y) {
            ++Cover.row_start[y + 1];
            ++entries;
        }
    }
    for (int32_t y = 0; y < rows; ++y) Cover.row_start[y + 1] += Cover.row_start[y];
    Reserve(&Cover.row_entries, &Cover.entry_capacity, entries);
    // Filled from the end of each row's span backwards, so each row lists its sprites from
    // the end of the visible list to its front: the order in which they are asked.
    for (int32_t i = 0; i < Cover.covered_count; ++i) {
        const CoveredCells& c = Cover.covered[i];
        for (int32_t y = c.y0 < 0 ? 0 : c.y0; y <= c.y1 && y < rows; ++y) {
            Cover.row_entries[--Cover.row_start[y + 1]] = i;
        }
    }
    // Each row_start[y + 1] now is the start of row y; shift them back into place.
    for (int32_t y = 0; y < rows; ++y) Cover.row_start[y] = Cover.row_start[y + 1];
    Cover.row_start[rows] = int32_t(entries);
    Cover.valid = true;
}

// Puts into the draw list every visible sprite not yet in it that overlaps cell (x, y), and
// pulls every cell under it that is not yet dirty into the update.
void AddSpritesAtCell(int32_t x, int32_t y, void (*add_cell)(int32_t x, int32_t y)) {
    if (!Cover.valid) BuildCoverIndex();
    if (y < 0 || y >= FrameHeight_cells) return;
    for (int32_t k = Cover.row_start[y]; k < Cover.row_start[y + 1]; ++k) {
        const CoveredCells c = Cover.covered[Cover.row_entries[k]];
        if (x < c.x0 || x > c.x1) continue;
        const Sprite* sp = SpriteTable.At(c.slot);
        if (sp == nullptr || sp->in_draw_list != 0) continue;
        AddToDrawList(c.slot);
        const int32_t cx0 = c.x0 < 0 ? 0 : c.x0;
        const int32_t cx1 = c.x1 >= FrameWidth_cells ? FrameWidth_cells - 1 : c.x1;
        const int32_t cy0 = c.y0 < 0 ? 0 : c.y0;
        const int32_t cy1 = c.y1 >= FrameHeight_cells ? FrameHeight_cells - 1 : c.y1;
        for (int32_t cy = cy0; cy <= cy1; ++cy) {
            for (int32_t cx = cx0; cx <= cx1; ++cx) {
                uint8_t& dirty = DirtyCells[cx + int64_t(cy) * FrameWidth_cells];
                if (dirty != 0) continue;
                dirty = 1;
                add_cell(cx, cy);
            }
        }
    }
}

// Draws the draw list's sprites below the icons (negative levels) or above them; the second
// call empties the list.
void DrawSprites(bool negative) {
    for (int32_t i = DrawList.count - 1; i >= 0; --i) {
        const SpriteDrawEntry& e = DrawList.entries[i];
        if ((e.level < 0) == negative) DrawSprite(e.slot);
    }
    if (negative) return;
    for (int32_t i = 0; i < DrawList.count; ++i) {
        Sprite* sp = SpriteTable.At(DrawList.entries[i].slot);
        if (sp != nullptr) sp->in_draw_list = 0;
    }
    DrawList.count = 0;
    Cover.valid = false;
}

}  // namespace

void SpriteLayoutChanged() {
    Cover.valid = false;
}

void DrawSprite(int32_t s) {
    Sprite* sp = SpriteTable.At(s);
    if (sp == nullptr || sp->visible == 0 || Frame == nullptr) return;
    const ClipRect clip = SpriteClip();
    if (clip.left >= clip.right || clip.bottom >= clip.top) return;
    SpriteDef* def = sp->def;
    // An idle sprite takes its asked-for phase when it is drawn.
    if (sp->tick_count <= 0 && sp->moving == 0 && sp->animated == 0 &&
        uint32_t(sp->pending_phase) < uint32_t(def->phases)) {
        sp->phase = sp->pending_phase;
        sp->pending_phase = -1;
    }
    int64_t index = int64_t(sp->direction) * def->phases + sp->phase;
    if (index < 0 || index >= int64_t(def->phases) * def->directions) index = 0;
    Picture* picture = def->pictures[index];
    const uint8_t* pixels = UnpackPicture(picture);
    const int64_t x0 = sp->pixel_x > clip.left ? sp->pixel_x : clip.left;
    const int64_t y0 = sp->pixel_y > clip.bottom ? sp->pixel_y : clip.bottom;
    const int64_t x1 = Clamp(int64_t(sp->pixel_x) + picture->width, INT64_MIN, clip.right);
    const int64_t y1 = Clamp(int64_t(sp->pixel_y) + picture->height, INT64_MIN, clip.top);
    if (x0 >= x1 || y0 >= y1) return;

    const int64_t stride = FrameWidth_pixels;
    const int64_t width = x1 - x0;
    const int64_t from_x = x0 - sp->pixel_x;
    const int64_t from_y = y0 - sp->pixel_y;
    switch (ResolvePictureOpacity(picture)) {
        case kOpacityOpaque:
            for (int64_t y = y0; y < y1; ++y) {
                std::memcpy(Frame + y * stride + x0,
                            pixels + (from_y + y - y0) * picture->width + from_x, size_t(width));
            }
            break;
        case kOpacityClear:
            break;
        default:
            for (int64_t y = y0; y < y1; ++y) {
                DrawMixedRow(Frame + y * stride + x0,
                             pixels + (from_y + y - y0) * picture->width + from_x, width);
            }
            break;
    }
    if (sp->status_shown != 0) DrawStatusBar(*sp, x0, y0, x1, y1);

    // DirtyRect counts rows from the top of the frame.
    const int32_t h = FrameHeight_pixels;
    if (x0 < DirtyRect.left) DirtyRect.left = int32_t(x0);
    if (x1 > DirtyRect.right) DirtyRect.right = int32_t(x1);
    if (h - y1 < DirtyRect.top) DirtyRect.top = int32_t(h - y1);
    if (h - y0 > DirtyRect.bottom) DirtyRect.bottom = int32_t(h - y0);
}

void InstallSpriteDrawing() {
    ComposeSprites.add_sprites_at_cell = AddSpritesAtCell;
    ComposeSprites.draw_sprites = DrawSprites;
}
