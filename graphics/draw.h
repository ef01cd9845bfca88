// Drawing into the backdrop: the pen (current colour and width), the primitives with their
// rounding and clipping rules, picture drawing, the grabs and the pixel colour query.
//
// Every coordinate is in pixels, x to the right and y upward from the bottom row, as the
// backdrop stores its rows. Operands come from the language as 32-bit integers (the fetch
// conversions give -2147483648 for NaN and for values that do not fit); the primitives
// compute in 64 bits, so no operand overflows, and every loop is bounded by the pixels that
// can reach the frame, so a shape of a billion pixels costs no more than one that covers
// the frame. Inside the frame the pixels are those of the shape's own rule.
#pragma once

#include <cstdint>

struct Icon;
struct Picture;
class Text;

// The pen: the palette index every primitive draws with (yellow at start) and the width of
// `PenDot` in pixels. Each command sets them before it draws.
extern uint8_t CurrentColour;
extern int32_t CurrentPenWidth;
inline constexpr uint8_t kInitialDrawColour = 56;
// Widths above this draw the disc of this width.
inline constexpr int32_t kMaxPenWidthPixels = 20000;

// Backdrop pixels the primitives have looked at or written, inside the frame or not: tests
// count them to show that a command's work is bounded by the frame, not by its operands.
extern uint64_t DrawPixelVisits;

// The backdrop pixel takes the current colour and its cell is marked dirty; nothing outside
// the frame.
void SetPixel(int64_t x, int64_t y);
// The same without marking: the caller marks the whole area once.
void PlotPixel(int64_t x, int64_t y);
// The current pen at (x, y): the fixed shapes of widths 1 … 9 pixel by pixel, from 10 a disc
// (at most kMaxPenWidthPixels wide) whose box is marked once.
void PenDot(int64_t x, int64_t y);

// Pixel-box marking with 64-bit corners (bottom-up, inclusive), as MarkPixelsDirty marks.
void MarkBoxDirty(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

// The primitives; each sets nothing of the pen but draws with it.
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);         // current pen width >= 1
void DrawRectOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2);  // pen width >= 1
void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);         // far edges exclusive
void FloodFill(int32_t x, int32_t y);
// `width` is not rounded; `radius_cells` is in map cells.
void DrawCircle(double width, int32_t x, int32_t y, double radius_cells);
void FillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
// A shaded ball of the current colour, diameter in pixels.
void DrawSphere(int32_t x, int32_t y, int32_t diameter_pixels);

// Picture block (sx, sy, w, h) of the picture drawn at (x, y), transparency and shadow kept.
void DrawPicture(Picture* picture, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w,
                 int32_t h);
// A new picture (one reference) holding the backdrop block, or the shared empty picture with
// a reference added when the block is empty.
Picture* GrabBackdropPicture(int32_t x, int32_t y, int32_t w, int32_t h);
// A new icon (one reference) of the backdrop's 32 x 32 block at (x, y), a clipped block
// centred in transparent pixels; the shared empty icon with a reference added when nothing
// of the block is in the frame.
Icon* GrabBackdropIcon(int32_t x, int32_t y);
// The colour number of the backdrop pixel; 0 outside the frame.
uint32_t BackdropColourAt(int32_t x, int32_t y);

// Text in one of the system's fonts; see DrawText in draw_text.cpp.
struct TextStyle {
    double x_pixels;  // already rounded to whole pixels
    double y_pixels;
    double angle_radians;
    double height_cells;
    double width_factor;
    bool bold;
    bool italic;
    bool underline;
    bool strikeout;
    bool serif;
    bool fixed_pitch;
};
void DrawText(const Text& text, const TextStyle& style);

// The pen as at start (tests and a new run).
void ResetPen();
