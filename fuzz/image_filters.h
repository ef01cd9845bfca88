// Inputs the image fuzz targets leave out because they only measure the machine's memory:
// the loader and the run give them a defined outcome (the value tables grow, or memory runs
// out and the run ends with 253), but each costs gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace image_filters {

inline uint32_t Word(const uint8_t* data, size_t at) {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    return v;
}

// Where section k's payload starts and how long it is, as the loader places them; false when
// the section table does not fit.
inline bool Section(const uint8_t* data, size_t size, int k, uint64_t* offset, uint32_t* bytes) {
    constexpr size_t kTable = 16 + 32 * 16;
    if (size < kTable) return false;
    uint64_t at = Word(data, 8);
    for (int s = 0; s < k; ++s) at += Word(data, 16 + 32 * size_t(s));
    *offset = at;
    *bytes = Word(data, 16 + 32 * size_t(k));
    return true;
}

// Each list_size item may grow the value tables by a million slots at load (GLOBAL), and every
// call of a function with a local list pushes as many (LOCAL): more than a couple of them.
// The items are read where the loader reads them (a search of the bytes would also find the
// word inside other fields, such as -1 followed by 0, and leave out most real images).
inline bool TooManyListSizes(const uint8_t* data, size_t size) {
    int found = 0;
    for (int k = 2; k <= 3; ++k) {
        uint64_t offset = 0;
        uint32_t bytes = 0;
        if (!Section(data, size, k, &offset, &bytes)) return false;
        for (uint64_t at = offset; at + 32 <= offset + bytes && at + 32 <= size; at += 32) {
            if (Word(data, size_t(at) + 28) == 255 && ++found > 2) return true;
        }
    }
    return false;
}

// A sprite record storing no pictures (0 phases or directions) whose other count is large:
// its definition has that many pictures, each the empty picture.
inline bool HugeEmptySprites(const uint8_t* data, size_t size) {
    uint64_t at = 0;
    uint32_t bytes = 0;
    if (!Section(data, size, 12, &at, &bytes)) return false;
    uint64_t end = at + bytes < size ? at + bytes : size;
    while (at + 32 <= end) {
        uint64_t phases = Word(data, size_t(at));
        uint64_t directions = Word(data, size_t(at) + 4);
        uint64_t stored = phases * directions;
        if (stored == 0 && (phases > 4096 || directions > 4096)) return true;
        at += 32;
        for (uint64_t p = 0; p < stored && at + 4 <= end; ++p)
            at += 4 + uint64_t(Word(data, size_t(at)));
        if (stored > 0 && at + 4 > end) break;
    }
    return false;
}

}  // namespace image_filters
