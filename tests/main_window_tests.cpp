// The main window: the zoom, placement and snapping rules, the dirty band, the window
// table, and Present's steps (first showing, caption and status bar, full screen, frames
// larger than the screen) against the headless window.
#include "display/main_window.h"

#include <cstring>

#include "display/input.h"
#include "display/window_table.h"
#include "exec_test_support.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/media/map.h"

namespace {

TEST(WindowRules, RoundHalfEven) {
    const struct {
        double x;
        int32_t rounded;
    } cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},         {-0.5, 0},
                 {-1.5, -2}, {2.4999, 2}, {1e12, INT32_MAX}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.x), c.rounded) << c.x;
}

TEST(WindowRules, ZoomFitsTheClientInSixteenths) {
    const struct {
        int32_t cw, ch, w, h;
        double zoom;
    } cases[] = {
        {480, 320, 480, 320, 1.0},       // exact
        {476, 316, 480, 320, 1.0},       // four pixels short still fit
        {475, 320, 480, 320, 0.9375},    // one more: the next step down
        {719, 479, 480, 320, 1.5},       // 1.506 truncated to 24/16
        {960, 320, 480, 320, 1.0},       // the smaller axis decides
        {10, 10, 480, 320, 1.0 / 16},    // below 1/16: 1/16
        {-30, -30, 480, 320, 1.0 / 16},  // a client with no area
        {1920, 1080, 3200, 1600, 0.5625},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZoomForClient(c.cw, c.ch, c.w, c.h), c.zoom) << c.cw << " x " << c.ch;
    }
}

TEST(WindowRules, WindowRectIsCentredAndLimitedToTheScreen) {
    const PlatformRect none = {0, 0, 0, 0};
    const PlatformRect frame = {4, 23, 4, 4};  // left, top (caption), right, bottom
    const struct {
        int32_t w, h;
        double zoom;
        PlatformRect margins;
        int32_t status;
        PlatformRect rect;
    } cases[] = {
        {480, 320, 1.0, none, 0, {720, 380, 480, 320}},
        {480, 320, 1.0, frame, 0, {716, 367, 488, 347}},
        {480, 320, 1.0, frame, 20, {716, 357, 488, 367}},
        {480, 320, 1.5, none, 0, {600, 300, 720, 480}},
        {480, 320, 1.03, none, 0, {713, 375, 495, 330}},  // ceiling of 494.4 and 329.6
        {3200, 1600, 1.0, none, 0, {0, 0, 1920, 1080}},   // larger than the screen
        {3200, 1600, 1.0, frame, 20, {0, 0, 1920, 1080}},
    };
    for (const auto& c : cases) {
        PlatformRect r =
            WindowRectForFrame(c.w, c.h, c.zoom, 1920, 1080, c.margins, c.status, 960, 540);
        EXPECT_EQ(r.x, c.rect.x) << c.w << " " << c.zoom;
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
    }
    // A centre near the corner cannot push the window off the screen.
    PlatformRect r = WindowRectForFrame(480, 320, 1.0, 1920, 1080, none, 0, 100, 50);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
}

