#include "graphics/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/media/icon.h"
#include "graphics/media/picture.h"
#include "startup/base/memory.h"

uint8_t CurrentColour = kInitialDrawColour;
int32_t CurrentPenWidth = 1;
uint64_t DrawPixelVisits = 0;

namespace {

__extension__ typedef __int128 Int128;

// Coordinates farther than this outside the frame mark and clip exactly as any other
// coordinate outside it; clamping to it keeps every product of two coordinates in 64 bits.
constexpr int64_t kFarPixels = int64_t(1) << 36;

int64_t ClampFar(int64_t v) {
    return std::clamp<int64_t>(v, -kFarPixels, kFarPixels);
}

// Truncation toward zero of a finite double that may lie outside 64 bits: clamped far
// outside the frame. NaN gives `nan_value`.
int64_t TruncClamped(double v, int64_t nan_value) {
    if (std::isnan(v)) return nan_value;
    if (v <= double(-kFarPixels)) return -kFarPixels;
    if (v >= double(kFarPixels)) return kFarPixels;
    return int64_t(v);
}

// Nearest integer, halves to even, clamped as above; NaN gives the fetch conversions'
// out-of-range value.
int64_t RoundClamped(double v) {
    if (std::isnan(v)) return INT32_MIN;
    return TruncClamped(std::nearbyint(v), INT32_MIN);
}

inline bool InFrame(int64_t x, int64_t y) {
    return uint64_t(x) < uint64_t(FrameWidth_pixels) && uint64_t(y) < uint64_t(FrameHeight_pixels);
}

inline uint8_t* BackdropAt(int64_t x, int64_t y) {
    return Backdrop + x + y * int64_t(FrameWidth_pixels);
}

// Columns x0 … x1 (inclusive, clipped) of row y take the current colour; no marking.
void PlotSpan(int64_t x0, int64_t x1, int64_t y) {
    if (y < 0 || y >= FrameHeight_pixels) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, FrameWidth_pixels - 1);
    if (x0 > x1) return;
    DrawPixelVisits += uint64_t(x1 - x0 + 1);
    std::memset(BackdropAt(x0, y), CurrentColour, size_t(x1 - x0 + 1));
}

// The fixed pen shapes of widths 1 … 9: rows dy_lo … dy_hi each spanning dx_lo … dx_hi.
struct PenRows {
    int8_t dy_lo, dy_hi, dx_lo, dx_hi;
};
struct PenShape {
    int8_t count;
    PenRows rows[5];
};
constexpr PenShape kPenShapes[10] = {
    {0, {}},
    {1, {{0, 0, 0, 0}}},
    {1, {{0, 1, 0, 1}}},
    {1, {{-1, 1, -1, 1}}},
    {3, {{-1, -1, 0, 1}, {0, 1, -1, 2}, {2, 2, 0, 1}}},
    {3, {{-2, -2, -1, 1}, {-1, 1, -2, 2}, {2, 2, -1, 1}}},
    {3, {{-2, -2, -1, 2}, {-1, 2, -2, 3}, {3, 3, -1, 2}}},
    {5, {{-3, -3, -1, 1}, {-2, -2, -2, 2}, {-1, 1, -3, 3}, {2, 2, -2, 2}, {3, 3, -1, 1}}},
    {5, {{-3, -3, -1, 2}, {-2, -2, -2, 3}, {-1, 2, -3, 4}, {3, 3, -2, 3}, {4, 4, -1, 2}}},
    {5, {{-4, -4, -2, 2}, {-3, -3, -3, 3}, {-2, 2, -4, 4}, {3, 3, -3, 3}, {4, 4, -2, 2}}},
};

// Largest s >= 0 with s * s <= v (v >= 0).
int64_t IntSqrt(int64_t v) {
    int64_t s = int64_t(std::sqrt(double(v)));
    while (s > 0 && s * s > v) --s;
    while ((s + 1) * (s + 1) <= v) ++s;
    return s;
}

// The columns of row py inside the disc (2px - 2cx)² + (2py - 2cy)² <= d², as [*lo, *hi];
// false when the row misses it. The centre is within d of the row (the callers' boxes).
bool DiscRow(int64_t cx, int64_t cy, int64_t d, int64_t py, int64_t* lo, int64_t* hi) {
    int64_t dy2 = 2 * py - 2 * cy;
    int64_t rest = d * d - dy2 * dy2;
    if (rest < 0) return false;
    int64_t s = IntSqrt(rest);  // |2px - 2cx| <= s
    *lo = cx - s / 2;
    *hi = cx + s / 2;
    return true;
}

