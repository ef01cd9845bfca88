// The image codec that packs the pixel data of icons, pictures and sprites in the program
// image and in sprite files. Pixels are palette indexes, rows bottom-up, no padding; codes
// repeat the previous pixel, the one two back, the one a row above or the one above-right,
// or carry a literal byte.
#pragma once

#include <cstdint>

// Decodes codec data into `size_pixels` pixels of `dst`; `width_pixels` is the row length
// that the codes copying from the row above use (above 1 and at most the size, else the whole
// image is one row). Returns the number of input bytes consumed. A stream that ends early, or
// a code that refers to a pixel before the start of the image, leaves the remaining pixels as
// they were; nothing past `src_bytes` is read and nothing past `size_pixels` is written.
int32_t DecodeImage(uint8_t* dst, const uint8_t* src, int32_t src_bytes, int32_t size_pixels,
                    int32_t width_pixels);

// Encodes `size_pixels` pixels with rows of `width_pixels` into `dst` and returns the number
// of bytes written (0 for a size below 1). `dst` must hold EncodedImageBoundBytes(size).
int32_t EncodeImage(uint8_t* dst, const uint8_t* src, int32_t size_pixels, int32_t width_pixels);

// The most bytes EncodeImage writes for `size_pixels` pixels: no code costs more than the 9
// bits of a literal (its flag and byte) per pixel, plus the rest of the last control word.
inline int32_t EncodedImageBoundBytes(int32_t size_pixels) {
    if (size_pixels < 1) return 0;
    return int32_t((9 * int64_t(size_pixels) + 15) / 8);
}
