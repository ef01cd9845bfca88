// The drawing primitives on the real frame buffers. Where a primitive's rule is a loop over
// the whole shape, the test holds a literal transcription of that loop as its oracle (run
// only on shapes small enough for it) and compares the two pixel for pixel; extreme operands
// are checked by counting the pixels a primitive visits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/tables.h"
#include "graphics/draw.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/media/icon.h"
#include "graphics/media/map.h"
#include "graphics/media/picture.h"
#include "startup/base/memory.h"

namespace {

// Draws each shape into the global Backdrop and checks the pixels and dirty cells it leaves.
// UseFrame builds a main map, sizes the frame from it, fills the backdrop with kBack and resets
// pen and colour; a test then sets its own width or colour, draws, and reads the result back
// through Inked, Snapshot or DirtyCount. The Ref functions paint the same shape into a separate
// vector that Blank sizes from the current frame, so UseFrame has to come first. Line and outline
// references hold no pen dots; the tests add those with the real PenDot, whose shapes are checked
// on their own.
constexpr uint8_t kBack = kIndexBlack;
// Must differ from kBack, since Inked counts as drawn whatever pixel is not kBack. It must also
// differ from the wall index 5 of the flood fill maze.
constexpr uint8_t kInk = 80;

class DrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Run once for the whole suite; what changes from test to test (map, frame, dirty cells,
        // pen) is renewed by UseFrame instead.
        ASSERT_TRUE(CreateMemoryManager());
        BuildColourTables();
        CreateSharedValues();
    }
    void SetUp() override { UseFrame(20, 15); }

    // A main map of w x h cells, the frame set up for it, no cell dirty, the pen reset.
    void UseFrame(int32_t w, int32_t h) {
        // The first call appends the map; later calls replace entry 0, so the table does not grow
        // with the hundreds of frames the random tests set up.
        Map* map = NewMap(w, h, EmptyIcon);
        if (MapTable.length == 0) {
            MapTable.Append(map);
        } else {
            MapTable.Set(0, map);
        }
        // The table now holds the map, so the reference obtained from NewMap is given up here.
        Release(map);
        SetupFrame();
        // Cleared after SetupFrame, because the sizes used here are those of the new frame.
        // ClearDirty follows so that DirtyCount reports just what the test draws.
        std::memset(Backdrop, kBack, size_t(W()) * size_t(H()));
        ClearDirty();
        ResetPen();
        // Set after ResetPen so that the reset cannot override it. For the same reason a test that
        // wants another colour or width has to assign it after calling UseFrame.
        CurrentColour = kInk;
    }
    static int32_t W() { return FrameWidth_pixels; }
    static int32_t H() { return FrameHeight_pixels; }
    static void ClearDirty() {
        std::memset(DirtyCells, 0, size_t(FrameWidth_cells) * size_t(FrameHeight_cells));
    }
    // Pixels lie row by row, x first. There is no bounds check, so callers must pass a position
    // inside the frame.
    static uint8_t At(int32_t x, int32_t y) { return Backdrop[x + int64_t(y) * W()]; }
    static std::set<std::pair<int32_t, int32_t>> Inked() {
        std::set<std::pair<int32_t, int32_t>> s;
        for (int32_t y = 0; y < H(); ++y) {
            for (int32_t x = 0; x < W(); ++x) {
                if (At(x, y) != kBack) s.insert({x, y});
            }
        }
        return s;
    }
    static int32_t DirtyCount() {
        int32_t n = 0;
        for (int32_t i = 0; i < FrameWidth_cells * FrameHeight_cells; ++i) n += DirtyCells[i] != 0;
        return n;
    }
    static std::vector<uint8_t> Snapshot() {
        return std::vector<uint8_t>(Backdrop, Backdrop + int64_t(W()) * H());
    }
    // The first pixel where the backdrop differs from `expected`, for failure messages.
    static std::string FirstDifference(const std::vector<uint8_t>& expected) {
        // Turns the flat index back into a position: in a frame 640 wide, index 1285 is reported
        // as pixel 5, 2. Equal images give "none".
        for (int64_t i = 0; i < int64_t(expected.size()); ++i) {
            if (Backdrop[i] != expected[size_t(i)]) {
                return "pixel " + std::to_string(i % W()) + ", " + std::to_string(i / W()) + ": " +
                       std::to_string(Backdrop[i]) + " expected " +
                       std::to_string(expected[size_t(i)]);
            }
        }
        return "none";
    }
    // Copies as many bytes as the vector holds, so the vector must come from a frame of the
    // current size. Dirty cells are left as they were.
    static void Restore(const std::vector<uint8_t>& pixels) {
        std::memcpy(Backdrop, pixels.data(), pixels.size());
    }
};

// ---- literal transcriptions of the rules (the oracle) ----

void RefPlot(std::vector<uint8_t>& img, int64_t x, int64_t y) {
    // The oracles walk their shapes unclipped and rely on this test to drop what falls outside.
    // The coordinates are 64-bit so that positions far off the frame do not wrap back into it.
    if (x >= 0 && x < FrameWidth_pixels && y >= 0 && y < FrameHeight_pixels) {
        img[size_t(x + y * FrameWidth_pixels)] = kInk;
    }
}