// The box of a disc of diameter d at (x, y), clipped to the frame: columns
// max(0, x - (d - 1) / 2) … min(W, x + d / 2 + 1) - 1, rows likewise.
struct Box {
    int64_t x0, y0, x1, y1;
};
Box DiscBox(int64_t x, int64_t y, int64_t d) {
    return {std::max<int64_t>(0, x - (d - 1) / 2), std::max<int64_t>(0, y - (d - 1) / 2),
            std::min<int64_t>(FrameWidth_pixels, x + d / 2 + 1) - 1,
            std::min<int64_t>(FrameHeight_pixels, y + d / 2 + 1) - 1};
}

}  // namespace

void ResetPen() {
    CurrentColour = kInitialDrawColour;
    CurrentPenWidth = 1;
}

void MarkBoxDirty(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // Values beyond one cell outside the frame mark as the frame's edge would: clamping to
    // two cells outside keeps them in 32 bits without changing which cells are marked.
    auto clamp_x = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, -64, int64_t(FrameWidth_pixels) + 64));
    };
    auto clamp_y = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, -64, int64_t(FrameHeight_pixels) + 64));
    };
    MarkPixelsDirty(clamp_x(x0), clamp_y(y0), clamp_x(x1), clamp_y(y1));
}

void SetPixel(int64_t x, int64_t y) {
    ++DrawPixelVisits;
    if (!InFrame(x, y)) return;
    *BackdropAt(x, y) = CurrentColour;
    DirtyCells[x / kCellSizePixels + (y / kCellSizePixels) * int64_t(FrameWidth_cells)] = 1;
}

void PlotPixel(int64_t x, int64_t y) {
    ++DrawPixelVisits;
    if (!InFrame(x, y)) return;
    *BackdropAt(x, y) = CurrentColour;
}

void PenDot(int64_t x, int64_t y) {
    int32_t w = CurrentPenWidth;
    if (w <= 0) return;
    if (w <= 9) {
        const PenShape& shape = kPenShapes[w];
        for (int32_t r = 0; r < shape.count; ++r) {
            const PenRows& rows = shape.rows[r];
            for (int32_t dy = rows.dy_lo; dy <= rows.dy_hi; ++dy) {
                for (int32_t dx = rows.dx_lo; dx <= rows.dx_hi; ++dx) SetPixel(x + dx, y + dy);
            }
        }
        return;
    }
    int64_t d = std::min(w, kMaxPenWidthPixels);
    x = ClampFar(x);
    y = ClampFar(y);
    Box box = DiscBox(x, y, d);
    MarkBoxDirty(box.x0, box.y0, box.x1, box.y1);
    for (int64_t py = box.y0; py <= box.y1; ++py) {
        int64_t lo, hi;
        if (DiscRow(x, y, d, py, &lo, &hi))
            PlotSpan(std::max(lo, box.x0), std::min(hi, box.x1), py);
    }
}

namespace {

// One family of parallel strokes of a line: stroke i starts at `along` position s(i) with
// the sideways position b0(i), and each of its `steps` steps moves along by `along_step`
// (±1) and sideways by `across_step`. Only the part of a stroke whose along position lies
// in the frame is walked, and only the strokes whose sideways offset can reach the frame.
struct StrokeFamily {
    bool steep;          // along = rows (x sideways); else along = columns
    int64_t steps;       // per stroke
    int32_t along_step;  // +1 or -1
    double across_step;  // k or -k
};

// Steps a line may add up before its strokes reach the frame. The rule adds the step once
// per pixel, and a sum rounds differently from a product where a position falls on a half
// pixel; up to this many steps (shared by the strokes) the sum itself is formed, beyond it
// the product stands in.
constexpr int64_t kSkippedStepBudget = int64_t(1) << 22;

void WalkStroke(const StrokeFamily& f, int64_t s, double b0, int64_t skip_limit) {
    int64_t along_limit = f.steep ? FrameHeight_pixels : FrameWidth_pixels;
    int64_t n_lo, n_hi;
    if (f.along_step > 0) {
        n_lo = std::max<int64_t>(0, -s);
        n_hi = std::min<int64_t>(f.steps, along_limit - s);
    } else {
        n_lo = std::max<int64_t>(0, s - along_limit + 1);
        n_hi = std::min<int64_t>(f.steps, s + 1);
    }
    if (n_lo >= n_hi) return;
    double b = b0;
    if (n_lo <= skip_limit) {
        for (int64_t n = 0; n < n_lo; ++n) b += f.across_step;
    } else {
        b = b0 + double(n_lo) * f.across_step;
    }
    int64_t along = s + n_lo * f.along_step;
    for (int64_t n = n_lo; n < n_hi; ++n) {
        int64_t across = TruncClamped(b + 0.5, INT32_MIN);
        if (f.steep) {
            PlotPixel(across, along);
        } else {
            PlotPixel(along, across);
        }
        along += f.along_step;
        b += f.across_step;
    }
}

}  // namespace

