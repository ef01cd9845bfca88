#include "graphics/media/loader_unpack.h"

#include "graphics/media/codec_bits.h"

// A length byte of this value marks the end of the packed data.
static constexpr int32_t kEndMarker = 255;

// Match length: bit c gives 2 + c, each further 1 adds 2 (the one read at 22 or more is the
// last), then 7 escapes to a byte and longer unary lengths lose one. 0 = end of data.
static int32_t ReadMatchLength(CodecBitReader& in) {
    int32_t c = ReadCodecBit(in);
    if (c < 0) return 0;
    int32_t n = 2 + c;
    for (;;) {
        int32_t bit = ReadCodecBit(in);
        if (bit < 0) return 0;
        if (bit == 0) break;
        bool last = n >= 22;
        n += 2;
        if (last) break;
    }
    if (n == 7) {
        int32_t d = ReadCodecByte(in);
        if (d < 0 || d == kEndMarker) return 0;
        return d + 25;
    }
    return n > 7 ? n - 1 : n;
}

// High part of a match distance (0 … 31) in its prefix code; -1 at the end of the input.
static int32_t ReadDistanceHigh(CodecBitReader& in) {
    int32_t bit = ReadCodecBit(in);
    if (bit < 0) return -1;
    if (bit == 1) return 0;
    int32_t v = 0;
    for (int32_t k = 0; k < 3; ++k) {  // most significant first
        bit = ReadCodecBit(in);
        if (bit < 0) return -1;
        v = (v << 1) | bit;
    }
    if (v <= 1) return v + 1;
    if ((bit = ReadCodecBit(in)) < 0) return -1;
    int32_t t = 2 * v + bit - 1;
    if (t <= 6) return t;
    if ((bit = ReadCodecBit(in)) < 0) return -1;
    int32_t u = 2 * t + bit - 7;
    if (u <= 13) return u;
    if ((bit = ReadCodecBit(in)) < 0) return -1;
    return 2 * u + bit - 14;
}

int32_t UnpackLoader(uint8_t* dst, int32_t dst_bytes, const uint8_t* src, int32_t src_bytes) {
    CodecBitReader in = MakeCodecBitReader(src, src_bytes);
    int32_t out = 0;
    while (out < dst_bytes) {
        int32_t bit = ReadCodecBit(in);
        if (bit < 0) break;
        if (bit == 0) {
            int32_t literal = ReadCodecByte(in);
            if (literal < 0) break;
            dst[out++] = uint8_t(literal);
            continue;
        }
        int32_t length = ReadMatchLength(in);
        if (length == 0) break;
        // Two-byte matches are always near: they carry no high part.
        int32_t high = length == 2 ? 0 : ReadDistanceHigh(in);
        if (high < 0) break;
        int32_t low = ReadCodecByte(in);
        if (low < 0) break;
        int32_t distance = 256 * high + low;
        if (distance > out) break;
        // Byte by byte, so a match overlapping its own output repeats the pattern.
        for (int32_t k = 0; k < length && out < dst_bytes; ++k, ++out) {
            dst[out] = dst[out - distance];
        }
    }
    return out;
}
