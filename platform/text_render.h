// The platform service that renders text into a one-bit mask: the fonts of the system (four
// stock fonts and fonts made from a face name and a size) drawn in black on white, never
// antialiased. The drawing commands fill the mask, ask the renderer, and then colour the
// backdrop pixels the text covers. The core has no realisation of its own: without one,
// rendering fails and text draws nothing (the commands still mark their area).
#pragma once

#include <cstdint>

// The fixed fonts the system draws with when no font is asked for.
enum class StockFont : int32_t {
    kNone,         // the font described by the face and sizes
    kAnsiVar,      // proportional, 13-pixel cells
    kAnsiFixed,    // fixed pitch, 10-pixel cells
    kSystem,       // bold proportional, 16-pixel cells
    kSystemFixed,  // bold request for fixed pitch, 15-pixel cells
};

struct TextFont {
    StockFont stock;
    const char* face;           // "Arial", "Times New Roman" or "Courier New" (kNone only)
    int32_t height_pixels;      // cell height: ascent plus descent
    int32_t char_width_pixels;  // average character width; 0: the face's own proportions
    int32_t escapement_tenths;  // the baseline's angle, counter-clockwise, tenths of a degree
    int32_t weight;             // 400 normal, 700 bold
    bool italic;
    bool underline;
    bool strikeout;
};

// One line of text in UTF-16.
struct TextLine {
    const char16_t* units;
    int32_t count;
};

struct TextRenderJob {
    TextFont font;
    const TextLine* lines;
    int32_t line_count;
    // Where the top-left corner of line i's cell goes, in pixels from the mask's top-left
    // corner (rows counted downward): (origin_x, origin_y + i * line_step_pixels). Lines
    // turn about that corner by the escapement.
    int64_t origin_x;
    int64_t origin_y;
    int64_t line_step_pixels;
    // The mask: width x height pixels, rows bottom-up of stride_bytes each, the most
    // significant bit of a byte its leftmost pixel. Every bit is 1 when the renderer is
    // called; the renderer clears the bits that the text covers.
    uint8_t* mask;
    int32_t width_pixels;
    int32_t height_pixels;
    int32_t stride_bytes;
};

struct TextRenderer {
    const char* name;
    // Renders the job; false (the mask then does not count) when the platform could not.
    bool (*render)(const TextRenderJob& job);
};

// The renderer in use; null until start-up installs one.
extern const TextRenderer* CurrentTextRenderer;
void SetTextRenderer(const TextRenderer* renderer);