// Mended: the line's strokes were walked end to end in 32 bits, so a line between ±1e9 ran
// for minutes and overflowed; now only the strokes and steps that can reach the frame run.
void DrawLine(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2) {
    int32_t w = CurrentPenWidth;
    if (w < 1) return;
    int64_t x1 = ax1, y1 = ay1, x2 = ax2, y2 = ay2;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int64_t h = w / 2;
    MarkBoxDirty(x1 - h - 1, std::min(y1, y2) - h - 1, x2 + h + 1, std::max(y1, y2) + h + 1);
    int64_t dx = x2 - x1;
    int64_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
    if (dx != 0 || dy != 0) {
        bool steep = dx <= dy;
        double k = steep ? double(dx) / double(dy) : double(dy) / double(dx);
        int64_t count = int64_t(std::trunc(std::sqrt(k * k + 1) * w + 0.4));
        int64_t a = (count - 1) / 2;
        bool rising = y1 <= y2;
        // The along and sideways coordinates of the first end, and the sign of the slope.
        int64_t along_first = steep ? y1 : x1;
        double along0 = double(along_first);
        double across0 = double(steep ? x1 : y1);
        StrokeFamily f = {steep, steep ? dy : dx, (steep && !rising) ? -1 : 1,
                          (!steep && !rising) ? -k : k};
        // Stroke i meets along position p at sideways position
        // across0 + (i - a) + sign * (p - along0) * k; it can reach the frame only when that
        // lies in (-1.5, across_limit - 0.5) for some p in the frame.
        double sign = rising ? 1.0 : -1.0;
        double along_last = double((steep ? FrameHeight_pixels : FrameWidth_pixels) - 1);
        double across_limit = double(steep ? FrameWidth_pixels : FrameHeight_pixels);
        double t0 = sign * (0 - along0) * k, t1 = sign * (along_last - along0) * k;
        double t_min = std::min(t0, t1), t_max = std::max(t0, t1);
        double i_lo = std::floor(double(a) - 1.5 - across0 - t_max) - 4;
        double i_hi = std::ceil(double(a) + across_limit - 0.5 - across0 - t_min) + 4;
        int64_t first = std::max<int64_t>(0, int64_t(std::max(i_lo, -1.0)));
        int64_t last = std::min<int64_t>(count - 1, int64_t(std::min(i_hi, double(count))));
        int64_t half_up = (count + 1) / 2;
        double half_down = double(count - 2) / 2;
        int64_t skip_limit = kSkippedStepBudget / std::max<int64_t>(1, last - first + 1);
        for (int64_t i = first; i <= last; ++i) {
            double side = double(i - a);
            int64_t s;
            double b0;
            if (rising) {
                s = TruncClamped(along0 + 0.7 * k * double(half_up - i) + 0.5, 0);
                b0 = across0 + side + double(s - along_first) * k;
            } else {
                s = TruncClamped(along0 - (half_down - double(i)) * k * 0.7, 0);
                b0 = across0 + side + double(along_first - s) * k;
            }
            WalkStroke(f, s, b0, skip_limit);
        }
    }
    PenDot(x1, y1);
    PenDot(x2, y2);
}

