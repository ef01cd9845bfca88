#include "graphics/dib_pixels.h"

#include <climits>
#include <cstring>

#include "graphics/file_bytes.h"
#include "graphics/media/colour.h"
#include "startup/base/memory.h"

namespace {

// The rows of the data one at a time; a row that the data does not hold in full is copied
// into a scratch row completed with zero bytes.
class RowReader {
public:
    explicit RowReader(const DibRows& rows) : rows_(rows) {}
    ~RowReader() { Free(scratch_); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    const uint8_t* Row(int32_t y) {
        const int64_t start = int64_t(y) * rows_.stride_bytes;
        if (HasBytes(rows_.data_bytes, start, rows_.stride_bytes)) return rows_.data + start;
        if (scratch_ == nullptr)
            scratch_ = static_cast<uint8_t*>(Allocate(int32_t(rows_.stride_bytes)));
        std::memset(scratch_, 0, size_t(rows_.stride_bytes));
        if (start < rows_.data_bytes) {
            std::memcpy(scratch_, rows_.data + start, size_t(rows_.data_bytes - start));
        }
        return scratch_;
    }

private:
    const DibRows& rows_;
    uint8_t* scratch_ = nullptr;
};

// Depths up to 8 bits without dithering: each value through DibIndexMap.
template <int32_t kBits>
void MapIndexedRows(RowReader& reader, Picture* picture) {
    const int32_t width = picture->width;
    for (int32_t y = 0; y < picture->height; ++y) {
        const uint8_t* row = reader.Row(y);
        uint8_t* out = picture->pixels + int64_t(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t value;
            if constexpr (kBits == 1) {
                value = (row[x >> 3] >> (7 - (x & 7))) & 1;
            } else if constexpr (kBits == 4) {
                value = x & 1 ? row[x >> 1] & 15 : row[x >> 1] >> 4;
            } else {
                value = row[x];
            }
            out[x] = DibIndexMap[value];
        }
    }
}

// One pixel as a colour: its channels, or the palette index of a special colour.
struct Sample {
    int32_t blue;
    int32_t green;
    int32_t red;
    int32_t special;  // 0 transparent, 1 shadow, -1 an ordinary colour
};

// The transparent and shadow colours are recognised by the low 24 bits of (blue, green, red).
Sample SampleOfEntry(uint32_t bgr) {
    const uint32_t colour = bgr & 0xFFFFFFu;
    const int32_t special = colour == kTransparentEntry ? kIndexTransparent
                            : colour == kShadowEntry    ? kIndexShadow
                                                        : -1;
    return {int32_t(bgr & 255), int32_t((bgr >> 8) & 255), int32_t((bgr >> 16) & 255), special};
}

template <int32_t kBits>
Sample SampleAt(const uint8_t* row, int32_t x, const DibRows& rows) {
    if constexpr (kBits == 8) {
        // Only dithered 8-bit pixels come here: a value past the colour count takes entry 0.
        int64_t value = row[x];
        if (value >= rows.colour_count) value = 0;
        const uint32_t entry =
            HasBytes(rows.colour_bytes, 4 * value, 4) ? LoadLe32(rows.colours + 4 * value) : 0;
        return SampleOfEntry(entry);
    } else if constexpr (kBits == 16) {
        // Five bits a channel, widened to eight; 16-bit pixels have no special colours.
        const uint32_t v = LoadLe16(row + 2 * x);
        const auto widen = [](uint32_t c) { return int32_t((c << 3) | (c >> 2)); };
        return {widen(v & 31), widen((v >> 5) & 31), widen((v >> 10) & 31), -1};
    } else {
        const uint8_t* p = row + (kBits / 8) * x;
        return SampleOfEntry(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
    }
}

int32_t Clamp255(int32_t v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Colour depths, and dithered 8 bits: the nearest palette colour of each pixel, or with
// `dither` the error diffusion over the pixel to the left and the two below (the previous file
// row). One buffer of (width + 2) slots of (blue, green, red) errors serves both rows: slot
// x + 1 holds column x, of this row left of the pixel and of the previous row from it on.
template <int32_t kBits>
void ConvertColourRows(RowReader& reader, const DibRows& rows, bool dither, Picture* picture) {
    const int32_t width = picture->width;
    int32_t* errors = nullptr;
    if (dither) {
        const int32_t error_bytes = int32_t((int64_t(width) + 2) * 3 * sizeof(int32_t));
        errors = static_cast<int32_t*>(Allocate(error_bytes));
        std::memset(errors, 0, size_t(error_bytes));
    }
    for (int32_t y = 0; y < picture->height; ++y) {
        const uint8_t* row = reader.Row(y);
        uint8_t* out = picture->pixels + int64_t(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            const Sample s = SampleAt<kBits>(row, x, rows);
            if (!dither) {
                out[x] = s.special >= 0 ? uint8_t(s.special) : NearestIndex(s.red, s.green, s.blue);
                continue;
            }
            int32_t* e = errors + 3 * (int64_t(x) + 1);
            if (s.special >= 0) {
                out[x] = uint8_t(s.special);
                e[0] = e[1] = e[2] = 0;
                continue;
            }
            const int32_t channel[3] = {s.blue, s.green, s.red};
            int32_t corrected[3];
            for (int32_t k = 0; k < 3; ++k) {
                corrected[k] = Clamp255(channel[k] - 5 * (e[k - 3] + e[k] + e[k + 3]) / 8);
            }
            const uint8_t index = NearestIndex(corrected[2], corrected[1], corrected[0]);
            const uint32_t chosen = DisplayHeader.colours[index];
            for (int32_t k = 0; k < 3; ++k) {
                e[k] = int32_t((chosen >> (8 * k)) & 255) - channel[k];
            }
            out[x] = index;
        }
    }
    Free(errors);
}

}  // namespace

void ConvertDibRows(const DibRows& rows, bool dither, Picture** place) {
    if (rows.bits_per_pixel == 8 && !dither && rows.stride_bytes == (*place)->width) {
        // Unpadded values, one per pixel, as the file's pixels of the picture.
        const int64_t given = rows.data_bytes < INT32_MAX ? rows.data_bytes : INT32_MAX;
        return SetPicturePixelsFromFile(place, rows.data, int32_t(given));
    }
    Picture* picture = *place;
    RowReader reader(rows);
    switch (rows.bits_per_pixel) {
        case 1:
            return MapIndexedRows<1>(reader, picture);
        case 4:
            return MapIndexedRows<4>(reader, picture);
        case 8:
            if (dither) return ConvertColourRows<8>(reader, rows, true, picture);
            return MapIndexedRows<8>(reader, picture);
        case 16:
            return ConvertColourRows<16>(reader, rows, dither, picture);
        case 24:
            return ConvertColourRows<24>(reader, rows, dither, picture);
        case 32:
            return ConvertColourRows<32>(reader, rows, dither, picture);
        default:
            return;
    }
}
