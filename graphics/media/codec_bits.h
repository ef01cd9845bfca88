// The bit stream shared by the image codec and the look-up table packing: 16-bit
// little-endian control words, least significant bit first, with byte fields interleaved in
// the input in the order the decoder consumes them. A word is fetched only when a bit is
// needed and the previous word is used up, so a byte read right after a word's last bit still
// comes from behind that word.
#pragma once

#include <cstdint>

struct CodecBitReader {
    const uint8_t* src;
    int32_t src_bytes;
    int32_t pos;      // next unread input byte
    uint32_t buffer;  // remaining bits of the current word above a 1 marker; 1 = used up
};

inline CodecBitReader MakeCodecBitReader(const uint8_t* src, int32_t src_bytes) {
    return CodecBitReader{src, src_bytes < 0 ? 0 : src_bytes, 0, 1};
}

// 0 or 1; -1 once the input cannot supply the next word.
inline int32_t ReadCodecBit(CodecBitReader& in) {
    int32_t bit = int32_t(in.buffer & 1);
    in.buffer >>= 1;
    if (in.buffer == 0) {
        // The bit just taken was the marker: the word is used up.
        if (in.src_bytes - in.pos < 2) return -1;
        uint32_t word = uint32_t(in.src[in.pos]) | (uint32_t(in.src[in.pos + 1]) << 8);
        in.pos += 2;
        bit = int32_t(word & 1);
        in.buffer = (word >> 1) | 0x8000u;
    }
    return bit;
}

// 0 … 255; -1 at the end of the input.
inline int32_t ReadCodecByte(CodecBitReader& in) {
    if (in.pos >= in.src_bytes) return -1;
    return in.src[in.pos++];
}

// Reads `count` bits, the first one least significant; -1 at the end of the input.
inline int32_t ReadCodecBitsLow(CodecBitReader& in, int32_t count) {
    int32_t value = 0;
    for (int32_t k = 0; k < count; ++k) {
        int32_t bit = ReadCodecBit(in);
        if (bit < 0) return -1;
        value |= bit << k;
    }
    return value;
}
