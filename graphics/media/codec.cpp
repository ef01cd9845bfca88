#include "graphics/media/codec.h"

#include <cstring>

#include "graphics/media/codec_bits.h"

// Runs of this length are the longest single code; the 3-bit count 0 stands for it.
static constexpr int32_t kLongRunPixels = 22;
// Longest run that the 3-bit count states directly.
static constexpr int32_t kShortRunMaxPixels = 7;

int32_t DecodeImage(uint8_t* dst, const uint8_t* src, int32_t src_bytes, int32_t size_pixels,
                    int32_t width_pixels) {
    if (size_pixels <= 0) return 0;
    const int32_t size = size_pixels;
    const int32_t width = (width_pixels > size || width_pixels <= 1) ? size : width_pixels;
    CodecBitReader in = MakeCodecBitReader(src, src_bytes);
    int32_t j = 0;
    while (j < size) {
        int32_t bit = ReadCodecBit(in);
        if (bit < 0) break;
        if (bit == 0) {  // 0 b: literal pixel b
            int32_t literal = ReadCodecByte(in);
            if (literal < 0) break;
            dst[j++] = uint8_t(literal);
            continue;
        }
        int32_t from_above = ReadCodecBit(in);
        if (from_above < 0) break;
        int32_t counted = ReadCodecBit(in);
        if (counted < 0) break;
        int32_t n = 1;
        if (counted == 1) {
            n = ReadCodecBitsLow(in, 3);
            if (n < 0) break;
            if (n == 0) n = kLongRunPixels;
        }
        // Codes that would reach before the first pixel only come from damaged data: they end
        // the image like an early end of the stream.
        if (from_above == 0) {
            if (counted == 1 && n == 1) {  // 1 0 1 (1): the pixel two back
                if (j < 2) break;
                dst[j] = dst[j - 2];
                ++j;
                continue;
            }
            // 1 0 0: one copy; 1 0 1 (n): n copies of the previous pixel, cut at the end
            if (j < 1) break;
            int32_t run = n < size - j ? n : size - j;
            std::memset(dst + j, dst[j - 1], size_t(run));
            j += run;
            continue;
        }
        if (counted == 1 && n == 1) {  // 1 1 1 (1): the pixel above-right
            if (j < width - 1) break;
            dst[j] = dst[j - width + 1];
            ++j;
            continue;
        }
        // 1 1 0: one pixel; 1 1 1 (n): n pixels, each copied from straight above
        if (j < width) break;
        int32_t run = n < size - j ? n : size - j;
        for (int32_t k = 0; k < run; ++k, ++j) dst[j] = dst[j - width];
    }
    return in.pos;
}

namespace {

// Packs code bits into 16-bit words with each word's literal bytes written right behind it,
// the order in which the decoder meets them. A word's place is reserved when its first bit
// arrives and filled in once the word is complete.
struct CodeWriter {
    uint8_t* dst;
    int32_t out;
    int32_t word_pos;
    uint32_t word;
    int32_t bit_count;  // bits in the current word; 16 = full or none started
};

void StoreWord(CodeWriter& w) {
    w.dst[w.word_pos] = uint8_t(w.word);
    w.dst[w.word_pos + 1] = uint8_t(w.word >> 8);
}

void PutBit(CodeWriter& w, uint32_t bit) {
    if (w.bit_count == 16) {
        if (w.word_pos >= 0) StoreWord(w);
        w.word_pos = w.out;
        w.out += 2;
        w.word = 0;
        w.bit_count = 0;
    }
    w.word |= bit << w.bit_count;
    ++w.bit_count;
}

void PutLiteral(CodeWriter& w, uint8_t pixel) {
    PutBit(w, 0);
    w.dst[w.out++] = pixel;
}

// 1, family bit, then either 0 (one pixel) or 1 and the 3-bit count, low bit first.
void PutCopy(CodeWriter& w, uint32_t from_above, int32_t count_code) {
    PutBit(w, 1);
    PutBit(w, from_above);
    if (count_code < 0) {
        PutBit(w, 0);
        return;
    }
    PutBit(w, 1);
    for (int32_t k = 0; k < 3; ++k) PutBit(w, uint32_t(count_code >> k) & 1);
}

// A run of `run` pixels from the previous pixel (from_above 0) or from above (1).
void PutRun(CodeWriter& w, uint32_t from_above, int32_t run) {
    while (run > 0) {
        if (run == 1) {
            PutCopy(w, from_above, -1);
            return;
        }
        if (run >= kLongRunPixels) {
            PutCopy(w, from_above, 0);
            run -= kLongRunPixels;
            continue;
        }
        int32_t n = run < kShortRunMaxPixels ? run : kShortRunMaxPixels;
        PutCopy(w, from_above, n);
        run -= n;
    }
}

// Pixels from j on that equal the pixel before j.
int32_t RunOfPrevious(const uint8_t* p, int32_t j, int32_t size) {
    uint8_t previous = p[j - 1];
    int32_t k = j;
    while (k < size && p[k] == previous) ++k;
    return k - j;
}

// Pixels from j on that each equal the pixel one row above them.
int32_t RunOfAbove(const uint8_t* p, int32_t j, int32_t size, int32_t width) {
    int32_t k = j;
    while (k < size && p[k] == p[k - width]) ++k;
    return k - j;
}

}  // namespace

int32_t EncodeImage(uint8_t* dst, const uint8_t* src, int32_t size_pixels, int32_t width_pixels) {
    if (size_pixels < 1) return 0;
    const int32_t size = size_pixels;
    const int32_t width = (width_pixels > size || width_pixels <= 1) ? size : width_pixels;
    CodeWriter w{dst, 0, -1, 0, 16};

    // The first row's worth of steps never looks up: it guarantees that a whole row lies
    // behind every later step (each step codes at least one pixel).
    PutLiteral(w, src[0]);
    int32_t j = 1;
    for (int32_t step = 1; step < width && j < size; ++step) {
        int32_t run = RunOfPrevious(src, j, size);
        if (run > 0) {
            PutRun(w, 0, run);
            j += run;
        } else if (j >= 2 && src[j] == src[j - 2]) {
            PutCopy(w, 0, 1);
            ++j;
        } else {
            PutLiteral(w, src[j]);
            ++j;
        }
    }
    while (j < size) {
        int32_t run = RunOfPrevious(src, j, size);
        int32_t above = RunOfAbove(src, j, size, width);
        if (run == 0 && above == 0) {
            if (src[j] == src[j - 2]) {
                PutCopy(w, 0, 1);
            } else if (src[j] == src[j - width + 1]) {
                PutCopy(w, 1, 1);
            } else {
                PutLiteral(w, src[j]);
            }
            ++j;
        } else if (run >= above) {
            PutRun(w, 0, run);
            j += run;
        } else {
            PutRun(w, 1, above);
            j += above;
        }
    }
    if (w.word_pos >= 0) StoreWord(w);
    return w.out;
}
