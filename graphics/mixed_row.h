// Drawing one row of a see-through image (an icon, picture or sprite phase of the Mixed
// class) over the frame: transparent pixels leave the frame's pixel, shadow pixels darken it
// through ShadeTable, every other pixel is copied. The copy runs 16 pixels at a time without
// branches; only a row that holds shadow pixels is walked a second time for them, also
// without branches, so the cost does not depend on how the pixels alternate.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/media/colour.h"

// Copies the pixels above the shadow index over `to`; true when `from` holds shadow pixels.
inline bool CopyDrawnPixels(uint8_t* to, const uint8_t* from, int64_t width) {
    using Pixels16 = uint8_t __attribute__((vector_size(16)));
    int64_t k = 0;
    Pixels16 shadow16 = {};
    const Pixels16 shadow_index = Pixels16{} + kIndexShadow;
    for (; k + 16 <= width; k += 16) {
        Pixels16 p;
        Pixels16 t;
        std::memcpy(&p, from + k, 16);
        std::memcpy(&t, to + k, 16);
        const Pixels16 drawn = reinterpret_cast<Pixels16>(p > shadow_index);
        t = (p & drawn) | (t & ~drawn);
        std::memcpy(to + k, &t, 16);
        shadow16 |= reinterpret_cast<Pixels16>(p == shadow_index);
    }
    uint64_t halves[2];
    std::memcpy(halves, &shadow16, 16);
    bool shadow = (halves[0] | halves[1]) != 0;
    for (; k < width; ++k) {
        const uint8_t p = from[k];
        if (p > kIndexShadow) to[k] = p;
        shadow = shadow || p == kIndexShadow;
    }
    return shadow;
}

inline void DrawMixedRow(uint8_t* to, const uint8_t* from, int64_t width) {
    if (!CopyDrawnPixels(to, from, width)) return;
    for (int64_t k = 0; k < width; ++k) {
        const uint8_t under = to[k];
        const uint8_t shaded = ShadeTable[under];
        to[k] = from[k] == kIndexShadow ? shaded : under;
    }
}