// Paints the disc for widths from 10 up and leaves the image untouched below that.
void RefPenDot(std::vector<uint8_t>& img, int64_t x, int64_t y, int32_t w) {
    // Widths up to 9 are the same fixed shapes; compare those through PenDot itself.
    if (w > 20000) w = 20000;
    int64_t W = FrameWidth_pixels, H = FrameHeight_pixels;
    if (w < 10) return;
    // The box reaches (w - 1) / 2 pixels before the centre and w / 2 after it, cut to the frame.
    // Width 10 at x = 50 spans columns 46 to 55, one more on the far side because the width is
    // even.
    for (int64_t py = std::max<int64_t>(0, y - (w - 1) / 2);
         py <= std::min<int64_t>(H, y + w / 2 + 1) - 1; ++py) {
        for (int64_t px = std::max<int64_t>(0, x - (w - 1) / 2);
             px <= std::min<int64_t>(W, x + w / 2 + 1) - 1; ++px) {
            // Distances are doubled so that the radius w / 2 needs no halving: at width 10, a
            // pixel 5 columns from the centre gives 100 <= 100 and belongs to the disc.
            int64_t a = 2 * py - 2 * y, b = 2 * px - 2 * x;
            if (a * a + b * b <= int64_t(w) * w) RefPlot(img, px, py);
        }
    }
}

// The strokes of a line (no end dots).
void RefLineStrokes(std::vector<uint8_t>& img, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                    int32_t w) {
    // After the swap x never decreases along the line, so only the direction of y and the
    // steepness are left to tell apart, which gives the four branches below.
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    int64_t dx = x2 - x1, dy = std::llabs(y2 - y1);
    if (dx == 0 && dy == 0) return;
    double k;
    bool steep = dx <= dy;
    // The slope is the short side over the long one, so it lies between 0 and 1. The return above
    // for equal ends keeps the divisor from being zero.
    k = steep ? double(dx) / double(dy) : double(dy) / double(dx);
    // The strokes are set side by side along an axis, not across the line, so a slanted line needs
    // more of them: width 10 takes 10 strokes when level, but trunc(14.14 + 0.4) = 14 at 45
    // degrees.
    int64_t count = int64_t(std::trunc(std::sqrt(k * k + 1) * w + 0.4));
    int64_t a = (count - 1) / 2;
    for (int64_t i = 0; i < count; ++i) {
        if (y1 <= y2 && steep) {
            // Each stroke's start is shifted along the line so that the end is cut roughly square
            // to it. With 4 strokes, k = 1 and y1 = 100, the first starts in row 101 and the last
            // in row 99. Here (count + 1) / 2 is an integer division.
            int64_t r = int64_t(std::trunc(y1 + 0.7 * k * double((count + 1) / 2 - i) + 0.5));
            double x = double(x1) + double(i - a) + double(r - y1) * k;
            // There are dy steps, so an unshifted stroke stops one row short of y2; the pen dot
            // covers the end. The rounding cuts towards zero, so x = -1.2 lands in column 0, which
            // a floor would not do.
            for (int64_t n = 0; n < dy; ++n, ++r, x += k)
                RefPlot(img, int64_t(std::trunc(x + 0.5)), r);
        } else if (y1 <= y2) {
            int64_t c = int64_t(std::trunc(x1 + 0.7 * k * double((count + 1) / 2 - i) + 0.5));
            double y = double(y1) + double(i - a) + double(c - x1) * k;
            for (int64_t n = 0; n < dx; ++n, ++c, y += k)
                RefPlot(img, c, int64_t(std::trunc(y + 0.5)));
        } else if (steep) {
            // Falling lines have their own start rule: (count - 2) / 2 is a real division and no
            // 0.5 is added. With 4 strokes, k = 1 and y1 = 100, the first starts at 99.3, that is
            // row 99, and the rows then count downwards.
            int64_t r = int64_t(std::trunc(y1 - (double(count - 2) / 2 - double(i)) * k * 0.7));
            double x = double(x1) + double(i - a) + double(y1 - r) * k;
            for (int64_t n = 0; n < dy; ++n, --r, x += k)
                RefPlot(img, int64_t(std::trunc(x + 0.5)), r);
        } else {
            int64_t c = int64_t(std::trunc(x1 - (double(count - 2) / 2 - double(i)) * k * 0.7));
            double y = double(y1) + double(i - a) + double(x1 - c) * k;
            for (int64_t n = 0; n < dx; ++n, ++c, y -= k)
                RefPlot(img, c, int64_t(std::trunc(y + 0.5)));
        }
    }
}