TEST(WindowRules, SnappingKeepsTheAspectInSixteenths) {
    // A 480 x 320 frame in a window 8 pixels wider and 27 taller than its client.
    const struct {
        int32_t edge;
        PlatformRect proposed;
        PlatformRect snapped;
    } cases[] = {
        // 500 x 330 client: z = round(16 x 1.0365) / 16 = 17/16, so 510 x 340.
        {kEdgeRight, {100, 100, 508, 357}, {100, 100, 518, 367}},
        {kEdgeBottomRight, {100, 100, 508, 357}, {100, 100, 518, 367}},
        {kEdgeLeft, {100, 100, 508, 357}, {90, 90, 518, 367}},
        {kEdgeTop, {100, 100, 508, 357}, {90, 90, 518, 367}},
        {kEdgeTopLeft, {100, 100, 508, 357}, {90, 90, 518, 367}},
        {kEdgeTopRight, {100, 100, 508, 357}, {100, 90, 518, 367}},
        {kEdgeBottomLeft, {100, 100, 508, 357}, {90, 100, 518, 367}},
        {kEdgeBottom, {100, 100, 508, 357}, {100, 100, 518, 367}},
        // Already on a step: unchanged.
        {kEdgeRight, {0, 0, 728, 507}, {0, 0, 728, 507}},
        // Dragged to nothing: 1/16 of the frame, 30 x 20.
        {kEdgeBottomRight, {0, 0, 9, 28}, {0, 0, 38, 47}},
    };
    for (const auto& c : cases) {
        PlatformRect r = SnapSizing(c.edge, c.proposed, 480, 320, 8, 27);
        EXPECT_EQ(r.x, c.snapped.x) << "edge " << c.edge;
        EXPECT_EQ(r.y, c.snapped.y) << "edge " << c.edge;
        EXPECT_EQ(r.width, c.snapped.width) << "edge " << c.edge;
        EXPECT_EQ(r.height, c.snapped.height) << "edge " << c.edge;
    }
}

TEST(WindowRules, DirtyBandsWidenToSixteenPixelBlocks) {
    const struct {
        int32_t left, top, right, bottom;
        bool shown;
        DirtyBand band;
    } cases[] = {
        {0, 0, 1, 1, true, {0, 0, 16, 16}},
        {17, 31, 33, 47, true, {16, 16, 48, 48}},
        {0, 0, 32, 32, true, {0, 0, 48, 48}},              // an edge on a block: one block more
        {448, 288, 480, 320, true, {448, 288, 480, 320}},  // limited to the frame
        {0, 0, 480, 320, true, {0, 0, 480, 320}},
        {480, 320, 0, 0, false, {}},  // empty
        {5, 5, 5, 9, false, {}},
    };
    for (const auto& c : cases) {
        DirtyBand band{};
        ASSERT_EQ(DirtyBandFor(c.left, c.top, c.right, c.bottom, 480, 320, &band), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(band.left, c.band.left);
        EXPECT_EQ(band.top, c.band.top);
        EXPECT_EQ(band.right, c.band.right);
        EXPECT_EQ(band.bottom, c.band.bottom);
    }
    PlatformRect d = BandDestination({16, 32, 48, 64}, 1.5, 10, -5);
    EXPECT_EQ(d.x, 34);
    EXPECT_EQ(d.y, 43);
    EXPECT_EQ(d.width, 48);
    EXPECT_EQ(d.height, 48);
}

TEST(WindowTableTest, GrowsByFortyAndReusesTheNewestFreeEntry) {
    ASSERT_TRUE(CreateMemoryManager());
    CreateSharedValues();
    ClearWindowTable();
    int32_t first = NewWindowEntry();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(WindowTable.capacity, 40);
    for (int32_t k = 1; k < 40; ++k) EXPECT_EQ(NewWindowEntry(), k);
    EXPECT_EQ(NewWindowEntry(), 40);  // grown: the new entries in ascending order
    EXPECT_EQ(WindowTable.capacity, 80);
    EXPECT_EQ(WindowTable.used, 41);
    WindowAt(7).text = Text::FromCString("seven");
    FreeWindowEntry(7);
    FreeWindowEntry(3);
    EXPECT_FALSE(WindowEntryInUse(7));
    EXPECT_EQ(NewWindowEntry(), 3);  // the head of the free chain
    EXPECT_EQ(NewWindowEntry(), 7);
    const WindowRecord& r = WindowAt(7);
    EXPECT_EQ(r.text.Length(), 0);
    EXPECT_EQ(r.icon, EmptyIcon);
    EXPECT_EQ(r.previous, 7);
    EXPECT_EQ(r.next, 7);
    EXPECT_EQ(NewWindowEntry(), 41);
    ClearWindowTable();
    EXPECT_EQ(WindowTable.used, 0);
}

class WindowTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        BuildColourTables();
        ResetMainWindowState();
        ResetInput();
    }
    void TearDown() override {
        DestroyMainWindow();
        ReleaseFrame();
        EngineTest::TearDown();
    }
    // Loads an empty program (a 15 x 10 main map: a 480 x 320 frame), creates the window
    // and sets the frame up.
    void Open(int32_t map_width = 0, int32_t map_height = 0) {
        Body({});
        LoadAndCompile();
        if (map_width > 0) {
            Map* map = NewMap(map_width, map_height, EmptyIcon);
            MapTable.Set(0, map);
            Release(map);
        }
        char error[128];
        ASSERT_TRUE(CreateMainWindow(error, int32_t(sizeof error)));
        SetupFrame();
    }
    static const HeadlessWindowState& W() { return HeadlessWindow(); }
};