void DrawRectOutline(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2) {
    int32_t w = CurrentPenWidth;
    if (w < 1) return;
    int64_t x1 = std::min(ax1, ax2), x2 = std::max(ax1, ax2);
    int64_t y1 = std::min(ay1, ay2), y2 = std::max(ay1, ay2);
    int64_t h = w / 2;
    MarkBoxDirty(x1 - h - 1, y1 - h - 1, x2 + h + 1, y2 + h + 1);
    int64_t W = FrameWidth_pixels, H = FrameHeight_pixels;
    int64_t back = (int64_t(w) - 1) / 2;
    // Horizontal edges: w rows around y1 and y2 that lie in the frame.
    if (x2 >= 0 && x1 < W) {
        for (int64_t y : {y1, y2}) {
            int64_t r0 = std::max<int64_t>(y - back, 0);
            int64_t r1 = std::min<int64_t>(y - back + w - 1, H - 1);
            for (int64_t r = r0; r <= r1; ++r) PlotSpan(x1, x2, r);
        }
    }
    // Vertical edges: w columns around x1 and x2, rows y1 … y2 in the frame.
    if (y2 >= 0 && y1 < H) {
        int64_t r0 = std::max<int64_t>(y1, 0), r1 = std::min<int64_t>(y2, H - 1);
        for (int64_t x : {x1, x2}) {
            int64_t c0 = std::max<int64_t>(x - back, 0);
            int64_t c1 = std::min<int64_t>(x - back + w - 1, W - 1);
            if (c0 > c1) continue;
            for (int64_t r = r0; r <= r1; ++r) PlotSpan(c0, c1, r);
        }
    }
    PenDot(x1, y1);
    PenDot(x2, y1);
    PenDot(x1, y2);
    PenDot(x2, y2);
}

void FillRect(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2) {
    int64_t W = FrameWidth_pixels, H = FrameHeight_pixels;
    int64_t x1 = std::clamp<int64_t>(std::min(ax1, ax2), 0, W);
    int64_t x2 = std::clamp<int64_t>(std::max(ax1, ax2), 0, W);
    int64_t y1 = std::clamp<int64_t>(std::min(ay1, ay2), 0, H);
    int64_t y2 = std::clamp<int64_t>(std::max(ay1, ay2), 0, H);
    if (x1 == x2 || y1 == y2) return;
    MarkBoxDirty(x1, y1, x2, y2);
    for (int64_t y = y1; y < y2; ++y) PlotSpan(x1, x2 - 1, y);
}

namespace {

// A run of pixels of row y - dy … (the parent row), to be continued on row y.
struct FillSegment {
    int32_t y;
    int32_t x_left;
    int32_t x_right;
    int32_t dy;
};

struct FillStack {
    FillSegment* segments = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    ~FillStack() { Free(segments); }
    void Push(int32_t y, int32_t xl, int32_t xr, int32_t dy) {
        int32_t next = y + dy;
        if (next < 0 || next >= FrameHeight_pixels) return;
        if (count == capacity) {
            capacity = capacity == 0 ? 256 : capacity * 2;
            segments = static_cast<FillSegment*>(
                Reallocate(segments, int32_t(int64_t(capacity) * int64_t(sizeof(FillSegment)))));
        }
        segments[count++] = {y, xl, xr, dy};
    }
};

}  // namespace

void FloodFill(int32_t x, int32_t y) {
    if (!InFrame(x, y)) return;
    uint8_t old_colour = *BackdropAt(x, y);
    uint8_t colour = CurrentColour;
    if (old_colour == colour) return;
    const int32_t W = FrameWidth_pixels;
    auto is_old = [&](int32_t px, int32_t py) {
        ++DrawPixelVisits;
        return *BackdropAt(px, py) == old_colour;
    };
    auto fill_run = [&](int32_t x0, int32_t x1, int32_t py) {  // inclusive, non-empty
        std::memset(BackdropAt(x0, py), colour, size_t(x1 - x0 + 1));
        MarkCellsDirty(x0 / kCellSizePixels, py / kCellSizePixels, x1 / kCellSizePixels,
                       py / kCellSizePixels);
    };
    // Runs of old-coloured pixels are filled row by row; each filled run queues the runs of
    // the rows above and below it that it touches. The work list lives on the heap, so a
    // region as large as the frame needs no deep recursion.
    FillStack stack;
    stack.Push(y, x, x, 1);
    stack.Push(y + 1, x, x, -1);
    while (stack.count > 0) {
        FillSegment seg = stack.segments[--stack.count];
        // Row seg.y was filled over x_left … x_right; explore the row next to it.
        int32_t row = seg.y + seg.dy;
        int32_t x1 = seg.x_left, x2 = seg.x_right, dy = seg.dy;
        int32_t px = x1;
        while (px >= 0 && is_old(px, row)) --px;
        bool in_run = px < x1;  // x1 itself was old: a run extends from px + 1
        int32_t left = px + 1;
        if (in_run) {
            fill_run(left, x1, row);
            if (left < x1) stack.Push(row, left, x1 - 1, -dy);  // leaked round the left end
            px = x1 + 1;
        }
        while (true) {
            if (in_run) {
                int32_t start = px;
                while (px < W && is_old(px, row)) ++px;
                if (px > start) fill_run(start, px - 1, row);
                stack.Push(row, left, px - 1, dy);
                if (px > x2 + 1) stack.Push(row, x2 + 1, px - 1, -dy);  // leaked round the right
            }
            // px is not old (or past the frame): find the next run under the parent run.
            for (++px; px <= x2 && !is_old(px, row); ++px) {
            }
            if (px > x2) break;
            left = px;
            in_run = true;
        }
    }
}