// Builds the ring from thin circles 0.7 apart, going outwards from the inner edge. The radius is
// in cells of 32 pixels, the width in pixels.
void RefCircle(std::vector<uint8_t>& img, double wr, int64_t x, int64_t y, double r_cells) {
    // The diameter is cut to a whole number of pixels: radius 1 gives trunc(64.4) = 64. With width
    // 2, u is 1.6 and the circles have radii 31.2, 31.9 and 32.6.
    int64_t d = int64_t(std::trunc((r_cells * 32 + 0.2) * 2));
    double u = wr - 0.4;
    double r = double(d) / 2 - u / 2;
    // When the band would reach past the centre, the part inside 0.5 is taken off the width, so
    // the outer edge r + u stays where it was. The width must be adjusted first, as it uses the
    // old r.
    if (r < 0.5) u = u + (r - 0.5), r = 0.5;
    while (u > 0) {
        // Walks a little more than one eighth of the circle (0.72 is just above the 0.707 of 45
        // degrees), and the eight mirrored plots complete it. Steps beyond r are skipped, since
        // the square root would be of a negative number.
        int64_t n = int64_t(std::trunc(0.72 * r + 0.8));
        for (int64_t j = n; j >= 0; --j) {
            if (double(j) > r) continue;
            int64_t m = int64_t(std::trunc(std::sqrt(r * r - double(j) * double(j)) + 0.5));
            RefPlot(img, x + j, y + m), RefPlot(img, x - j, y + m);
            RefPlot(img, x + j, y - m), RefPlot(img, x - j, y - m);
            RefPlot(img, x + m, y + j), RefPlot(img, x - m, y + j);
            RefPlot(img, x + m, y - j), RefPlot(img, x - m, y - j);
        }
        r += 0.7;
        u -= 0.7;
    }
}

void RefTriangle(std::vector<uint8_t>& img, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                 int64_t x3, int64_t y3) {
    // Sorts the corners by row with strict comparisons, so corners on equal rows are not
    // exchanged. The flat triangle below depends on that order.
    if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
    if (y3 < y1) std::swap(x1, x3), std::swap(y1, y3);
    if (y3 < y2) std::swap(x2, x3), std::swap(y2, y3);
    for (int64_t y = y1; y <= y3; ++y) {
        if (y < 0 || y >= FrameHeight_pixels) continue;
        int64_t a, b;
        // The branches keep the divisors from being zero: y < y2 means that both y2 and y3 lie
        // above y1, and the last branch is reached only with y3 > y2. The quotient is cut towards
        // zero before the corner's x is added.
        if (y < y2) {
            a = x1 + (x3 - x1) * (y - y1) / (y3 - y1);
            b = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
        } else if (y2 == y3) {
            a = x2, b = x3;
        } else {
            a = x1 + (x3 - x1) * (y - y1) / (y3 - y1);
            b = x2 + (x3 - x2) * (y - y2) / (y3 - y2);
        }
        if (a > b) std::swap(a, b);
        if (b < 0 || a >= FrameWidth_pixels) continue;
        for (int64_t x = std::max<int64_t>(a, 0); x <= std::min<int64_t>(b, FrameWidth_pixels - 1);
             ++x) {
            RefPlot(img, x, y);
        }
    }
}

// The shaded ball: the shade list, the light point, the box and the dither of the four
// quarter steps, as the rule states them.
void RefSphere(std::vector<uint8_t>& img, int64_t x, int64_t y, int64_t d, uint8_t c) {
    int64_t W = FrameWidth_pixels, H = FrameHeight_pixels;
    if (d < 1) return;
    if (d > 20000) d = 20000;
    // Counts the shades from c to the end of its block of six, plus black; greys run on to 223.
    // Colour 9 gives 7 - 13 % 6 = 6: the indices 9 to 13, then 223. Colour 212 gives 12 and 223
    // gives 1.
    int64_t s = c < 212 ? 7 - (c + 4) % 6 : 224 - c;
    std::vector<uint8_t> shade;
    for (int64_t k = 0; k < s - 1; ++k) shade.push_back(uint8_t(c + k));
    shade.push_back(223);
    // The brightest point lies a quarter of the diameter from the centre along both axes, towards
    // smaller x and larger y.
    int64_t lx = x - d / 4, ly = y + d / 4;
    for (int64_t py = std::max<int64_t>(0, y - (d - 1) / 2);
         py <= std::min<int64_t>(H, y + d / 2 + 1) - 1; ++py) {
        for (int64_t px = std::max<int64_t>(0, x - (d - 1) / 2);
             px <= std::min<int64_t>(W, x + d / 2 + 1) - 1; ++px) {
            int64_t a = 2 * px - 2 * x, b = 2 * py - 2 * y;
            if (a * a + b * b > d * d) continue;
            double ex = double(2 * px - 2 * lx), ey = double(2 * py - 2 * ly);
            // The distance from the light point, in quarters of a shade. With d = 200 and 7
            // shades, the centre is about 70.7 away and v = trunc(10.89) = 10: shade 2 and two
            // quarters, so half the pixels there take shade 3.
            int64_t v =
                int64_t(std::trunc(std::sqrt(ex * ex + ey * ey) * double(s) * 2.2 / double(d)));
            int64_t t = v / 4;
            // The quarters become a pattern on pixel parity: one pixel in four takes the next
            // shade, then two, then three. It uses frame coordinates, so it does not move with the
            // ball.
            if (v % 4 == 1) t += px & py & 1;
            if (v % 4 == 2) t += (px + py) & 1;
            if (v % 4 == 3) t += (px | py) & 1;
            // The cap is needed at the far rim: with 7 shades v can reach 26, and the dither then
            // raises t from 6 to 7, one past the end of the list.
            img[size_t(px + py * W)] = shade[size_t(std::min(t, s - 1))];
        }
    }
}

