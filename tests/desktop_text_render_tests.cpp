// Text on the backdrop through the Qt renderer, on the real frame buffers: the font choice
// (stock fonts and their line steps, made fonts), what marks, what a failed render leaves,
// and extreme operands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "graphics/draw.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/media/map.h"
#include "platform/desktop/text_render_qt.h"
#include "platform/text_render.h"
#include "startup/base/memory.h"
#include "values/text/text.h"

// Qt last: its keyword macros (slots) must not meet the core's headers.
#include <QGuiApplication>

namespace {

constexpr uint8_t kBack = kIndexBlack;
constexpr uint8_t kInk = 80;

struct InkBox {
    int32_t left = INT32_MAX, right = -1, bottom = INT32_MAX, top = -1;  // inclusive
    int64_t pixels = 0;
};

class TextDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        BuildColourTables();
        CreateSharedValues();
        Map* map = NewMap(20, 15, EmptyIcon);
        MapTable.Append(map);
        Release(map);
        SetupFrame();
    }
    void SetUp() override {
        InstallQtTextRenderer();
        std::memset(Backdrop, kBack, size_t(FrameWidth_pixels) * size_t(FrameHeight_pixels));
        std::memset(DirtyCells, 0, size_t(FrameWidth_cells) * size_t(FrameHeight_cells));
        CurrentColour = kInk;
    }
    static TextStyle Defaults(double x_pixels, double y_pixels) {
        return {x_pixels, y_pixels, 0, -0.5, 1, false, false, false, false, false, false};
    }
    static Text T(const char* s) { return Text::FromCString(s); }
    // The box of inked pixels in rows y0 … y1 (bottom-up).
    static InkBox Ink(int32_t y0 = 0, int32_t y1 = INT32_MAX) {
        InkBox box;
        for (int32_t y = std::max(y0, 0); y <= std::min(y1, FrameHeight_pixels - 1); ++y) {
            for (int32_t x = 0; x < FrameWidth_pixels; ++x) {
                if (Backdrop[x + y * FrameWidth_pixels] == kBack) continue;
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.bottom = std::min(box.bottom, y), box.top = std::max(box.top, y);
                ++box.pixels;
            }
        }
        return box;
    }
    static bool AllDirty() {
        for (int32_t i = 0; i < FrameWidth_cells * FrameHeight_cells; ++i) {
            if (DirtyCells[i] == 0) return false;
        }
        return true;
    }
};

TEST_F(TextDrawTest, FacesResolveToTheLiberationFonts) {
    // The goldens of the program tests were made with Debian's fonts-liberation2.
    EXPECT_EQ(std::string(ResolvedFontFamily("Arial")), "Liberation Sans");
    EXPECT_EQ(std::string(ResolvedFontFamily("Times New Roman")), "Liberation Serif");
    EXPECT_EQ(std::string(ResolvedFontFamily("Courier New")), "Liberation Mono");
}

TEST_F(TextDrawTest, DefaultsUseTheStockProportionalFontWithLineStep13) {
    DrawText(T("Hello"), Defaults(100, 200));
    EXPECT_NE(qGuiApp, nullptr);  // made on first use, without a window
    EXPECT_EQ(qGuiApp->platformName(), QStringLiteral("offscreen"));
    InkBox one = Ink();
    ASSERT_GT(one.pixels, 0);
    // The 13-pixel cell stands on y: rows y … y + 12.
    EXPECT_GE(one.bottom, 200);
    EXPECT_LE(one.top, 212);
    EXPECT_GE(one.left, 100);
    EXPECT_TRUE(AllDirty());

    // Two lines: the second is the first moved 13 rows down.
    std::memset(Backdrop, kBack, size_t(FrameWidth_pixels) * size_t(FrameHeight_pixels));
    DrawText(T("Hello\r\nHello"), Defaults(100, 200));
    InkBox first = Ink(200, 479), second = Ink(0, 199);
    EXPECT_EQ(first.pixels, one.pixels);
    EXPECT_EQ(second.pixels, one.pixels);
    EXPECT_EQ(second.top, one.top - 13);
    EXPECT_EQ(second.left, one.left);
}