namespace {

// The one-pixel ring of radius r around (x, y): for j = n … 0 with n = trunc(0.72 r + 0.8)
// and j <= r, m = trunc(√(r² - j²) + 0.5) and the eight points (x ± j, y ± m), (x ± m, y ± j).
// Only the j whose points can lie in the frame are visited: each of the four families of
// two points is walked over the j that put its fixed coordinate in the frame.
void Ring(int64_t x, int64_t y, double r) {
    int64_t n = TruncClamped(0.72 * r + 0.8, 0);
    int64_t j_last = std::min<int64_t>(n, TruncClamped(std::floor(r), 0));
    if (j_last < 0) return;
    const int64_t W = FrameWidth_pixels, H = FrameHeight_pixels;
    auto m_of = [r](int64_t j) {
        double jj = double(j);
        return TruncClamped(std::sqrt(r * r - jj * jj) + 0.5, 0);
    };
    // (x - j, y ± m): x - j in [0, W) ⇔ j in [x - W + 1, x]; (x + j, …): j in [-x, W - 1 - x];
    // (x ± m, y - j): j in [y - H + 1, y]; (x ± m, y + j): j in [-y, H - 1 - y].
    struct Family {
        int64_t lo, hi;
        int sign;
        bool j_on_x;
    };
    const Family families[4] = {{x - W + 1, x, -1, true},
                                {-x, W - 1 - x, 1, true},
                                {y - H + 1, y, -1, false},
                                {-y, H - 1 - y, 1, false}};
    for (const Family& f : families) {
        int64_t lo = std::max<int64_t>(f.lo, 0), hi = std::min(f.hi, j_last);
        for (int64_t j = lo; j <= hi; ++j) {
            int64_t m = m_of(j);
            if (f.j_on_x) {
                PlotPixel(x + f.sign * j, y + m);
                PlotPixel(x + f.sign * j, y - m);
            } else {
                PlotPixel(x + m, y + f.sign * j);
                PlotPixel(x - m, y + f.sign * j);
            }
        }
    }
}

// Smallest and largest distance from (x, y) to a pixel of the frame.
void FrameDistances(int64_t x, int64_t y, double* near, double* far) {
    double W1 = double(FrameWidth_pixels - 1), H1 = double(FrameHeight_pixels - 1);
    double fx = double(x), fy = double(y);
    double nx = fx < 0 ? -fx : (fx > W1 ? fx - W1 : 0);
    double ny = fy < 0 ? -fy : (fy > H1 ? fy - H1 : 0);
    double ex = std::max(std::fabs(fx), std::fabs(fx - W1));
    double ey = std::max(std::fabs(fy), std::fabs(fy - H1));
    *near = std::hypot(nx, ny);
    *far = std::hypot(ex, ey);
}

}  // namespace