// The outline's edges (no corner dots): w rows about each horizontal edge, w columns about
// each vertical one, within the frame.
void RefRectEdges(std::vector<uint8_t>& img, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                  int64_t w) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    int64_t W = FrameWidth_pixels, H = FrameHeight_pixels;
    for (int64_t e : {y1, y2}) {
        // An even width has its extra row on the larger side: width 3 covers e - 1 to e + 1, width
        // 4 covers e - 1 to e + 2. The edge runs from corner to corner inclusive; what sticks out
        // beyond the corners is the pen's.
        for (int64_t r = e - (w - 1) / 2; r <= e - (w - 1) / 2 + w - 1; ++r) {
            if (r < 0 || r >= H || x2 < 0 || x1 >= W) continue;
            for (int64_t c = std::max<int64_t>(x1, 0); c <= std::min(x2, W - 1); ++c) {
                img[size_t(c + r * W)] = kInk;
            }
        }
    }
    for (int64_t e : {x1, x2}) {
        for (int64_t c = e - (w - 1) / 2; c <= e - (w - 1) / 2 + w - 1; ++c) {
            if (c < 0 || c >= W || y2 < 0 || y1 >= H) continue;
            for (int64_t r = std::max<int64_t>(y1, 0); r <= std::min(y2, H - 1); ++r) {
                img[size_t(c + r * W)] = kInk;
            }
        }
    }
}

std::vector<uint8_t> Blank() {
    return std::vector<uint8_t>(size_t(FrameWidth_pixels) * size_t(FrameHeight_pixels), kBack);
}

// The pixel cell (x, y) lies in, or whether it is dirty.
bool CellDirty(int32_t x, int32_t y) {
    // Cells are 32 pixels square: in a frame 20 cells wide, pixel (119, 119) is entry 3 + 3 * 20 =
    // 63. Negative positions are not valid here.
    return DirtyCells[x / 32 + (y / 32) * FrameWidth_cells] != 0;
}

// ---- the pen ----

TEST_F(DrawTest, PenShapesOfWidthsOneToNine) {
    // Pixel counts of the fixed shapes, and width 4 exactly as listed.
    const int32_t counts[10] = {0, 1, 4, 9, 12, 21, 32, 37, 52, 69};
    for (int32_t w = 0; w <= 9; ++w) {
        UseFrame(4, 4);
        CurrentPenWidth = w;
        PenDot(50, 50);
        EXPECT_EQ(int32_t(Inked().size()), counts[w]) << "width " << w;
    }
    UseFrame(4, 4);
    CurrentPenWidth = 4;
    PenDot(10, 10);
    // The even width reaches one pixel before the centre and two after it: a 4 x 4 box from 9 to
    // 12 without its four corners, hence 12 pixels.
    std::set<std::pair<int32_t, int32_t>> expected = {{10, 9},  {11, 9},  {9, 10},  {10, 10},
                                                      {11, 10}, {12, 10}, {9, 11},  {10, 11},
                                                      {11, 11}, {12, 11}, {10, 12}, {11, 12}};
    EXPECT_EQ(Inked(), expected);
    EXPECT_TRUE(CellDirty(10, 10));
    EXPECT_EQ(DirtyCount(), 1);
}

TEST_F(DrawTest, WidePenIsTheDiscInsideItsBoxAndMarksTheBoxOnce) {
    // The widths lie on both sides of the limit of 20000, where the disc covers the whole frame.
    // The positions add cut discs: centred at x = -20, width 64 still reaches column 12, while
    // width 25 stays outside.
    for (int32_t w : {10, 11, 25, 64, 20000, 1000000}) {
        for (auto [x, y] : {std::pair{100, 90}, {3, 4}, {639, 0}, {-20, 200}}) {
            UseFrame(20, 15);
            CurrentPenWidth = w;
            PenDot(x, y);
            std::vector<uint8_t> ref = Blank();
            RefPenDot(ref, x, y, w);
            ASSERT_EQ(Snapshot(), ref) << FirstDifference(ref) << " "
                                       << "width " << w << " at " << x << ", " << y;
        }
    }
    UseFrame(20, 15);
    CurrentPenWidth = 40;  // box 80 … 119 x 80 … 119: cells 2 … 3 each way
    PenDot(100, 100);
    EXPECT_EQ(DirtyCount(), 4);
    EXPECT_TRUE(CellDirty(119, 119));
}

// ---- lines ----

TEST_F(DrawTest, LineEdgeCases) {
    CurrentPenWidth = 1;
    DrawLine(0, 0, 10, 0);
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t x = 0; x <= 10; ++x) expected.insert({x, 0});
    // Eleven pixels, because both ends belong to a line: the stroke paints columns 0 to 9 and the
    // second pen dot adds column 10.
    EXPECT_EQ(Inked(), expected);

    // Both ends equal: only the two pen dots.
    UseFrame(20, 15);
    CurrentPenWidth = 3;
    DrawLine(50, 50, 50, 50);
    EXPECT_EQ(Inked().size(), 9u);
    EXPECT_EQ(At(49, 49), kInk);
    EXPECT_EQ(At(51, 51), kInk);
}

