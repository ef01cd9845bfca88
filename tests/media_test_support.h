// Packed media records as the image holds them, for the tests of the media values.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/media/codec.h"

using Bytes = std::vector<uint8_t>;

// Codec data of the given pixels, rows of `width`.
inline Bytes Encode(const Bytes& pixels, int32_t width = 32) {
    Bytes out(size_t(EncodedImageBoundBytes(int32_t(pixels.size()))));
    out.resize(size_t(EncodeImage(out.data(), pixels.data(), int32_t(pixels.size()), width)));
    return out;
}

// A record (u32 count, codec data) in a block of exactly its size, so that the sanitizers
// see any read past the stored count.
inline std::unique_ptr<uint8_t[]> Record(const Bytes& codec) {
    auto record = std::make_unique<uint8_t[]>(4 + codec.size());
    uint32_t n = uint32_t(codec.size());
    std::memcpy(record.get(), &n, 4);
    for (size_t i = 0; i < codec.size(); ++i) record[4 + i] = codec[i];
    return record;
}
