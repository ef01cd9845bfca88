// Pixel data of device-independent bitmaps, as bitmap and video files hold it, turned into a
// picture's palette indexes: the file depths 1 to 32 bits, the two special colours, and error
// diffusion. Shared by the bitmap and the video reader.
#pragma once

#include <cstdint>

#include "graphics/media/picture.h"

// Uncompressed bottom-up pixel rows, each padded to `stride_bytes`; rows of the picture's
// width and height. Bytes past `data_bytes` read as 0, so short data gives rows of value 0
// and nothing past it is read.
struct DibRows {
    const uint8_t* data;
    int64_t data_bytes;
    int64_t stride_bytes;
    int32_t bits_per_pixel;  // 1, 4, 8, 16, 24 or 32
    // The file's colour table, for dithered 8-bit pixels: `colour_count` entries of
    // (blue, green, red, reserved), of which the first `colour_bytes` bytes are present; the
    // missing ones read as black.
    const uint8_t* colours;
    int64_t colour_count;
    int64_t colour_bytes;
};

// Rows padded to a multiple of 4 bytes, as bitmap files store them.
inline int64_t DibStrideBytes(int32_t width_pixels, int32_t bits_per_pixel) {
    return (int64_t(width_pixels) * bits_per_pixel + 31) / 32 * 4;
}

// Fills every pixel of *picture (sized like the bitmap) from the rows. Depths up
// to 8 bits go through DibIndexMap, which MapDibColours has built for the file; with `dither`
// set, 8-bit pixels take their colour entry instead and, like 16, 24 and 32 bits, are diffused
// over their neighbours.
void ConvertDibRows(const DibRows& rows, bool dither, Picture** picture);