TEST_F(DrawTest, LinesMatchTheRuleInsideTheFrame) {
    // The seed is fixed, so a failing line comes up again on the next run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coord(-200, 840);
    std::uniform_int_distribution<int32_t> width(1, 40);
    for (int32_t n = 0; n < 400; ++n) {
        int32_t x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        int32_t w = n % 4 == 0 ? 1 : width(rng);
        UseFrame(20, 15);
        CurrentPenWidth = w;
        DrawLine(x1, y1, x2, y2);
        std::vector<uint8_t> ref = Blank();
        RefLineStrokes(ref, x1, y1, x2, y2, w);
        // The end dots are the pen's (checked on their own above).
        Restore(ref);
        // The real pen is drawn over the reference strokes, still with width w, to complete the
        // expected image. The frame is then renewed before the line under test is drawn.
        PenDot(x1, y1);
        PenDot(x2, y2);
        std::vector<uint8_t> expected = Snapshot();
        UseFrame(20, 15);
        CurrentPenWidth = w;
        DrawLine(x1, y1, x2, y2);
        ASSERT_EQ(Snapshot(), expected)
            << x1 << "," << y1 << " - " << x2 << "," << y2 << " w " << w;
    }
}

TEST_F(DrawTest, FarLinesMatchTheRuleInsideTheFrame) {
    // Long enough to leave the frame far behind, short enough for the literal rule.
    struct Case {
        int32_t x1, y1, x2, y2, w;
    } cases[] = {
        {-300000, 100, 300000, 200, 1},        {-300000, -50000, 400000, 60000, 3},
        {100, -400000, 300, 400000, 2},        {-200000, 300000, 200000, -200000, 5},
        {-50000, 240, 50000, 240, 30},         {320, -90000, 321, 90000, 17},
        {-100000, -100000, 100000, 100000, 1},
    };
    for (const Case& c : cases) {
        UseFrame(20, 15);
        std::vector<uint8_t> ref = Blank();
        // Strokes alone are enough here: the ends lie so far outside the frame that their pen dots
        // cannot touch it.
        RefLineStrokes(ref, c.x1, c.y1, c.x2, c.y2, c.w);
        CurrentPenWidth = c.w;
        DrawPixelVisits = 0;
        DrawLine(c.x1, c.y1, c.x2, c.y2);
        // Shows that the part outside the frame is not walked: the second case, 3 strokes of
        // 700000 steps, would take 2.1 million visits against a limit of about 1.64 million.
        EXPECT_LT(DrawPixelVisits, 4u * 640u * 640u);
        ASSERT_EQ(Snapshot(), ref)
            << FirstDifference(ref) << " " << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

// ---- rectangles ----

TEST_F(DrawTest, FilledRectangleInBothCornerOrdersHasExclusiveFarEdges) {
    for (auto [a, b] : {std::pair{0, 32}, {32, 0}}) {
        UseFrame(20, 15);
        FillRect(a, a, b, b);
        auto inked = Inked();
        EXPECT_EQ(inked.size(), 32u * 32u);
        EXPECT_TRUE(inked.count({31, 31}));
        EXPECT_FALSE(inked.count({32, 0}));
    }
    UseFrame(20, 15);
    FillRect(5, 5, 5, 100);  // zero width: nothing, nothing marked
    EXPECT_TRUE(Inked().empty());
    EXPECT_EQ(DirtyCount(), 0);
}

TEST_F(DrawTest, RectangleOutlineEdgesAndCorners) {
    CurrentPenWidth = 1;
    DrawRectOutline(10, 10, 20, 15);
    // Unlike a filled rectangle, the outline includes both far edges: two rows of 11 pixels and,
    // between them, two columns of 4, which makes 30.
    EXPECT_EQ(Inked().size(), 2u * 11u + 2u * 4u);
    UseFrame(20, 15);
    CurrentPenWidth = 3;  // edges one pixel either side of the lines, corners by the pen
    DrawRectOutline(20, 15, 10, 10);
    // At width 3 the lower edge covers rows 9 to 11, so (15, 11) is inked and (15, 12) is already
    // inside. The point (9, 9) lies beyond the edges' ends and comes from the corner's pen dot.
    EXPECT_EQ(At(9, 9), kInk);
    EXPECT_EQ(At(21, 16), kInk);
    EXPECT_EQ(At(15, 12), kBack);
    EXPECT_EQ(At(15, 11), kInk);
}

// ---- flood fill ----

TEST_F(DrawTest, FillOfTheSameColourChangesAndMarksNothing) {
    CurrentColour = kBack;
    FloodFill(10, 10);
    EXPECT_EQ(DirtyCount(), 0);
    FloodFill(-1, 0);
    FloodFill(0, H());
    EXPECT_EQ(DirtyCount(), 0);
}

TEST_F(DrawTest, FillCoversTheFourConnectedRegionOnly) {
    UseFrame(40, 30);  // 1280 x 960: a whole-frame fill would overflow a recursive one
    std::mt19937 rng(3);
    // A random maze of walls; the oracle is a breadth-first search.
    for (int32_t i = 0; i < W() * H(); ++i) Backdrop[i] = rng() % 100 < 40 ? 5 : kBack;
    std::vector<uint8_t> expected = Snapshot();
    std::vector<int32_t> queue = {0};
    expected[0] = kInk;
    // The random maze may have put a wall on the start pixel, so it is opened in the backdrop as
    // well as in the oracle.
    Backdrop[0] = kBack;
    expected[0] = kInk;
    for (size_t q = 0; q < queue.size(); ++q) {
        int32_t p = queue[q], x = p % W(), y = p / W();
        const int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int32_t k = 0; k < 4; ++k) {
            // Has to come before the index is formed: in column 0, x - 1 would otherwise name the
            // last pixel of the row before.
            if (nx[k] < 0 || nx[k] >= W() || ny[k] < 0 || ny[k] >= H()) continue;
            int32_t np = nx[k] + ny[k] * W();
            if (expected[size_t(np)] != kBack) continue;
            // Marked when queued, not when taken out, so that no pixel enters the queue twice.
            expected[size_t(np)] = kInk;
            queue.push_back(np);
        }
    }
    FloodFill(0, 0);
    EXPECT_EQ(Snapshot(), expected);

    // The whole frame in one region.
    std::memset(Backdrop, kBack, size_t(W()) * H());
    ClearDirty();
    FloodFill(W() / 2, H() / 2);
    EXPECT_EQ(Inked().size(), size_t(W()) * H());
    EXPECT_EQ(DirtyCount(), FrameWidth_cells * FrameHeight_cells);
}

// ---- circles ----

TEST_F(DrawTest, CircleOfRadiusZero) {
    // Width 1 leaves u = 0.6 and r = -0.3; moving r up to 0.5 makes u = -0.2, so there is no ring.
    // Width 2 ends with u = 0.3, enough for one.
    DrawCircle(1, 100, 100, 0);
    EXPECT_TRUE(Inked().empty());
    DrawCircle(2, 100, 100, 0);  // one ring of radius 0.5: the four neighbours
    std::set<std::pair<int32_t, int32_t>> expected = {{99, 100}, {101, 100}, {100, 99}, {100, 101}};
    EXPECT_EQ(Inked(), expected);
}

TEST_F(DrawTest, CirclesMatchTheRuleInsideTheFrame) {
    // Several centres lie off the frame with a rim that crosses it: radius 620 cells is 19840
    // pixels, so the circle around x = 20000 reaches in to column 160. Width 1000 at radius 0
    // tests the shift of the inner edge, and width 0.3 draws nothing, as u is negative.
    struct Case {
        double width;
        int32_t x, y;
        double radius;
    } cases[] = {
        {1, 320, 240, 1},   {2, 320, 240, 1},  {5.5, 100, 100, 2.3}, {1, -100, 50, 10},
        {3, 700, 500, 8},   {40, 320, 240, 3}, {1000, 320, 240, 0},  {2, 20000, 240, 620},
        {0.3, 320, 240, 1}, {1.4, 0, 0, 0.05}, {7, 330, -1000, 40},
    };
    for (const Case& c : cases) {
        UseFrame(20, 15);
        std::vector<uint8_t> ref = Blank();
        RefCircle(ref, c.width, c.x, c.y, c.radius);
        DrawCircle(c.width, c.x, c.y, c.radius);
        ASSERT_EQ(Snapshot(), ref) << FirstDifference(ref) << " " << c.width << " " << c.x << ","
                                   << c.y << " r " << c.radius;
    }
}

// ---- spheres and triangles ----

TEST_F(DrawTest, SphereOfAGreyRunsFromThatGreyToBlack) {
    CurrentColour = 214;
    DrawSphere(320, 240, 200);
    std::set<uint8_t> seen;
    for (int32_t i = 0; i < W() * H(); ++i) seen.insert(Backdrop[i]);
    EXPECT_TRUE(seen.count(214));
    // The backdrop around the ball is black as well, which is why the range can be checked over
    // the whole frame.
    for (uint8_t v : seen) EXPECT_TRUE(v >= 214 && v <= 223) << int(v);
    EXPECT_GT(seen.size(), 6u);
    // A colour: its darker shades, then black.
    UseFrame(20, 15);
    CurrentColour = 9;  // the second shade of its block of six (8 … 13)
    DrawSphere(320, 240, 200);
    seen.clear();
    for (int32_t i = 0; i < W() * H(); ++i) seen.insert(Backdrop[i]);
    EXPECT_EQ(seen, (std::set<uint8_t>{9, 10, 11, 12, 13, kIndexBlack}));
}

TEST_F(DrawTest, SpheresMatchTheRuleInsideTheFrame) {
    struct Case {
        uint8_t colour;
        int32_t x, y, d;
    } cases[] = {
        {2, 320, 240, 64},      // the brightest shade of a block: seven shades
        {7, 100, 100, 40},      // the darkest: itself and black
        {45, 300, 200, 201},    // an odd diameter
        {212, 320, 240, 300},   // white: the whole grey ramp
        {222, 50, 50, 30},      // the last grey before black
        {223, 50, 50, 30},      // black: one shade
        {80, -20, 470, 90},     // cut by the frame's left and top edges
        {134, 630, 10, 1},      // one pixel
        {56, 320, 240, 50000},  // limited to 20000: the frame inside the ball
    };
    for (const Case& c : cases) {
        UseFrame(20, 15);
        std::vector<uint8_t> ref = Blank();
        RefSphere(ref, c.x, c.y, c.d, c.colour);
        CurrentColour = c.colour;
        DrawSphere(c.x, c.y, c.d);
        ASSERT_EQ(Snapshot(), ref) << FirstDifference(ref) << " colour " << int(c.colour) << " at "
                                   << c.x << "," << c.y << " d " << c.d;
    }
}

TEST_F(DrawTest, RectangleOutlinesMatchTheRuleInsideTheFrame) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> coord(-100, 740);
    std::uniform_int_distribution<int32_t> width(1, 30);
    for (int32_t n = 0; n < 200; ++n) {
        int32_t x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        int32_t w = n % 5 == 0 ? 1 : width(rng);
        UseFrame(20, 15);
        std::vector<uint8_t> ref = Blank();
        RefRectEdges(ref, x1, y1, x2, y2, w);
        Restore(ref);
        CurrentPenWidth = w;
        // The reference takes the corners in sorted order, while the outline gets them as drawn,
        // so all four corner orders are exercised. The dots share the edges' colour, so their
        // order does not matter.
        for (int32_t px : {std::min(x1, x2), std::max(x1, x2)}) {
            for (int32_t py : {std::min(y1, y2), std::max(y1, y2)}) PenDot(px, py);
        }
        std::vector<uint8_t> expected = Snapshot();
        UseFrame(20, 15);
        CurrentPenWidth = w;
        DrawRectOutline(x1, y1, x2, y2);
        ASSERT_EQ(Snapshot(), expected) << FirstDifference(expected) << " " << x1 << "," << y1
                                        << " - " << x2 << "," << y2 << " w " << w;
    }
}

