/*
 * Turns an icon into the two bit planes and hot spot of a cursor in one pass over its pixels,
 * choosing both bits by index range and flipping the bottom-up rows to top-down.
 */
#include "graphics/icon_cursor.h"

#include <cstring>

#include "graphics/media/icon.h"

void IconCursorPlanes(Icon* icon, uint8_t* and_plane, uint8_t* xor_plane, int32_t* hot_x,
                      int32_t* hot_y) {
    const uint8_t* pixels = UnpackIcon(icon);
    // The loop only ORs bits in, so both planes have to start at zero.
    std::memset(and_plane, 0, kCursorPlaneBytes);
    std::memset(xor_plane, 0, kCursorPlaneBytes);
    *hot_x = 16;
    *hot_y = 16;
    for (int32_t i = 0; i < kIconPixelCount; ++i) {
        int32_t c = pixels[i];
        int32_t x = i % kIconSizePixels;
        int32_t y = kIconSizePixels - 1 - i / kIconSizePixels;  // from the top
        bool and_bit;
        bool xor_bit;
        if (c == 0) {
            and_bit = true, xor_bit = false;  // transparent
        } else if (c <= 62) {
            and_bit = true, xor_bit = true;  // inverts the screen
        } else if (c <= 211) {
            // Index 63 gives 61 % 6 = 1, white; index 211 gives 209 % 6 = 5, black.
            and_bit = false, xor_bit = (c - 2) % 6 < 3;  // light shades white, dark ones black
        } else {
            and_bit = false, xor_bit = c <= 217;  // light greys white, the rest black
        }
        uint8_t bit = uint8_t(0x80u >> (x % 8));
        // Pixel x = 10, y = 3 lands in byte 13 with bit 0x20.
        int32_t at = y * 4 + x / 8;
        if (and_bit) and_plane[at] |= bit;
        if (xor_bit) xor_plane[at] |= bit;
        if (c >= 50 && c <= 86) *hot_x = x, *hot_y = y;
    }
}
