/*
 * Builds the two platform forms of an icon in buffers the caller supplies. Both conversions fetch
 * the pixels through UnpackIcon and turn the bottom-up rows top-down; one looks colours up in
 * DisplayHeader, the other reduces each index to a pair of cursor bits.
 */
#include "graphics/icon_forms.h"

#include <cstring>

#include "graphics/media/colour.h"

void IconToWindowIconImage(Icon* icon, WindowIconImage* image) {
    const uint8_t* pixels = UnpackIcon(icon);
    for (int32_t row = 0; row < kIconSizePixels; ++row) {
        // Output row 0 reads from pixel 992, the start of the last stored row.
        const uint8_t* in = pixels + (kIconSizePixels - 1 - row) * kIconSizePixels;
        uint32_t* out = image->argb + row * kIconSizePixels;
        for (int32_t x = 0; x < kIconSizePixels; ++x) {
            uint8_t c = in[x];
            // Colour entries are (blue, green, red, 0) words: 0x00RRGGBB already.
            out[x] = c == kIndexTransparent ? 0u : 0xFF000000u | DisplayHeader.colours[c];
        }
    }
}

namespace {

// The AND and XOR bits of one index.
struct CursorBits {
    bool and_bit;
    bool xor_bit;
};

// The limits are tested in rising order and each case relies on the earlier ones having returned:
// 217 reaches the last line and is white, 218 is black.
CursorBits CursorBitsOf(uint8_t c) {
    if (c == 0) return {true, false};                              // transparent
    if (c <= 62) return {true, true};                              // inverts the screen
    if (c <= 211) return {false, (c - 2) % kShadesPerColour < 3};  // bright shades white
    return {false, c <= 217};  // light greys white, the rest black
}

}  // namespace

void IconToCursorPlanes(Icon* icon, CursorPlanes* planes) {
    const uint8_t* pixels = UnpackIcon(icon);
    // Bits are only ever ORed in below, so the planes must be cleared first.
    std::memset(planes->and_plane, 0, sizeof planes->and_plane);
    std::memset(planes->xor_plane, 0, sizeof planes->xor_plane);
    planes->hot_x = kIconSizePixels / 2;
    planes->hot_y = kIconSizePixels / 2;
    for (int32_t i = 0; i < kIconPixelCount; ++i) {
        const int32_t x = i % kIconSizePixels;
        const int32_t y = kIconSizePixels - 1 - i / kIconSizePixels;  // from the top
        const uint8_t c = pixels[i];
        const CursorBits bits = CursorBitsOf(c);
        const int32_t byte = y * (kIconSizePixels / 8) + x / 8;
        const uint8_t bit = uint8_t(0x80 >> (x % 8));
        if (bits.and_bit) planes->and_plane[byte] |= bit;
        if (bits.xor_bit) planes->xor_plane[byte] |= bit;
        // The range overlaps the inverting indexes, so a pixel of 50 to 62 both inverts and sets
        // the hot spot.
        if (c >= 50 && c <= 86) planes->hot_x = x, planes->hot_y = y;
    }
}