TEST_F(DrawTest, TrianglesMatchTheRule) {
    struct Case {
        int32_t x1, y1, x2, y2, x3, y3;
    } cases[] = {
        {0, 0, 32, 0, 0, 32},
        {10, 10, 200, 40, 90, 300},
        {50, 60, 10, 60, 30, 60},
        {-100, -50, 900, 100, 200, 700},
        {5, 5, 5, 5, 5, 5},
        {300, 10, 100, 10, 200, 90},
        {100, 300, 400, 300, 250, 10},
    };
    for (const Case& c : cases) {
        UseFrame(20, 15);
        std::vector<uint8_t> ref = Blank();
        RefTriangle(ref, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
        FillTriangle(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
        ASSERT_EQ(Snapshot(), ref) << FirstDifference(ref) << " " << c.x1 << "," << c.y1;
    }
    // Three corners on one row: only the span between the second and the third corner.
    UseFrame(20, 15);
    // Equal rows keep the order given, so the span runs from the second corner at 50 to the third
    // at 30: 21 pixels with both ends, and the first corner at 10 stays out.
    FillTriangle(10, 60, 50, 60, 30, 60);
    EXPECT_EQ(Inked().size(), 21u);
    EXPECT_EQ(At(10, 60), kBack);
}

// ---- pictures and grabs ----

TEST_F(DrawTest, PictureDrawingKeepsTransparencyAndShadow) {
    Picture* clear = NewPicture(40, 40);
    std::memset(clear->pixels, kIndexTransparent, 1600);
    // The size asked for is far larger than the picture and is cut to it. The box from 10 to 49 is
    // marked dirty although no pixel changes; pixel 64 is in the next cell and stays unmarked.
    DrawPicture(clear, 10, 10, 0, 0, 2000000, 2000000);
    EXPECT_TRUE(Inked().empty());
    EXPECT_TRUE(CellDirty(49, 49));
    EXPECT_FALSE(CellDirty(64, 64));
    Release(clear);

    UseFrame(20, 15);
    Picture* mixed = NewPicture(3, 2);
    const uint8_t px[6] = {kIndexTransparent, kIndexShadow, 7, 8, 9, 10};
    std::memcpy(mixed->pixels, px, 6);
    Backdrop[0] = 212;
    Backdrop[1] = 212;
    DrawPicture(mixed, -1, 0, 0, 0, 2000000, 2000000);  // the first column is skipped
    // A shadow pixel darkens what is already there instead of replacing it, so the 212 set above
    // becomes its entry in ShadeTable. The 212 beside it is overwritten by the plain colour 7.
    EXPECT_EQ(At(0, 0), ShadeTable[212]);
    EXPECT_EQ(At(1, 0), 7);
    EXPECT_EQ(At(0, 1), 9);
    EXPECT_EQ(At(1, 1), 10);
    EXPECT_EQ(At(2, 0), kBack);
    Release(mixed);
}

TEST_F(DrawTest, IconGrabAtTheLeftEdgeIsCentred) {
    FillRect(0, 0, 64, 64);
    Icon* icon = GrabBackdropIcon(-10, 0);
    ASSERT_NE(icon, EmptyIcon);
    for (int32_t x = 0; x < 32; ++x) {
        // The grab covers columns -10 to 21, of which 22 lie in the frame. Centred in 32 they
        // leave (32 - 22) / 2 = 5 free on either side and fill columns 5 to 26.
        uint8_t expected = x >= 5 && x < 27 ? kInk : kIndexTransparent;
        EXPECT_EQ(icon->pixels[x], expected) << x;
        EXPECT_EQ(icon->pixels[31 * 32 + x], expected) << x;
    }
    Release(icon);
    // Columns -32 to -1 miss the frame entirely, so the shared empty icon comes back. It is
    // released like a newly made one.
    Icon* none = GrabBackdropIcon(-32, 0);
    EXPECT_EQ(none, EmptyIcon);
    Release(none);

    Picture* whole = GrabBackdropPicture(-5, -5, 2000000, 2000000);
    EXPECT_EQ(whole->width, W());
    EXPECT_EQ(whole->height, H());
    Release(whole);
    Picture* empty = GrabBackdropPicture(W(), 0, 10, 10);
    EXPECT_EQ(empty, EmptyPicture);
    Release(empty);
    EXPECT_EQ(BackdropColourAt(3, 3), IndexToRgb(kInk));
    EXPECT_EQ(BackdropColourAt(-1, 3), 0u);
}

// ---- extreme operands ----

TEST_F(DrawTest, ExtremeOperandsStayInTheFrameAndCostNoMoreThanIt) {
    constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    // Static so that the lambdas below can use them without a capture; a lambda with captures
    // would not convert to the plain function pointer in Case.
    static const double nan = std::numeric_limits<double>::quiet_NaN();
    static const double inf = std::numeric_limits<double>::infinity();
    const uint64_t frame_pixels = uint64_t(W()) * uint64_t(H());
    struct Case {
        const char* name;
        void (*draw)();
    } cases[] = {
        {"line across", [] { CurrentPenWidth = 1, DrawLine(kMin, kMin, kMax, kMax); }},
        {"wide line", [] { CurrentPenWidth = kMax, DrawLine(kMin, 7, kMax, -9); }},
        {"steep wide line", [] { CurrentPenWidth = 1 << 30, DrawLine(3, kMin, -5, kMax); }},
        {"far line", [] { CurrentPenWidth = 9, DrawLine(kMin, kMax, kMin + 5, kMin); }},
        {"rect", [] { CurrentPenWidth = kMax, DrawRectOutline(kMin, kMin, kMax, kMax); }},
        {"fill rect", [] { FillRect(kMin, kMax, kMax, kMin); }},
        {"triangle", [] { FillTriangle(kMin, kMin, kMax, 0, 0, kMax); }},
        {"flat triangle", [] { FillTriangle(kMin, 5, kMax, 5, 0, 5); }},
        {"circle wide", [] { DrawCircle(1e9, 320, 240, 1); }},
        {"circle huge", [] { DrawCircle(3, 320, 240, 1e9); }},
        {"circle far", [] { DrawCircle(1e9, kMin, kMax, 1e300); }},
        {"circle nan", [] { DrawCircle(nan, 320, 240, nan); }},
        {"circle inf", [] { DrawCircle(inf, 320, 240, inf); }},
        {"circle -inf", [] { DrawCircle(-inf, kMin, 0, -inf); }},
        {"pen", [] { CurrentPenWidth = kMax, PenDot(kMin, kMax); }},
        {"pen near", [] { CurrentPenWidth = kMax, PenDot(320, 240); }},
        {"sphere", [] { DrawSphere(kMin, kMax, kMax); }},
        {"sphere near", [] { DrawSphere(0, 0, kMax); }},
        {"fill far", [] { FloodFill(kMin, kMax); }},
    };
    for (const Case& c : cases) {
        UseFrame(20, 15);
        // The counter adds up across calls, so it is cleared for each case. The limit of eight
        // frames is about 2.5 million visits, far below the billions of steps these operands span.
        DrawPixelVisits = 0;
        c.draw();
        EXPECT_LE(DrawPixelVisits, 8 * frame_pixels) << c.name;
    }
    Picture* picture = NewPicture(100, 100);
    std::memset(picture->pixels, 9, 10000);
    DrawPicture(picture, kMin, kMax, kMin, kMax, kMax, kMax);
    DrawPicture(picture, -50, -50, kMin, kMin, kMax, kMax);
    // A picture 100 pixels wide placed at -50 ends at pixel 49, so this is its last visible
    // corner. The huge negative source offsets must not shift it.
    EXPECT_EQ(At(49, 49), 9);
    Release(picture);
    // No result is compared for these grabs; the test is that such ranges can be cut to the frame
    // at all and that whatever comes back can be released.
    Release(GrabBackdropPicture(kMin, kMin, kMax, kMax));
    Release(GrabBackdropPicture(kMax, kMax, kMin, kMin));
    Release(GrabBackdropIcon(kMin, kMax));
}

}  // namespace
