// The picture value: a palette image of any size (backgrounds, sprite phases, grabbed and
// file pictures), shared by reference count. Pictures from the program image keep their
// pixels packed in the image until first use.
#pragma once

#include <cstdint>

#include "graphics/icon.h"  // Opacity

struct Picture {
    int32_t refs;
    int32_t opacity;        // Opacity
    int16_t width;          // pixels per row
    int16_t height;         // rows
    uint8_t* pixels;        // width x height indexes, rows bottom-up, no padding; null while packed
    const uint8_t* packed;  // while packed: the u32 byte count in the image, then codec data
};

// The shared empty picture: 32 x 32 transparent pixels, never freed. Created by
// CreateSharedValues (engine/tables.h).
extern Picture* EmptyPicture;

inline void AddRef(Picture* picture) {
    ++picture->refs;
}
void Release(Picture* picture);  // frees pixels and object at 0

// A new picture with one reference, opacity Unknown, an uncleared buffer; sizes below 1
// become 1.
Picture* NewPicture(int32_t width, int32_t height);
// A picture of the given size packed in the image at `count` (its u32 byte count); carries
// one reference plus kImageRefs. The size is kept as stored (low 16 bits).
Picture* NewPackedPicture(int16_t width, int16_t height, const uint8_t* count);

void CreateEmptyPicture();  // idempotent
