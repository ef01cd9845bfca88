// Reading bitmap files, and the choice between a bitmap and a video file.
#include <cstring>

#include "graphics/dib_pixels.h"
#include "graphics/file_bytes.h"
#include "graphics/media/colour.h"
#include "graphics/picture_file.h"
#include "startup/base/memory.h"
#include "startup/base/process.h"

namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr int64_t kInfoHeaderBytes = 40;

enum Compression : uint32_t { kNoCompression = 0, kRunLength8 = 1, kRunLength4 = 2 };

bool ValidHeader(const DibHeader& h) {
    // A side of 32768 is refused: a picture's sides are int16.
    if (h.width_pixels < 1 || h.width_pixels > kMaxPictureSidePixels) return false;
    // Rows bottom-up only: a negative height (top-down rows) is refused here.
    if (h.height_pixels < 1 || h.height_pixels > kMaxPictureSidePixels) return false;
    if (h.planes != 1) return false;
    switch (h.bits_per_pixel) {
        case 1:
        case 16:
        case 24:
        case 32:
            return h.compression == kNoCompression;
        case 4:
            return h.compression == kNoCompression || h.compression == kRunLength4;
        case 8:
            return h.compression == kNoCompression || h.compression == kRunLength8;
        default:
            return false;
    }
}

// Writes `count` pixels of a run at (x, y) of the value image, cut at the end of the row.
// For 4 bits the run alternates the high and the low nibble of `value`, high first.
void PutRun(uint8_t* row, int64_t x, int64_t count, int32_t width, int32_t bits, uint8_t value) {
    if (x >= width) return;
    const int64_t n = count < width - x ? count : width - x;
    if (bits == 8) {
        std::memset(row + x, value, size_t(n));
        return;
    }
    const uint8_t high = value >> 4, low = value & 15;
    for (int64_t i = 0; i < n; ++i) row[x + i] = i & 1 ? low : high;
}

// Writes the `count` pixels of an absolute run from `src` (one per byte, or two per byte for
// 4 bits, high nibble first), cut at the end of the row.
void PutAbsolute(uint8_t* row, int64_t x, int64_t count, int32_t width, int32_t bits,
                 const uint8_t* src) {
    if (x >= width) return;
    const int64_t n = count < width - x ? count : width - x;
    if (bits == 8) {
        std::memcpy(row + x, src, size_t(n));
        return;
    }
    for (int64_t i = 0; i < n; ++i) row[x + i] = i & 1 ? src[i >> 1] & 15 : src[i >> 1] >> 4;
}

}  // namespace

void ExpandRunLength(const uint8_t* data, int64_t data_bytes, int32_t bits_per_pixel,
                     int32_t width_pixels, int32_t height_pixels, uint8_t* values) {
    const int32_t width = width_pixels;
    std::memset(values, 0, size_t(int64_t(width) * height_pixels));
    int64_t x = 0, y = 0, pos = 0;
    while (y < height_pixels && data_bytes - pos >= 2) {
        const uint8_t count = data[pos];
        const uint8_t code = data[pos + 1];
        pos += 2;
        uint8_t* row = values + y * width;
        if (count > 0) {  // an encoded run: count pixels of one value (or nibble pair)
            PutRun(row, x, count, width, bits_per_pixel, code);
            x += count;
        } else if (code == 0) {  // end of line
            x = 0;
            ++y;
        } else if (code == 1) {  // end of bitmap
            break;
        } else if (code == 2) {  // delta: right dx, up dy
            if (data_bytes - pos < 2) break;
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else {  // an absolute run of `code` pixels, its bytes padded to an even count
            const int64_t run_bytes = bits_per_pixel == 8 ? code : (code + 1) / 2;
            const int64_t present = run_bytes < data_bytes - pos ? run_bytes : data_bytes - pos;
            const int64_t pixels = bits_per_pixel == 8 ? present : present * 2;
            PutAbsolute(row, x, pixels < code ? pixels : code, width, bits_per_pixel, data + pos);
            if (present < run_bytes) break;  // the data ends inside the run
            x += code;
            pos += (run_bytes + 1) & ~int64_t(1);
        }
    }
}

int64_t ReadBitmapFile(const uint8_t* bytes, int64_t size, Picture** result, bool dither) {
    AddRef(EmptyPicture);
    Release(*result);
    *result = EmptyPicture;
    if (!HasBytes(size, 0, kFileHeaderBytes) || bytes[0] != 'B' || bytes[1] != 'M') {
        return kFileFormInvalid;
    }
    // Shorter than the 40-byte information header is refused, where the original took
    // 30 … 39 bytes and read the header past them.
    const int64_t length = int64_t(LoadLe32(bytes + 2)) - kFileHeaderBytes;
    if (length < kInfoHeaderBytes || length > kMaxBitmapBytes) return kFileFormInvalid;
    if (!HasBytes(size, kFileHeaderBytes, length)) return kFileFormInvalid;
    const uint8_t* file = bytes + kFileHeaderBytes;

    const DibHeader header = ReadDibHeader(file);
    if (!ValidHeader(header)) return kFileFormInvalid;
    const int32_t bits = header.bits_per_pixel;
    int64_t colour_count = header.colours_used;
    if (colour_count == 0) colour_count = int64_t(1) << bits;
    if (bits > 8) colour_count = 0;
    // The colour table follows the 40-byte header and the pixels follow the table, whatever
    // the header's own size and the pixel-data offset say.
    const int64_t after_header = length - kInfoHeaderBytes;
    const int64_t table_bytes = 4 * colour_count;
    const uint8_t* colours = file + kInfoHeaderBytes;
    const int64_t colour_bytes = table_bytes < after_header ? table_bytes : after_header;
    const int64_t pixel_bytes = after_header > table_bytes ? after_header - table_bytes : 0;
    const uint8_t* pixels = colours + colour_bytes;

    NewPicture(result, header.width_pixels, header.height_pixels);
    if (bits <= 8) MapDibColours(header, colours, int32_t(colour_bytes));

    DibRows rows = {pixels,      pixel_bytes, DibStrideBytes(header.width_pixels, bits),
                    bits,        colours,     colour_count,
                    colour_bytes};
    uint8_t* expanded = nullptr;
    if (header.compression != kNoCompression) {
        // Run-length data becomes one value a pixel; 4-bit values are never dithered.
        const int64_t count = int64_t(header.width_pixels) * header.height_pixels;
        expanded = static_cast<uint8_t*>(Allocate(int32_t(count)));
        ExpandRunLength(pixels, pixel_bytes, bits, header.width_pixels, header.height_pixels,
                        expanded);
        rows = {expanded, count, header.width_pixels, 8, colours, colour_count, colour_bytes};
        if (bits == 4) dither = false;
    }
    ConvertDibRows(rows, dither, result);
    Free(expanded);
    return kFileHeaderBytes + length;
}

int64_t ReadPictureFile(const uint8_t* bytes, int64_t size, Picture** result, bool dither) {
    if (HasBytes(size, 0, kFileHeaderBytes) && bytes[0] == 'B' && bytes[1] == 'M') {
        return ReadBitmapFile(bytes, size, result, dither);
    }
    return ReadVideoFrame(bytes, size, result, dither);
}

int64_t ReadPictureFileInto(const uint8_t* bytes, int64_t size, void* context) {
    return ReadPictureFile(bytes, size, static_cast<Picture**>(context), DitherPictures != 0);
}
