// Palette images in PNG files, for the media of the text form. A PNG is read as colours and
// mapped to palette indexes: alpha 0 and the exact transparent colour (149, 34, 140) give
// index 0, the exact shadow colour (97, 30, 111) index 1, every other colour its nearest
// palette colour (palette colours map to their own index). Written PNGs hold the palette
// itself: index 0 as (149, 34, 140) with alpha 0, every other index as its palette colour,
// so reading a written PNG gives back the same indexes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/image_file.h"

namespace wexel::tools {

// Width × height palette indexes, rows bottom-up (the first row is the bottom row), as the
// system stores every image.
struct IndexedImage {
    int32_t width_pixels = 0;
    int32_t height_pixels = 0;
    std::vector<uint8_t> pixels;
};

// The largest PNG either direction reads or writes: pictures keep 16-bit sizes, and a
// sprite sheet of many phases stays within memory that a tool may take.
inline constexpr int64_t kMaxPngPixels = int64_t(1) << 26;

// The run-time's colour tables, built once on first use.
void PrepareColourTables();

// The palette index of a colour read from a file (see the head of this file).
uint8_t IndexOfPngColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// Reads a PNG of any colour type. False with a one-line reason for a damaged or unreadable
// file or one above kMaxPngPixels.
bool ReadPng(const Bytes& png, IndexedImage* image, std::string* reason);

// Whether every pixel is an index that a written PNG carries (0 … 223).
bool PngCarries(const IndexedImage& image);

// Writes an indexed PNG with the palette. The image must satisfy PngCarries.
bool WritePng(const IndexedImage& image, Bytes* png, std::string* reason);

}  // namespace wexel::tools