TEST_F(TextDrawTest, StockFontsAndMadeFonts) {
    struct Case {
        const char* name;
        TextStyle style;
        int32_t cell_rows;  // the cell the ink stays in, standing on y
    } cases[] = {
        {"fixed", {10, 100, 0, -0.5, 1, false, false, false, false, false, true}, 10},
        {"bold", {10, 100, 0, -0.5, 1, true, false, false, false, false, false}, 16},
        {"bold fixed", {10, 100, 0, -0.5, 1, true, false, false, false, false, true}, 15},
        {"one cell high", {10, 100, 0, 1, 1, false, false, false, false, false, false}, 32},
        {"serif, two cells", {10, 100, 0, -2, 1, false, false, false, false, true, false}, 64},
        {"italic", {10, 100, 0, -0.5, 1, false, true, false, false, false, false}, 16},
    };
    for (const Case& c : cases) {
        std::memset(Backdrop, kBack, size_t(FrameWidth_pixels) * size_t(FrameHeight_pixels));
        DrawText(T("Wexel"), c.style);
        InkBox box = Ink();
        ASSERT_GT(box.pixels, 0) << c.name;
        EXPECT_GE(box.bottom, 100) << c.name;
        EXPECT_LT(box.top, 100 + c.cell_rows) << c.name;
    }
    // The width factor widens the characters; underline adds a row of ink.
    std::memset(Backdrop, kBack, size_t(FrameWidth_pixels) * size_t(FrameHeight_pixels));
    DrawText(T("Wexel"), {10, 100, 0, 1, 1, false, false, false, false, false, false});
    InkBox normal = Ink();
    std::memset(Backdrop, kBack, size_t(FrameWidth_pixels) * size_t(FrameHeight_pixels));
    DrawText(T("Wexel"), {10, 100, 0, 1, 2, false, false, false, false, false, false});
    InkBox wide = Ink();
    EXPECT_GT(wide.right - wide.left, (normal.right - normal.left) * 3 / 2);
    // A quarter turn: the line runs upward from its origin.
    std::memset(Backdrop, kBack, size_t(FrameWidth_pixels) * size_t(FrameHeight_pixels));
    DrawText(T("Wexel"), {300, 100, M_PI / 2, 1, 1, false, false, false, false, false, false});
    InkBox up = Ink();
    EXPECT_GT(up.top - up.bottom, up.right - up.left);
    EXPECT_GE(up.bottom, 99);
}

TEST_F(TextDrawTest, EachLineCoversWhatItsCellMeetsOfAnEarlierLine) {
    // A height under one pixel makes a font of the default size with a line step of 0: every
    // line is drawn at the same place, each on its own white cell.
    const TextStyle tiny = {40, 100, 0, 0.01, 1, false, false, false, false, false, false};
    auto render = [&](const char* text) {
        std::memset(Backdrop, kBack, size_t(FrameWidth_pixels) * size_t(FrameHeight_pixels));
        DrawText(T(text), tiny);
        return std::vector<uint8_t>(Backdrop, Backdrop + FrameWidth_pixels * FrameHeight_pixels);
    };
    std::vector<uint8_t> alone = render("WWWW");
    InkBox all = Ink();
    ASSERT_GT(all.pixels, 0);
    // Two spaces over it: their cell blanks the start of the line, the rest stays as it was.
    std::vector<uint8_t> covered = render("WWWW\r\n  ");
    InkBox rest = Ink();
    ASSERT_GT(rest.pixels, 0);
    EXPECT_GT(rest.left, all.left);
    EXPECT_LT(rest.pixels, all.pixels);
    for (int32_t y = 0; y < FrameHeight_pixels; ++y) {
        for (int32_t x = rest.left; x < FrameWidth_pixels; ++x) {
            int32_t at = x + y * FrameWidth_pixels;
            ASSERT_EQ(covered[at], alone[at]) << x << "," << y;
        }
    }
    // The same line twice shows what it shows once.
    EXPECT_EQ(render("WWWW\r\nWWWW"), alone);
}

TEST_F(TextDrawTest, EmptyTextAndFailedRenderingStillMarkButDrawNothing) {
    DrawText(Text(), Defaults(10, 10));
    EXPECT_EQ(Ink().pixels, 0);
    EXPECT_TRUE(AllDirty());

    SetTextRenderer(nullptr);
    std::memset(DirtyCells, 0, size_t(FrameWidth_cells) * size_t(FrameHeight_cells));
    DrawText(T("Hello"), Defaults(10, 10));
    EXPECT_EQ(Ink().pixels, 0);
    EXPECT_TRUE(AllDirty());

    static const TextRenderer kFailing = {"failing", [](const TextRenderJob& job) {
                                              std::memset(job.mask, 0, size_t(job.stride_bytes));
                                              return false;
                                          }};
    SetTextRenderer(&kFailing);
    DrawText(T("Hello"), Defaults(10, 10));
    EXPECT_EQ(Ink().pixels, 0);
}