// Mended: every ring of a wide circle was drawn in full (a width of 1e9 ran for minutes)
// and the diameter overflowed 32 bits; now only rings and points that can show are drawn.
void DrawCircle(double width, int32_t ax, int32_t ay, double radius_cells) {
    int64_t x = ax, y = ay;
    // The diameter is computed in 64 bits (a diameter that does not fit 32 bits draws its
    // ring where the frame meets it); NaN gives the out-of-range value, which draws nothing.
    int64_t d = TruncClamped((radius_cells * 32 + 0.2) * 2, INT32_MIN);
    double u = width - 0.4;
    double r = double(d) / 2 - u / 2;
    if (r < 0.5) {
        u = u + (r - 0.5);
        r = 0.5;
    }
    MarkBoxDirty(RoundClamped(double(x) - r - u), RoundClamped(double(y) - r - u),
                 RoundClamped(double(x) + r + u), RoundClamped(double(y) + r + u));
    // Rings 0.7 pixels apart while width remains. A ring's points lie within half a pixel of
    // its radius, so only rings between the nearest and the farthest frame pixel can show;
    // a long run of rings inside the nearest distance is stepped over in one go.
    double near, far;
    FrameDistances(x, y, &near, &far);
    constexpr double kStep = 0.7;
    constexpr double kJumpRings = double(1 << 20);
    while (u > 0) {
        if (r > far + 2) break;
        if (r < near - 2) {
            double rings = std::floor((near - 2 - r) / kStep) - 1;
            if (rings > kJumpRings) {
                r += rings * kStep;
                u -= rings * kStep;
                continue;
            }
        } else {
            Ring(x, y, r);
        }
        r += kStep;
        u -= kStep;
    }
}

void FillTriangle(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2, int32_t ax3, int32_t ay3) {
    int64_t x1 = ax1, y1 = ay1, x2 = ax2, y2 = ay2, x3 = ax3, y3 = ay3;
    if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
    if (y3 < y1) std::swap(x1, x3), std::swap(y1, y3);
    if (y3 < y2) std::swap(x2, x3), std::swap(y2, y3);
    MarkBoxDirty(std::min({x1, x2, x3}), y1, std::max({x1, x2, x3}), y3);
    // Edge positions: x0 + (x1 - x0) * (y - y0) / (y1 - y0), truncating toward zero, with a
    // 128-bit product.
    auto edge = [](int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t y) {
        return xa + int64_t(Int128(xb - xa) * Int128(y - ya) / Int128(yb - ya));
    };
    int64_t top = std::min<int64_t>(y3, FrameHeight_pixels - 1);
    for (int64_t y = std::max<int64_t>(y1, 0); y <= top; ++y) {
        int64_t a, b;
        if (y < y2) {
            a = edge(x1, y1, x3, y3, y);
            b = edge(x1, y1, x2, y2, y);
        } else if (y2 == y3) {
            a = x2;
            b = x3;
        } else {
            a = edge(x1, y1, x3, y3, y);
            b = edge(x2, y2, x3, y3, y);
        }
        if (a > b) std::swap(a, b);
        if (b < 0 || a >= FrameWidth_pixels) continue;
        PlotSpan(a, b, y);
    }
}

void DrawSphere(int32_t ax, int32_t ay, int32_t diameter_pixels) {
    if (diameter_pixels < 1) return;
    int64_t d = std::min(diameter_pixels, kMaxPenWidthPixels);
    int64_t x = ClampFar(ax), y = ClampFar(ay);
    // The shades from the colour down to black: a colour's darker shades in its block of six,
    // a grey's darker greys, black last.
    uint8_t c = CurrentColour;
    int32_t shades = c < kFirstGreyIndex ? 7 - (c + 4) % 6 : 224 - c;
    uint8_t shade[12];
    for (int32_t s = 0; s < shades - 1; ++s) shade[s] = uint8_t(c + s);
    shade[shades - 1] = kIndexBlack;
    int64_t lx = x - d / 4, ly = y + d / 4;  // the light: up and to the left
    Box box = DiscBox(x, y, d);
    MarkBoxDirty(box.x0, box.y0, box.x1, box.y1);
    for (int64_t py = box.y0; py <= box.y1; ++py) {
        int64_t lo, hi;
        if (!DiscRow(x, y, d, py, &lo, &hi)) continue;
        lo = std::max(lo, box.x0);
        hi = std::min(hi, box.x1);
        double ey = double(2 * py - 2 * ly);
        for (int64_t px = lo; px <= hi; ++px) {
            ++DrawPixelVisits;
            double ex = double(2 * px - 2 * lx);
            int64_t v = int64_t(std::sqrt(ex * ex + ey * ey) * shades * 2.2 / double(d));
            int64_t t = v / 4;
            switch (v % 4) {
                case 1:
                    t += px & py & 1;
                    break;
                case 2:
                    t += (px + py) & 1;
                    break;
                case 3:
                    t += (px | py) & 1;
                    break;
                default:
                    break;
            }
            *BackdropAt(px, py) = shade[std::min<int64_t>(t, shades - 1)];
        }
    }
}

