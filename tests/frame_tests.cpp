// The frame: its size and buffers from the main map, the dirty marks and their clamps, the
// composition order with the sprite hooks, icons by opacity class, and what replacing or
// editing the main map does.
#include "graphics/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/displayed_map.h"
#include "engine/tables.h"
#include "graphics/map_context.h"
#include "graphics/media/colour.h"
#include "startup/base/memory.h"

namespace {

class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        BuildColourTables();
    }
    void SetUp() override {
        ResetValueTables();
        CreateSharedValues();
        ReleaseFrame();
        ComposeSprites = {nullptr, nullptr};
        FrameDisplay = {nullptr, nullptr, nullptr};
    }
    void TearDown() override {
        ReleaseFrame();
        ResetValueTables();
    }

    // An icon with every pixel `p`, or with the pixels `paint` gives (x, y bottom-up).
    static Icon* Solid(uint8_t p) {
        Icon* icon = NewIcon();
        std::memset(icon->pixels, p, kIconPixelCount);
        return icon;
    }
    // Map table entry 0 becomes a w x h map of `icon`; returns it.
    static Map* SetMainMap(int32_t w, int32_t h, Icon* icon) {
        Map* map = NewMap(w, h, icon);
        if (MapTable.length == 0) {
            MapTable.Append(map);
        } else {
            MapTable.Set(0, map);
        }
        Release(map);
        return MapTable.Get(0);
    }
    static void SetCell(Map* map, int32_t x, int32_t y, Icon* icon) {
        MapCell* cell = MapCellAt(map, x, y);
        AddRef(icon);
        Release(cell->icon);
        cell->icon = icon;
    }
    static uint8_t FramePixel(int32_t x, int32_t y) {  // y from the bottom
        return Frame[x + int64_t(y) * FrameWidth_pixels];
    }
    static int32_t DirtyCount() {
        int32_t n = 0;
        for (int32_t i = 0; i < FrameWidth_cells * FrameHeight_cells; ++i) n += DirtyCells[i] != 0;
        return n;
    }
};

TEST_F(FrameTest, SetupTakesTheMainMapSizeAndBlackensTheBackdropOnlyWhenTheSizeChanges) {
    Icon* icon = Solid(5);
    SetMainMap(15, 10, icon);
    SetupFrame();
    EXPECT_EQ(FrameWidth_pixels, 480);
    EXPECT_EQ(FrameHeight_pixels, 320);
    EXPECT_EQ(FrameWidth_cells, 15);
    EXPECT_EQ(FrameHeight_cells, 10);
    EXPECT_EQ(Backdrop[0], kBackdropBlack);
    EXPECT_EQ(Backdrop[480 * 320 - 1], kBackdropBlack);
    EXPECT_EQ(DirtyCount(), 150);

    // The same size keeps what was drawn; a smaller one stays in the same buffers.
    Backdrop[1234] = 7;
    uint8_t* backdrop = Backdrop;
    SetupFrame();
    EXPECT_EQ(Backdrop[1234], 7);
    SetMainMap(10, 15, icon);  // the same number of pixels, another shape
    SetupFrame();
    EXPECT_EQ(Backdrop, backdrop);
    EXPECT_EQ(Backdrop[1234], kBackdropBlack);
    EXPECT_EQ(FrameWidth_pixels, 320);
    SetMainMap(2, 1, icon);
    SetupFrame();
    EXPECT_EQ(Backdrop, backdrop);
    EXPECT_EQ(DirtyCount(), 2);
    EXPECT_EQ(DirtyRect.left, 64);  // empty
    EXPECT_EQ(DirtyRect.right, 0);
    Release(icon);
}

TEST_F(FrameTest, SetupResetsTheDisplayOffsetsThroughTheDisplayHook) {
    static int resets = 0;
    resets = 0;
    FrameDisplay.reset_display_offsets = [] { ++resets; };
    SetMainMap(2, 2, EmptyIcon);
    SetupFrame();
    SetupFrame();
    EXPECT_EQ(resets, 2);
}

