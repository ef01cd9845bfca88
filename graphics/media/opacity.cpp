#include "graphics/media/opacity.h"

#include <cstring>

// Eight pixels at a time: a word's pixels are all transparent when the word is 0, and one of
// them is transparent or shadow exactly when the word with bit 0 of every byte cleared has a
// zero byte.
static constexpr uint64_t kLowBits = 0x0101010101010101ull;
static constexpr uint64_t kHighBits = 0x8080808080808080ull;
static constexpr uint64_t kAllButBit0 = 0xFEFEFEFEFEFEFEFEull;

// Words per block: the scan stops at the end of the first block that has shown both a
// drawn and a see-through pixel, since the answer can only be Mixed then.
static constexpr int32_t kBlockWords = 32;

Opacity ClassifyOpacity(const uint8_t* pixels, int32_t count_pixels) {
    uint64_t drawn = 0;        // non-zero once some pixel is not transparent
    uint64_t see_through = 0;  // non-zero once some pixel is transparent or shadow
    int32_t words = count_pixels > 0 ? count_pixels / 8 : 0;
    for (int32_t start = 0; start < words; start += kBlockWords) {
        int32_t end = words - start < kBlockWords ? words : start + kBlockWords;
        for (int32_t i = start; i < end; ++i) {
            uint64_t w;
            std::memcpy(&w, pixels + 8 * int64_t(i), 8);
            drawn |= w;
            uint64_t x = w & kAllButBit0;
            see_through |= (x - kLowBits) & ~x & kHighBits;
        }
        if (drawn != 0 && see_through != 0) return kOpacityMixed;
    }
    for (int32_t i = 8 * words; i < count_pixels; ++i) {
        drawn |= pixels[i];
        see_through |= uint64_t(pixels[i] <= 1);
    }
    if (drawn == 0) return kOpacityClear;
    return see_through != 0 ? kOpacityMixed : kOpacityOpaque;
}
