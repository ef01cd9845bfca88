#include "graphics/frame.h"

#include <cstring>
#include <initializer_list>

#include "engine/tables.h"
#include "graphics/media/colour.h"
#include "graphics/mixed_row.h"
#include "startup/base/exit.h"
#include "startup/base/memory.h"

int32_t FrameWidth_pixels = 0;
int32_t FrameHeight_pixels = 0;
int32_t FrameWidth_cells = 0;
int32_t FrameHeight_cells = 0;

uint8_t* Backdrop = nullptr;
uint8_t* Frame = nullptr;
uint8_t* DirtyCells = nullptr;
uint8_t* TextMask = nullptr;

PixelRect DirtyRect = {0, 0, 0, 0};
ComposeSpriteHooks ComposeSprites = {nullptr, nullptr};
FrameDisplayHooks FrameDisplay = {nullptr, nullptr, nullptr};

namespace {

// Bytes each of the four buffers holds; they are reallocated only when W x H grows.
int64_t FrameBufferBytes = 0;

// Largest W x H: one block of the memory manager, with room for its bookkeeping.
constexpr int64_t kMaxFrameBytes = 0x7FFFFFFF - 64;

void ReplaceBuffer(uint8_t** buffer, int32_t size_bytes) {
    Free(*buffer);
    *buffer = static_cast<uint8_t*>(Allocate(size_bytes));
}

// The frame block of cell (x, y): its bottom-left pixel.
inline uint8_t* CellBlock(uint8_t* buffer, int32_t x, int32_t y) {
    return buffer + (int64_t(y) * kCellSizePixels * FrameWidth_pixels) +
           int64_t(x) * kCellSizePixels;
}

void CopyBlock(uint8_t* to, const uint8_t* from, int64_t stride) {
    for (int32_t row = 0; row < kCellSizePixels; ++row) {
        std::memcpy(to + row * stride, from + row * stride, kCellSizePixels);
    }
}

// A cell that the main map does not have (when map 0 was replaced without a new frame, as a
// list entry may be) shows the backdrop.
Icon* CellIcon(const Map* map, int32_t x, int32_t y) {
    if (x >= map->width || y >= map->height) return nullptr;
    return map->cells[x + int64_t(y) * map->width].icon;
}

}  // namespace

void ResetDirtyRect() {
    DirtyRect = {FrameWidth_pixels, 0, FrameHeight_pixels, 0};
}

Map* MainMap() {
    return MapTable.Get(0);
}

void SetupFrame() {
    const Map* map = MainMap();
    int64_t width = int64_t(map->width) * kCellSizePixels;
    int64_t height = int64_t(map->height) * kCellSizePixels;
    // A frame that no block can hold is memory the run-time cannot have.
    if (width * height > kMaxFrameBytes) OutOfMemory();
    bool size_changed = width != FrameWidth_pixels || height != FrameHeight_pixels;
    FrameWidth_cells = map->width;
    FrameHeight_cells = map->height;
    FrameWidth_pixels = int32_t(width);
    FrameHeight_pixels = int32_t(height);
    int32_t bytes = int32_t(width * height);
    if (bytes > FrameBufferBytes) {
        ReplaceBuffer(&Backdrop, bytes);
        ReplaceBuffer(&Frame, bytes);
        ReplaceBuffer(&DirtyCells, bytes);
        ReplaceBuffer(&TextMask, bytes);
        FrameBufferBytes = bytes;
    }
    if (size_changed) {
        std::memset(Backdrop, kBackdropBlack, size_t(bytes));
        // Until composition reaches it, the frame shows what the backdrop shows.
        std::memset(Frame, kBackdropBlack, size_t(bytes));
        ResetDirtyRect();
    }
    if (FrameDisplay.reset_display_offsets != nullptr) FrameDisplay.reset_display_offsets();
    MarkAllDirty();
}

void ReleaseFrame() {
    for (uint8_t** buffer : {&Backdrop, &Frame, &DirtyCells, &TextMask}) {
        Free(*buffer);
        *buffer = nullptr;
    }
    FrameBufferBytes = 0;
    FrameWidth_pixels = FrameHeight_pixels = FrameWidth_cells = FrameHeight_cells = 0;
    ResetDirtyRect();
}