TEST_F(FrameTest, MarksAreClampedToTheMapAndPixelsDivideTowardZero) {
    SetMainMap(4, 3, EmptyIcon);
    SetupFrame();
    ComposeFrame();
    ASSERT_EQ(DirtyCount(), 0);

    struct Case {
        bool pixels;
        int32_t x0, y0, x1, y1;
        std::vector<int32_t> cells;  // x + 4 y, ascending
    };
    const Case cases[] = {
        {false, 1, 1, 2, 1, {5, 6}},  {false, -5, -5, 0, 0, {0}},
        {false, 3, 2, 99, 99, {11}},  {false, 2, 0, 1, 0, {}},     // empty range
        {false, 4, 0, 9, 2, {}},                                   // right of the map
        {false, -3, -3, -1, 2, {}},                                // left of the map
        {true, 31, 0, 32, 0, {0, 1}}, {true, -31, 0, -1, 0, {0}},  // -31 / 32 is 0, not -1
        {true, -64, -64, -33, 5, {}},                              // -33 / 32 is -1: nothing
        {true, 0, 95, 0, 96, {8}},  // 96 / 32 = 3 is clamped to row 2
    };
    for (const Case& c : cases) {
        std::memset(DirtyCells, 0, 12);
        if (c.pixels) {
            MarkPixelsDirty(c.x0, c.y0, c.x1, c.y1);
        } else {
            MarkCellsDirty(c.x0, c.y0, c.x1, c.y1);
        }
        std::vector<int32_t> marked;
        for (int32_t i = 0; i < 12; ++i) {
            if (DirtyCells[i] != 0) marked.push_back(i);
        }
        EXPECT_EQ(marked, c.cells) << (c.pixels ? "pixels " : "cells ") << c.x0 << ' ' << c.y0
                                   << ' ' << c.x1 << ' ' << c.y1;
    }
    MarkAllDirty();
    EXPECT_EQ(DirtyCount(), 12);
}

TEST_F(FrameTest, MarksBeforeAnyFrameDoNothing) {
    MarkAllDirty();
    MarkCellsDirty(0, 0, 10, 10);
    MarkPixelsDirty(0, 0, 100, 100);
    ComposeFrame();
    EXPECT_EQ(Frame, nullptr);
}

TEST_F(FrameTest, IconsAreDrawnByTheirOpacityClass) {
    // Row by row, bottom-up: an opaque icon, a mixed one (transparent, shadow and colour
    // pixels), a clear one, and icons of every class still Unknown.
    Icon* opaque = Solid(40);
    opaque->opacity = kOpacityOpaque;
    Icon* mixed = Solid(0);
    mixed->pixels[0] = kIndexShadow;  // bottom-left pixel
    mixed->pixels[1] = 77;
    mixed->opacity = kOpacityMixed;
    Icon* clear = Solid(0);
    clear->opacity = kOpacityClear;
    Icon* unknown_clear = Solid(0);
    Icon* unknown_mixed = Solid(0);
    unknown_mixed->pixels[31 * 32 + 31] = 9;  // top-right pixel
    Icon* unknown_opaque = Solid(100);
    unknown_opaque->pixels[32] = 101;  // row 1, column 0
    Icon* unknown_shadow = Solid(kIndexShadow);

    Map* map = SetMainMap(7, 1, EmptyIcon);
    Icon* icons[] = {opaque,        mixed,          clear,         unknown_clear,
                     unknown_mixed, unknown_opaque, unknown_shadow};
    for (int32_t x = 0; x < 7; ++x) SetCell(map, x, 0, icons[x]);
    SetupFrame();
    std::memset(Backdrop, 150, size_t(FrameWidth_pixels) * FrameHeight_pixels);
    ComposeFrame();

    EXPECT_EQ(FramePixel(0, 0), 40);
    EXPECT_EQ(FramePixel(31, 31), 40);
    EXPECT_EQ(FramePixel(32, 0), ShadeTable[150]);
    EXPECT_EQ(FramePixel(33, 0), 77);
    EXPECT_EQ(FramePixel(34, 0), 150);  // transparent: the backdrop
    EXPECT_EQ(FramePixel(64, 0), 150);
    EXPECT_EQ(FramePixel(95, 31), 150);
    EXPECT_EQ(FramePixel(96, 0), 150);
    EXPECT_EQ(FramePixel(128 + 31, 31), 9);
    EXPECT_EQ(FramePixel(128 + 30, 31), 150);
    EXPECT_EQ(FramePixel(160, 1), 101);
    EXPECT_EQ(FramePixel(161, 1), 100);
    EXPECT_EQ(FramePixel(192, 5), ShadeTable[150]);

    // Drawing classified the Unknown icons for the next time.
    EXPECT_EQ(unknown_clear->opacity, kOpacityClear);
    EXPECT_EQ(unknown_mixed->opacity, kOpacityMixed);
    EXPECT_EQ(unknown_opaque->opacity, kOpacityOpaque);
    EXPECT_EQ(unknown_shadow->opacity, kOpacityMixed);
    EXPECT_EQ(DirtyCount(), 0);
    for (Icon* icon : icons) Release(icon);
}

