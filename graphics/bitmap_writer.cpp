// Writing a picture as a run-length encoded 8-bit bitmap file with the system's palette.
#include <climits>
#include <cstring>

#include "graphics/file_bytes.h"
#include "graphics/media/colour.h"
#include "graphics/picture_file.h"
#include "startup/base/memory.h"

namespace {

constexpr int32_t kMaxRun = 255;

// The encoder of one row: maximal runs of equal pixels, short runs gathered with single pixels
// into absolute blocks.
class RowEncoder {
public:
    explicit RowEncoder(uint8_t* out) : out_(out) {}

    // Encodes `width` pixels and the end-of-line code; returns the bytes written.
    int64_t Encode(const uint8_t* row, int32_t width) {
        int32_t i = 0;
        while (i < width) {
            int32_t run = 1;
            while (i + run < width && run < kMaxRun && row[i + run] == row[i]) ++run;
            // A run of 2 or 3 joins a block that already holds at least as many pixels, as
            // an absolute block costs less than breaking it for an encoded pair or triple.
            if (run == 1 || (run <= 3 && block_count_ >= run)) {
                for (int32_t k = 0; k < run; ++k) Join(row + i + k);
            } else {
                FlushBlock();
                Put(uint8_t(run), row[i]);
            }
            i += run;
        }
        FlushBlock();
        Put(0, 0);
        return written_;
    }

private:
    void Put(uint8_t a, uint8_t b) {
        out_[written_++] = a;
        out_[written_++] = b;
    }
    // Adds one pixel to the block; a block of 255 pixels is written out at once, since its
    // count must fit one byte.
    void Join(const uint8_t* pixel) {
        if (block_count_ == 0) block_ = pixel;
        if (++block_count_ == kMaxRun) FlushBlock();
    }
    void FlushBlock() {
        if (block_count_ >= 3) {
            Put(0, uint8_t(block_count_));
            std::memcpy(out_ + written_, block_, size_t(block_count_));
            written_ += block_count_;
            if (block_count_ & 1) out_[written_++] = 0;
        } else {
            // One or two pixels cannot be an absolute block: each becomes a run of one.
            for (int32_t k = 0; k < block_count_; ++k) Put(1, block_[k]);
        }
        block_count_ = 0;
    }

    uint8_t* out_;
    int64_t written_ = 0;
    const uint8_t* block_ = nullptr;
    int32_t block_count_ = 0;
};

// The most bytes a row of `width` pixels takes: two for each pixel (a block of one or two
// single pixels) and the end-of-line code.
int64_t RowBoundBytes(int32_t width) {
    return 2 * int64_t(width) + 2;
}

}  // namespace

uint8_t* WritePictureFile(Picture* picture, int64_t* size_bytes) {
    const uint8_t* pixels = UnpackPicture(picture);
    const int32_t width = picture->width;
    const int32_t height = picture->height;
    // Room for the header and a few rows; grown as rows are added, so that a large picture of
    // long runs does not reserve its worst case.
    int64_t capacity = kPictureFileHeaderBytes + 2 + 4 * RowBoundBytes(width);
    auto* out = static_cast<uint8_t*>(Allocate(int32_t(capacity)));
    int64_t n = 0;  // bytes of encoded rows
    for (int32_t y = 0; y < height; ++y) {
        const int64_t needed = kPictureFileHeaderBytes + n + RowBoundBytes(width) + 2;
        if (needed > capacity) {
            // Even the worst case of a picture of 32767 x 32767 fits an int32.
            capacity = capacity * 2 > needed ? capacity * 2 : needed;
            if (capacity > INT32_MAX) capacity = INT32_MAX;
            out = static_cast<uint8_t*>(Reallocate(out, int32_t(capacity)));
        }
        RowEncoder encoder(out + kPictureFileHeaderBytes + n);
        n += encoder.Encode(pixels + int64_t(y) * width, width);
    }
    out[kPictureFileHeaderBytes + n++] = 0;  // end of bitmap
    out[kPictureFileHeaderBytes + n++] = 1;

    uint8_t* h = out;
    std::memset(h, 0, kPictureFileHeaderBytes);
    h[0] = 'B';
    h[1] = 'M';
    StoreLe32(h + 2, uint32_t(kPictureFileHeaderBytes + n));
    StoreLe32(h + 10, kPictureFileHeaderBytes);
    StoreLe32(h + 14, 40);
    StoreLe32(h + 18, uint32_t(width));
    StoreLe32(h + 22, uint32_t(height));
    StoreLe16(h + 26, 1);
    StoreLe16(h + 28, 8);
    StoreLe32(h + 30, 1);  // 8-bit run-length encoding
    StoreLe32(h + 34, uint32_t(n));
    StoreLe32(h + 46, kPaletteColours);
    StoreLe32(h + 50, kPaletteColours);
    for (int32_t k = 0; k < kPaletteColours; ++k)
        StoreLe32(h + 54 + 4 * k, DisplayHeader.colours[k]);
    static_assert(54 + 4 * kPaletteColours == kPictureFileHeaderBytes);
    *size_bytes = kPictureFileHeaderBytes + n;
    return out;
}