void DrawPicture(Picture* picture, int32_t ax, int32_t ay, int32_t asx, int32_t asy, int32_t aw,
                 int32_t ah) {
    int64_t pw = picture->width, ph = picture->height;
    int64_t sx = std::clamp<int64_t>(asx, 0, pw), sy = std::clamp<int64_t>(asy, 0, ph);
    int64_t w = std::min<int64_t>(aw, pw - sx), h = std::min<int64_t>(ah, ph - sy);
    if (w <= 0 || h <= 0) return;
    int64_t x0 = ax, y0 = ay, x1 = x0 + w, y1 = y0 + h;
    if (x0 < 0) sx -= x0, x0 = 0;
    if (y0 < 0) sy -= y0, y0 = 0;
    x1 = std::min<int64_t>(x1, FrameWidth_pixels);
    y1 = std::min<int64_t>(y1, FrameHeight_pixels);
    if (x0 >= x1 || y0 >= y1) return;
    const uint8_t* pixels = UnpackPicture(picture);
    int32_t opacity = ResolvePictureOpacity(picture);
    int64_t cols = x1 - x0;
    for (int64_t row = 0; row < y1 - y0 && opacity != kOpacityClear; ++row) {
        const uint8_t* src = pixels + (sy + row) * pw + sx;
        uint8_t* dst = BackdropAt(x0, y0 + row);
        DrawPixelVisits += uint64_t(cols);
        if (opacity == kOpacityOpaque) {
            std::memcpy(dst, src, size_t(cols));
            continue;
        }
        for (int64_t i = 0; i < cols; ++i) {
            uint8_t p = src[i];
            if (p == kIndexTransparent) continue;
            dst[i] = p == kIndexShadow ? ShadeTable[dst[i]] : p;
        }
    }
    MarkBoxDirty(x0, y0, x1 - 1, y1 - 1);
}

Picture* GrabBackdropPicture(int32_t ax, int32_t ay, int32_t aw, int32_t ah) {
    int64_t W = FrameWidth_pixels, H = FrameHeight_pixels;
    int64_t x = ax, y = ay, w = aw, h = ah;
    if (x < 0) w += x, x = 0;
    x = std::min(x, W);
    w = std::clamp<int64_t>(w, 0, W);
    w = std::min(w, W - x);
    if (y < 0) h += y, y = 0;
    y = std::min(y, H);
    h = std::clamp<int64_t>(h, 0, H);
    int64_t rows = std::min(h, H - y);
    if (w <= 0 || rows <= 0) {
        AddRef(EmptyPicture);
        return EmptyPicture;
    }
    // A picture side holds at most kMaxPictureSidePixels; a larger block keeps its start.
    Picture* picture = NewPicture(int32_t(std::min<int64_t>(w, kMaxPictureSidePixels)),
                                  int32_t(std::min<int64_t>(rows, kMaxPictureSidePixels)));
    for (int64_t r = 0; r < picture->height; ++r) {
        std::memcpy(picture->pixels + r * picture->width, BackdropAt(x, y + r),
                    size_t(picture->width));
    }
    return picture;
}

Icon* GrabBackdropIcon(int32_t ax, int32_t ay) {
    int64_t W = FrameWidth_pixels, H = FrameHeight_pixels;
    int64_t x = ax, y = ay, g = kIconSizePixels, k = kIconSizePixels;
    if (x < 0) g = x + kIconSizePixels, x = 0;
    x = std::min(x, W);
    g = std::clamp<int64_t>(g, 0, W - x);
    if (y < 0) k = y + kIconSizePixels, y = 0;
    y = std::min(y, H);
    k = std::clamp<int64_t>(k, 0, H - y);
    if (g <= 0 || k <= 0) {
        AddRef(EmptyIcon);
        return EmptyIcon;
    }
    Icon* icon = NewIcon();
    if (g < kIconSizePixels || k < kIconSizePixels) std::memset(icon->pixels, 0, kIconPixelCount);
    int64_t col = (kIconSizePixels - g) / 2, row0 = (kIconSizePixels - k) / 2;
    for (int64_t r = 0; r < k; ++r) {
        std::memcpy(icon->pixels + (row0 + r) * kIconSizePixels + col, BackdropAt(x, y + r),
                    size_t(g));
    }
    return icon;
}

uint32_t BackdropColourAt(int32_t x, int32_t y) {
    if (!InFrame(x, y)) return IndexToRgb(kIndexTransparent);
    return IndexToRgb(*BackdropAt(x, y));
}