TEST_F(TextDrawTest, ExtremeOperandsClipAndEnd) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {1e9, -1e9, nan, inf, -inf};
    for (double v : values) {
        for (int32_t which = 0; which < 5; ++which) {
            TextStyle style = Defaults(100, 100);
            style.serif = true;
            if (which == 0) style.x_pixels = std::isfinite(v) ? v : INT32_MIN;
            if (which == 1) style.y_pixels = std::isfinite(v) ? v : INT32_MIN;
            if (which == 2) style.height_cells = v;
            if (which == 3) style.width_factor = v;
            if (which == 4) style.angle_radians = v;
            DrawText(T("Wexel\r\nWexel"), style);
        }
    }
    // A huge font still draws its part inside the frame.
    std::memset(Backdrop, kBack, size_t(FrameWidth_pixels) * size_t(FrameHeight_pixels));
    DrawText(T("W"), {0, 0, 0, 1e9, 1, false, false, false, false, false, false});
    SUCCEED();
}

// The texts of the window comparison, drawn on a black backdrop; the FNV-1a hash of it.
uint64_t DrawSampleTexts() {
    std::memset(Backdrop, kBack, size_t(FrameWidth_pixels) * size_t(FrameHeight_pixels));
    CurrentColour = kInk;
    DrawText(Text::FromCString("Defaults\r\nline two"),
             {10, 300, 0, -0.5, 1, false, false, false, false, false, false});
    DrawText(Text::FromCString("Serif bold"),
             {10, 200, 0, 1.2, 1, true, false, false, false, true, false});
    DrawText(Text::FromCString("Turned italic"),
             {300, 100, 0.4, 0.7, 1.3, false, true, true, false, false, false});
    DrawText(Text::FromCString("Fixed"),
             {10, 50, 0, -0.5, 1, false, false, false, false, false, true});
    uint64_t h = 14695981039346656037ull;
    for (int64_t i = 0; i < int64_t(FrameWidth_pixels) * FrameHeight_pixels; ++i) {
        h = (h ^ Backdrop[i]) * 1099511628211ull;
    }
    return h;
}

// Run by the test below in a process of its own under Xvfb: the application object is the
// window's (made before any text, on the X11 platform), as in a run with a window.
TEST_F(TextDrawTest, WindowProcessChild) {
    if (std::getenv("WEXEL_TEXT_WINDOW_CHILD") == nullptr) GTEST_SKIP() << "run by the next test";
    static int argc = 1;
    static char arg0[] = "desktop_text_render_tests";
    static char* argv[] = {arg0, nullptr};
    QGuiApplication application(argc, argv);
    ASSERT_EQ(application.platformName(), QStringLiteral("xcb"));
    std::printf("TEXT-HASH %016llx\n", static_cast<unsigned long long>(DrawSampleTexts()));
    std::fflush(stdout);
}

TEST_F(TextDrawTest, TheSamePixelsWithAndWithoutAWindow) {
    if (std::getenv("WEXEL_TEXT_WINDOW_CHILD") != nullptr) GTEST_SKIP();
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    uint64_t offscreen = DrawSampleTexts();
    ASSERT_EQ(qGuiApp->platformName(), QStringLiteral("offscreen"));
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // An X server on a display of its own choosing: tests side by side never race for one.
    std::string command = std::string("env WEXEL_TEXT_WINDOW_CHILD=1 '") + WEXEL_SOURCE_DIR +
                          "/tests/with_xvfb.sh' env QT_QPA_PLATFORM=xcb '" + self +
                          "' --gtest_filter=TextDrawTest.WindowProcessChild 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    int status = pclose(pipe);
    ASSERT_EQ(status, 0) << output;
    char expected[64];
    std::snprintf(expected, sizeof expected, "TEXT-HASH %016llx",
                  static_cast<unsigned long long>(offscreen));
    EXPECT_NE(output.find(expected), std::string::npos) << output;
}

}  // namespace