TEST_F(FrameTest, SeeThroughIconsGiveEveryPixelByThePixelRule) {
    // Icons of every mix of transparent, shadow and colour pixels, in runs and scattered,
    // over a backdrop of every index: each frame pixel is the icon's colour, the backdrop
    // (transparent) or the backdrop's shade (shadow), whatever the class or the run.
    constexpr int32_t kCells = 8;
    Map* map = SetMainMap(kCells, 1, EmptyIcon);
    std::vector<Icon*> icons;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int32_t k = 0; k < kCells; ++k) {
        Icon* icon = NewIcon();
        for (int32_t i = 0; i < kIconPixelCount; ++i) {
            uint32_t r = next();
            // Cell k: runs of k + 1 pixels of one kind, chosen at random.
            if (i % (k + 1) == 0) seed ^= r;
            uint32_t kind = (seed >> 8) % 3;
            icon->pixels[i] = kind == 0 ? 0 : kind == 1 ? kIndexShadow : uint8_t(2 + r % 254);
        }
        icon->opacity = k % 2 == 0 ? kOpacityMixed : kOpacityUnknown;
        SetCell(map, k, 0, icon);
        icons.push_back(icon);
    }
    SetupFrame();
    for (int64_t i = 0; i < int64_t(FrameWidth_pixels) * FrameHeight_pixels; ++i) {
        Backdrop[i] = uint8_t(i * 7 + i / 32);
    }
    ComposeFrame();
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < kCells * 32; ++x) {
            uint8_t p = icons[size_t(x / 32)]->pixels[y * 32 + x % 32];
            uint8_t under = Backdrop[x + y * FrameWidth_pixels];
            uint8_t expected = p == 0 ? under : p == kIndexShadow ? ShadeTable[under] : p;
            ASSERT_EQ(FramePixel(x, y), expected) << x << ", " << y;
        }
    }
    for (Icon* icon : icons) {
        EXPECT_EQ(icon->opacity, kOpacityMixed);
        Release(icon);
    }
}

TEST_F(FrameTest, OnlyDirtyCellsAreComposedAndTheRectangleCountsFromTheTop) {
    Icon* a = Solid(20);
    Icon* b = Solid(30);
    Map* map = SetMainMap(4, 3, a);
    SetupFrame();
    ComposeFrame();
    EXPECT_EQ(DirtyRect.left, 0);
    EXPECT_EQ(DirtyRect.right, 128);
    EXPECT_EQ(DirtyRect.top, 0);
    EXPECT_EQ(DirtyRect.bottom, 96);
    ResetDirtyRect();

    // Cell (1, 0) is the second cell of the bottom row: pixels 32 … 63 from the left and
    // 64 … 95 from the top.
    for (int32_t x = 0; x < 4; ++x) SetCell(map, x, 0, b);
    MarkCellsDirty(1, 0, 1, 0);
    ComposeFrame();
    EXPECT_EQ(DirtyRect.left, 32);
    EXPECT_EQ(DirtyRect.right, 64);
    EXPECT_EQ(DirtyRect.top, 64);
    EXPECT_EQ(DirtyRect.bottom, 96);
    EXPECT_EQ(FramePixel(32, 0), 30);
    EXPECT_EQ(FramePixel(0, 0), 20);  // not dirty: not recomposed
    EXPECT_EQ(FramePixel(64, 0), 20);
    Release(a);
    Release(b);
}

// The sprite hooks, observed: which cells they are asked about, what the frame holds when
// they draw, and cells they pull into the update.
struct HookLog {
    std::string calls;
    uint8_t under_at_negative;  // pixel (0, 0) when the sprites below the map draw
    uint8_t under_at_positive;  // and when those above it draw
};
HookLog Log;

