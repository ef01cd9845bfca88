// Text on the backdrop: the font chosen from the command's operands, the lines rendered by
// the platform's text renderer into the one-bit text mask, and every covered pixel set to
// the current colour.
#include <cmath>
#include <cstring>
#include <numbers>

#include "graphics/draw.h"
#include "graphics/frame.h"
#include "platform/text_render.h"
#include "startup/base/int_conversion.h"
#include "startup/base/memory.h"
#include "values/text/codepage.h"
#include "values/text/text.h"

namespace {

// Mended: a height beyond 32 bits overflowed the font size; sizes beyond this many pixels
// are drawn at this size: no glyph of a larger font
// differs inside a frame, and the platform's rasteriser keeps its coordinates in range.
constexpr int64_t kMaxFontPixels = 32767;
// Line origins farther than this outside the frame are not rendered (a line would need
// millions of characters to reach the frame from there).
constexpr int64_t kFarOriginPixels = int64_t(1) << 24;

int64_t FontPixels(double v) {
    if (std::isnan(v)) return 0;  // the default height
    if (v >= double(kMaxFontPixels)) return kMaxFontPixels;
    return int64_t(v);  // v >= 0
}

int64_t TruncOrZero(double v) {
    return TruncToInt64(v);  // NaN and values beyond 64 bits: 0
}

struct FontChoice {
    TextFont font;
    int64_t line_step;
    int64_t origin_y_extra;
};

FontChoice ChooseFont(const TextStyle& s, int64_t cell_pixels, int32_t escapement) {
    FontChoice c = {};
    bool stock = s.height_cells == -0.5 && escapement == 0 && std::fabs(s.width_factor) == 1 &&
                 !s.italic && !s.underline && !s.strikeout && !s.serif;
    if (stock) {
        // The four stock fonts: fixed cells and offsets that put the cell's foot on y.
        struct Stock {
            StockFont font;
            int32_t step;
            int32_t extra;
        };
        Stock choice = s.bold && s.fixed_pitch ? Stock{StockFont::kSystemFixed, 15, 1}
                       : s.bold                ? Stock{StockFont::kSystem, 16, 0}
                       : s.fixed_pitch         ? Stock{StockFont::kAnsiFixed, 10, 6}
                                               : Stock{StockFont::kAnsiVar, 13, 3};
        c.font = {choice.font, nullptr, choice.step, 0, 0, s.bold ? 700 : 400, false, false, false};
        c.line_step = choice.step;
        c.origin_y_extra = choice.extra;
        return c;
    }
    const char* face;
    double base;
    if (s.fixed_pitch) {
        face = "Courier New";
        base = s.italic ? 0.522 : 0.58;
        if (s.bold) base *= 0.9;
    } else if (s.serif) {
        face = "Times New Roman";
        base = 0.37;
        if (s.bold) base *= 1.06;
    } else {
        face = "Arial";
        base = 0.4;
        if (s.bold) base *= 1.06;
    }
    double hp = std::fabs(s.height_cells * 32);
    double width = base * std::fabs(s.width_factor) * hp + 0.4;
    c.font = {StockFont::kNone,
              face,
              int32_t(cell_pixels),
              int32_t(FontPixels(width)),
              escapement,
              s.bold ? 700 : 400,
              s.italic,
              s.underline,
              s.strikeout};
    c.line_step = cell_pixels;
    c.origin_y_extra = 0;
    return c;
}

// The lines of the text (separated by CR LF) in UTF-16, in one buffer from the memory
// manager. False when the text is too long to convert.
struct TextLines {
    TextLine* lines = nullptr;
    char16_t* units = nullptr;
    ~TextLines() {
        Free(lines);
        Free(units);
    }
};

bool SplitLines(const Text& text, int32_t count, TextLines* out) {
    int32_t length = text.Length();
    if (count == 0) return true;
    if (int64_t(length) * 2 > INT32_MAX || int64_t(count) * int64_t(sizeof(TextLine)) > INT32_MAX) {
        return false;
    }
    out->units = static_cast<char16_t*>(Allocate(length * 2));
    out->lines = static_cast<TextLine*>(Allocate(count * int32_t(sizeof(TextLine))));
    CodePageToUtf16(text.Bytes(), length, reinterpret_cast<uint16_t*>(out->units));
    const char* bytes = text.Bytes();
    int32_t start = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t end = start;
        while (end < length &&
               !(end + 1 < length && bytes[end] == '\r' && bytes[end + 1] == '\n')) {
            ++end;
        }
        out->lines[i] = {out->units + start, end - start};
        start = end + 2;
    }
    return true;
}

}  // namespace

void DrawText(const Text& text, const TextStyle& s) {
    const int32_t W = FrameWidth_pixels, H = FrameHeight_pixels;
    int32_t line_count = text.LineCount();
    // Escapement in tenths of a degree, the sign of the angle kept.
    int32_t escapement = NumToInt(s.angle_radians / std::numbers::pi * 1800) % 3600;
    int64_t cell_pixels = FontPixels(std::fabs(s.height_cells * 32));
    FontChoice choice = ChooseFont(s, cell_pixels, escapement);
    int64_t x0 = int64_t(s.x_pixels) - TruncOrZero(double(cell_pixels) * std::sin(s.angle_radians));
    int64_t y0 = H - int64_t(s.y_pixels) -
                 TruncOrZero(double(cell_pixels) * std::cos(s.angle_radians)) +
                 choice.origin_y_extra;

    bool drawn = false;
    TextLines lines;
    bool near = x0 > -kFarOriginPixels && x0 < W + kFarOriginPixels && y0 > -kFarOriginPixels &&
                y0 < H + kFarOriginPixels;
    if (CurrentTextRenderer != nullptr && W > 0 && H > 0 && near &&
        SplitLines(text, line_count, &lines)) {
        int32_t stride = ((W + 15) / 16 * 16) / 8;
        std::memset(TextMask, 0xFF, size_t(stride) * size_t(H));
        TextRenderJob job = {choice.font,      lines.lines, line_count, x0, y0,
                             choice.line_step, TextMask,    W,          H,  stride};
        drawn = line_count == 0 || CurrentTextRenderer->render(job);
        if (drawn) {
            for (int32_t y = 0; y < H; ++y) {
                const uint8_t* row = TextMask + int64_t(y) * stride;
                uint8_t* dst = Backdrop + int64_t(y) * W;
                for (int32_t byte = 0; byte < stride; ++byte) {
                    uint8_t bits = row[byte];
                    if (bits == 0xFF) continue;
                    for (int32_t bit = 0; bit < 8; ++bit) {
                        int32_t x = byte * 8 + bit;
                        if (x < W && (bits & (0x80 >> bit)) == 0) dst[x] = CurrentColour;
                    }
                }
            }
            DrawPixelVisits += uint64_t(W) * uint64_t(H);
        }
    }
    MarkAllDirty();
}