TEST_F(WindowTest, TheFirstPresentShowsTheWholeFrameAtZoomOne) {
    Open();
    EXPECT_TRUE(W().created);
    EXPECT_FALSE(W().shown);
    EXPECT_EQ(W().rect.x, 720);
    EXPECT_EQ(W().rect.y, 380);
    EXPECT_EQ(W().rect.width, 480);
    EXPECT_EQ(W().rect.height, 320);
    Present();
    EXPECT_TRUE(W().shown);
    EXPECT_EQ(W().layout.zoom, 1.0);
    EXPECT_EQ(W().layout.offset_x, 0);
    EXPECT_EQ(W().layout.displayed_width, 480);
    EXPECT_EQ(W().presents, 1);
    EXPECT_EQ(W().last_band.right, 480);
    EXPECT_EQ(W().last_band.bottom, 320);
    EXPECT_EQ(W().last_band.client.width, 480);
    // Nothing changed: nothing to copy.
    Present();
    EXPECT_EQ(W().presents, 1);
    // The top-left cell, and the bottom-right one: their bands widened by a block and
    // limited to the frame.
    MarkCellsDirty(0, 9, 0, 9);
    Present();
    EXPECT_EQ(W().presents, 2);
    EXPECT_EQ(W().last_band.left, 0);
    EXPECT_EQ(W().last_band.top, 0);
    EXPECT_EQ(W().last_band.right, 48);
    EXPECT_EQ(W().last_band.bottom, 48);
    MarkCellsDirty(14, 0, 14, 0);
    Present();
    EXPECT_EQ(W().last_band.left, 448);
    EXPECT_EQ(W().last_band.top, 288);
    EXPECT_EQ(W().last_band.right, 480);
    EXPECT_EQ(W().last_band.bottom, 320);
}

TEST_F(WindowTest, CaptionAndStatusShowThePartBeforeACarriageReturn) {
    Open();
    Present();
    SetCaption(Text::FromCString("Game\rsecond line"));
    SetStatusText(Text::FromCString("Score 5\rhidden"));
    EXPECT_STREQ(W().caption, "");  // applied by the next Present
    Present();
    EXPECT_STREQ(W().caption, "Game");
    EXPECT_STREQ(W().status, "Score 5");
    EXPECT_EQ(std::string(MainWindow.caption.Bytes()), "Game\rsecond line");
    EXPECT_EQ(std::string(MainWindow.status_text.Bytes()), "Score 5\rhidden");
    EXPECT_EQ(std::string(WindowAt(0).text.Bytes()), "Game");
    // The bar shows and the window grows by its height; the frame keeps its place.
    EXPECT_TRUE(W().status_bar_shown);
    EXPECT_EQ(W().rect.height, 320 + kHeadlessStatusBarHeight_pixels);
    EXPECT_EQ(MainWindow.client_height, 320);
    EXPECT_EQ(MainWindow.zoom, 1.0);
    // An empty text hides it and shrinks the window again.
    SetStatusText(Text());
    Present();
    EXPECT_FALSE(W().status_bar_shown);
    EXPECT_EQ(W().rect.height, 320);
}

