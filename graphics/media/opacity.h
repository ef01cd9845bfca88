// How transparent an image's pixels are, for icons, pictures and sprite phases. Composition
// uses the class to copy opaque images row by row, skip clear ones and draw the rest pixel
// by pixel; the class is computed once, on first drawing, and cached in the value.
#pragma once

#include <cstdint>

enum Opacity : int32_t {
    kOpacityOpaque = 0,   // no pixel is 0 (transparent) or 1 (shadow)
    kOpacityMixed = 1,    // some pixel is 0 or 1, not all are 0; shadow pixels only are Mixed
    kOpacityClear = 2,    // every pixel is 0
    kOpacityUnknown = 3,  // pixels present, class not computed yet
    kOpacityPacked = 4,   // pixels still compressed in the program image
};

// The class of `count_pixels` palette indexes: Clear when none is non-zero, else Mixed when
// some is transparent or shadow, else Opaque. Never Unknown or Packed; no pixels are Clear.
Opacity ClassifyOpacity(const uint8_t* pixels, int32_t count_pixels);