void MarkAllDirty() {
    if (DirtyCells == nullptr) return;
    std::memset(DirtyCells, 1, size_t(int64_t(FrameWidth_cells) * FrameHeight_cells));
}

void MarkCellsDirty(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > FrameWidth_cells - 1) x1 = FrameWidth_cells - 1;
    if (y1 > FrameHeight_cells - 1) y1 = FrameHeight_cells - 1;
    if (x0 > x1 || y0 > y1) return;
    for (int32_t y = y0; y <= y1; ++y) {
        std::memset(DirtyCells + x0 + int64_t(y) * FrameWidth_cells, 1, size_t(x1 - x0 + 1));
    }
}

void MarkPixelsDirty(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    MarkCellsDirty(x0 / kCellSizePixels, y0 / kCellSizePixels, x1 / kCellSizePixels,
                   y1 / kCellSizePixels);
}

void AddDirtyCell(int32_t x, int32_t y) {
    int32_t left = x * kCellSizePixels;
    int32_t t = FrameHeight_pixels - y * kCellSizePixels;
    if (left < DirtyRect.left) DirtyRect.left = left;
    if (left + kCellSizePixels > DirtyRect.right) DirtyRect.right = left + kCellSizePixels;
    if (t > DirtyRect.bottom) DirtyRect.bottom = t;
    if (t - kCellSizePixels < DirtyRect.top) DirtyRect.top = t - kCellSizePixels;
    if (ComposeSprites.add_sprites_at_cell != nullptr) {
        ComposeSprites.add_sprites_at_cell(x, y, AddDirtyCell);
    }
}

void DrawCellIcon(Icon* icon, uint8_t* block, int32_t stride) {
    const uint8_t* pixels = UnpackIcon(icon);
    switch (icon->opacity) {
        case kOpacityOpaque:
            for (int32_t row = 0; row < kIconSizePixels; ++row) {
                std::memcpy(block + int64_t(row) * stride, pixels + row * kIconSizePixels,
                            kIconSizePixels);
            }
            return;
        case kOpacityClear:
            return;
        case kOpacityMixed:
            for (int32_t row = 0; row < kIconSizePixels; ++row) {
                DrawMixedRow(block + int64_t(row) * stride, pixels + row * kIconSizePixels,
                             kIconSizePixels);
            }
            return;
        default:
            // Unknown: classified once, then drawn by its class.
            icon->opacity = ClassifyOpacity(pixels, kIconPixelCount);
            DrawCellIcon(icon, block, stride);
            return;
    }
}

void ComposeFrame() {
    if (DirtyCells == nullptr) return;
    const int32_t w = FrameWidth_cells;
    const int64_t cells = int64_t(w) * FrameHeight_cells;
    const int64_t stride = FrameWidth_pixels;
    // 1. The sprites over dirty cells, and the cells under those sprites, join the update.
    for (int64_t i = cells - 1; i >= 0; --i) {
        if (DirtyCells[i] != 0) AddDirtyCell(int32_t(i % w), int32_t(i / w));
    }
    const Map* map = MainMap();
    // 2. The backdrop under every dirty cell whose icon lets it show.
    for (int64_t i = cells - 1; i >= 0; --i) {
        if (DirtyCells[i] == 0) continue;
        int32_t x = int32_t(i % w);
        int32_t y = int32_t(i / w);
        Icon* icon = CellIcon(map, x, y);
        if (icon != nullptr) {
            UnpackIcon(icon);
            if (icon->opacity == kOpacityOpaque) continue;
        }
        CopyBlock(CellBlock(Frame, x, y), CellBlock(Backdrop, x, y), stride);
    }
    // 3. Sprites below the map.
    if (ComposeSprites.draw_sprites != nullptr) ComposeSprites.draw_sprites(true);
    // 4. The icons of the dirty cells.
    for (int64_t i = cells - 1; i >= 0; --i) {
        if (DirtyCells[i] == 0) continue;
        DirtyCells[i] = 0;
        int32_t x = int32_t(i % w);
        int32_t y = int32_t(i / w);
        Icon* icon = CellIcon(map, x, y);
        if (icon != nullptr) DrawCellIcon(icon, CellBlock(Frame, x, y), int32_t(stride));
    }
    // 5. Sprites over the map; the draw list is emptied.
    if (ComposeSprites.draw_sprites != nullptr) ComposeSprites.draw_sprites(false);
}