TEST_F(WindowTest, AFrameLargerThanTheScreenDropsTheZoomInSixteenths) {
    Open(100, 50);  // 3200 x 1600 pixels
    EXPECT_EQ(W().rect.width, kHeadlessScreenWidth_pixels);
    EXPECT_EQ(W().rect.height, kHeadlessScreenHeight_pixels);
    Present();
    EXPECT_EQ(MainWindow.zoom, 0.5625);
    EXPECT_EQ(MainWindow.displayed_width, 1800);
    EXPECT_EQ(MainWindow.displayed_height, 900);
    EXPECT_EQ(MainWindow.offset_x, 60);
    EXPECT_EQ(MainWindow.offset_y, 90);
}

TEST_F(WindowTest, AClientSmallerThanOneSixteenthKeepsOneSixteenth) {
    Open();
    Present();
    CurrentPlatform->window->set_window_rect({0, 0, 10, 10});
    Relayout(0);
    EXPECT_EQ(MainWindow.zoom, 1.0 / 16);
    EXPECT_EQ(MainWindow.displayed_width, 30);
    EXPECT_EQ(MainWindow.displayed_height, 20);
    EXPECT_EQ(MainWindow.offset_x, -10);  // the frame overlaps the margins
    EXPECT_EQ(MainWindow.offset_y, -5);
}

TEST_F(WindowTest, FullScreenCoversTheScreenWithBlackMarginsAndNoStatusBar) {
    Open();
    SetStatusText(Text::FromCString("status"));
    Present();
    Present();
    ASSERT_TRUE(W().status_bar_shown);
    SetFullScreen(true);
    Present();
    EXPECT_TRUE(W().full_screen);
    EXPECT_FALSE(W().status_bar_shown);
    EXPECT_TRUE(W().layout.black_margin);
    // min(1924 / 480, 1084 / 320) = 3.3875, truncated to 54/16.
    EXPECT_EQ(MainWindow.zoom, 3.375);
    EXPECT_EQ(MainWindow.displayed_width, 1620);
    EXPECT_EQ(MainWindow.offset_x, 150);
    EXPECT_EQ(MainWindow.offset_y, 0);
    SetFullScreen(false);
    Present();
    EXPECT_FALSE(W().full_screen);
    EXPECT_TRUE(W().status_bar_shown);
    EXPECT_EQ(MainWindow.zoom, 1.0);
    EXPECT_EQ(W().rect.width, 480);
    EXPECT_EQ(W().rect.height, 320 + kHeadlessStatusBarHeight_pixels);
}

TEST_F(WindowTest, ConsoleModeHidesTheWindowAndShowsItAgain) {
    Open();
    ShowMainWindowForConsole(false);  // not shown yet: nothing to hide
    Present();
    ASSERT_TRUE(W().shown);
    ShowMainWindowForConsole(false);
    EXPECT_FALSE(W().shown);
    ShowMainWindowForConsole(true);
    EXPECT_TRUE(W().shown);
}

TEST_F(WindowTest, DraggingABorderSnapsToTheNextStep) {
    Open();
    Present();
    PlatformEvent e = MakeEvent(PlatformEventKind::kSizing, kEdgeRight);
    e.rect = {720, 380, 500, 330};
    DispatchWindowEvent(e);
    EXPECT_EQ(W().rect.width, 510);
    EXPECT_EQ(W().rect.height, 340);
    EXPECT_EQ(MainWindow.zoom, 1.0625);
    EXPECT_EQ(MainWindow.user_zoom, 1.0625);
    // The user zoom sizes the window for a new frame.
    Map* map = NewMap(20, 10, EmptyIcon);
    MapTable.Set(0, map);
    Release(map);
    SetupFrame();
    OnFrameSizeChanged();
    Relayout(0);
    EXPECT_EQ(W().rect.width, 680);  // 640 x 1.0625
    EXPECT_EQ(W().rect.height, 340);
    EXPECT_EQ(W().rect.x, 975 - 340);  // centred where the window was
}

}  // namespace