TEST_F(FrameTest, SpritesJoinTheUpdateAndDrawBelowAndAboveTheIcons) {
    Icon* mixed = Solid(0);
    mixed->pixels[5] = 60;  // one drawn pixel; pixel 0 stays transparent
    Map* map = SetMainMap(3, 2, mixed);
    SetupFrame();
    ComposeFrame();
    std::memset(Backdrop, 150, size_t(FrameWidth_pixels) * FrameHeight_pixels);
    Log = {};
    ComposeSprites.add_sprites_at_cell = [](int32_t x, int32_t y,
                                            void (*add_cell)(int32_t, int32_t)) {
        Log.calls += "cell " + std::to_string(x) + "," + std::to_string(y) + "; ";
        // A sprite over cell (2, 1) also covers cell (0, 0), which is not yet dirty.
        if (x == 2 && y == 1 && DirtyCells[0] == 0) {
            DirtyCells[0] = 1;
            add_cell(0, 0);
        }
    };
    ComposeSprites.draw_sprites = [](bool negative) {
        Log.calls += negative ? "below; " : "above; ";
        (negative ? Log.under_at_negative : Log.under_at_positive) = Frame[5];
        if (negative) Frame[0] = 99;  // a sprite pixel under a transparent icon pixel
    };
    MarkCellsDirty(2, 1, 2, 1);
    ComposeFrame();
    EXPECT_EQ(Log.calls, "cell 2,1; cell 0,0; cell 0,0; below; above; ");
    EXPECT_EQ(Log.under_at_negative, 150);  // the backdrop is down, the icons are not
    EXPECT_EQ(Log.under_at_positive, 60);   // the icons are drawn
    EXPECT_EQ(FramePixel(0, 0), 99);        // the low sprite shows through the icon
    EXPECT_EQ(DirtyRect.left, 0);
    EXPECT_EQ(DirtyRect.right, 96);
    EXPECT_EQ(DirtyRect.top, 0);
    EXPECT_EQ(DirtyRect.bottom, 64);
    EXPECT_EQ(DirtyCount(), 0);
    (void)map;
    Release(mixed);
}

TEST_F(FrameTest, AnOpaqueCellHidesTheBackdropAndLowSprites) {
    Icon* opaque = Solid(40);
    SetMainMap(1, 1, opaque);
    SetupFrame();
    std::memset(Backdrop, 150, 1024);
    ComposeSprites.draw_sprites = [](bool negative) {
        if (negative) std::memset(Frame, 99, 1024);
    };
    ComposeFrame();
    EXPECT_EQ(FramePixel(0, 0), 40);
    EXPECT_EQ(FramePixel(31, 31), 40);
    Release(opaque);
}

TEST_F(FrameTest, ReplacingTheMainMapRebuildsTheFrameAndTellsTheDisplay) {
    RegisterMapBindings();  // installs the frame's part of the assignment
    ASSERT_NE(DisplayedMapReplaced, nullptr);
    static int resized = 0, relayouts = 0;
    resized = relayouts = 0;
    FrameDisplay.frame_size_changed = [] { ++resized; };
    FrameDisplay.relayout = [] { ++relayouts; };
    Icon* a = Solid(20);
    SetMainMap(4, 3, a);
    SetupFrame();
    ComposeFrame();
    Backdrop[100] = 7;

    SetMainMap(4, 3, EmptyIcon);  // the same size: the drawing stays
    DisplayedMapReplaced();
    EXPECT_EQ(resized, 0);
    EXPECT_EQ(relayouts, 1);
    EXPECT_EQ(Backdrop[100], 7);
    EXPECT_EQ(DirtyCount(), 12);
    ComposeFrame();
    EXPECT_EQ(FramePixel(100, 0), 7);  // the empty icon shows the backdrop everywhere

    SetMainMap(5, 2, a);  // another size: a black backdrop, every cell dirty
    DisplayedMapReplaced();
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(relayouts, 2);
    EXPECT_EQ(FrameWidth_pixels, 160);
    EXPECT_EQ(FrameHeight_pixels, 64);
    EXPECT_EQ(Backdrop[100], kBackdropBlack);
    EXPECT_EQ(DirtyCount(), 10);
    Release(a);
}

}  // namespace
