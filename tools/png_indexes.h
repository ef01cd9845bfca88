// The palette indexes of an indexed PNG exactly as stored, without going through colours:
// frames written by the run-time are compared by what they show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/image_file.h"

namespace wexel::tools {

// Width x height indexes, rows top-down as the PNG stores them.
struct PngIndexes {
    uint32_t width_pixels = 0;
    uint32_t height_pixels = 0;
    std::vector<uint8_t> indexes;
};

// Reads a PNG of the palette colour type (any bit depth, interlaced or not). False with a
// one-line reason for other colour types, damaged data or more than kMaxPngPixels pixels.
bool ReadPngIndexes(const Bytes& png, PngIndexes* image, std::string* reason);

}  // namespace wexel::tools
