/*
 * Converts sprite definitions to and from one packed, little-endian byte layout. Loading checks
 * the header fields and proves that the pixels fit both the input and one memory block before it
 * allocates anything, then maps the colours, unpacks the pixels if needed and cuts them into
 * pictures. Saving goes the other way: it lays the pictures end to end in one buffer, encodes that
 * buffer as a single image and puts header and colour table before it. The two directions share
 * the byte helpers and field offsets, so a change to one must be matched in the other.
 */
#include "graphics/sprite_file.h"

#include <cstring>

#include "graphics/media/codec.h"
#include "graphics/media/colour.h"
#include "startup/base/memory.h"

namespace {

// The largest block the memory manager hands out, with room for its bookkeeping.
constexpr int64_t kMaxBlockBytes = 0x7FFFFFFF - 64;

constexpr uint8_t kSpriteFileMagic[4] = {'W', 'S', 'P', 'R'};
constexpr uint32_t kMaxPhases = 2048;
constexpr uint32_t kMaxDirections = 1024;
constexpr uint32_t kMaxRestPhases = 1024;
constexpr uint32_t kMaxWalkingPhases = 1024;
// Picture sizes are int16 fields.
constexpr uint32_t kMaxSidePixels = 32767;
constexpr int32_t kMaxDelay_ms = 3600000;
constexpr double kMaxStepsPerCell = 1000000;
constexpr uint32_t kMinColours = 10;
constexpr uint32_t kMaxColours = 256;

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
// Each byte is widened before its shift; a byte of 0x80 or more shifted by 24 as a plain int would
// reach the sign bit.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The low word comes first. Copying the bits with memcpy avoids reading the bytes through a double
// pointer, which alignment and aliasing rules forbid.
double F64(const uint8_t* p) {
    uint64_t bits = U32(p) | uint64_t(U32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
// Only the low 16 bits are kept, so callers must pass values below 65536.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

// The most pixels that n bytes of codec data can give: the longest code, a run of 22 pixels,
// takes 6 bits, so a byte yields at most 22 x 8 / 6 pixels; one run more covers the rest of a
// word.
int64_t MaxDecodedPixels(int64_t n) {
    // Worked example: 3 bytes are 24 bits, so 4 codes plus the spare one, 5 x 22 = 110 pixels at
    // most.
    return (n * 8 / 6 + 1) * 22;
}

}  // namespace

bool LoadSpriteFromFile(const uint8_t* bytes, int64_t size_bytes, SpriteDef** def,
                        int64_t* end_bytes) {
    Release(*def);
    *def = EmptySpriteDef;
    // The caller's place counts as a holder of the shared definition, so every early return below
    // can leave without undoing anything.
    AddRef(EmptySpriteDef);
    *end_bytes = 0;
    // The fixed-offset reads below need all 40 header bytes.
    if (size_bytes < kSpriteFileHeaderBytes) return false;
    if (std::memcmp(bytes, kSpriteFileMagic, 4) != 0) return false;
    const uint32_t phases = U32(bytes + 4);
    const uint32_t directions = U32(bytes + 8);
    const uint32_t rest = U32(bytes + 12);
    const uint32_t width = U16(bytes + 16);
    const uint32_t height = U16(bytes + 18);
    // Read as signed, a stored value of 0x80000000 or more turns negative and fails the range
    // check below.
    const int32_t delay_ms = int32_t(U32(bytes + 20));
    const int32_t level = int32_t(U32(bytes + 24));
    const double steps = F64(bytes + 28);
    const uint32_t colours = U16(bytes + 36);
    const uint32_t compression = U16(bytes + 38);
    if (phases < 1 || phases > kMaxPhases || directions < 1 || directions > kMaxDirections) {
        return false;
    }
    // rest > phases is tested before the subtraction, which is unsigned and would wrap. The last
    // test also means that 2048 phases are accepted only with exactly 1024 rest phases.
    if (rest < 1 || rest > kMaxRestPhases || rest > phases || phases - rest > kMaxWalkingPhases) {
        return false;
    }
    // Mended: a side of 32768 once passed the check and then did not fit the picture's int16
    // size; it fails like any other size out of range.
    if (width < 1 || width > kMaxSidePixels || height < 1 || height > kMaxSidePixels) return false;
    if (delay_ms < 0 || delay_ms > kMaxDelay_ms) return false;
    if (!(steps >= 0 && steps <= kMaxStepsPerCell)) return false;  // NaN fails too
    if (colours < kMinColours || colours > kMaxColours || compression > 1) return false;

    int64_t at = kSpriteFileHeaderBytes;
    const int64_t colour_bytes = 4 * int64_t(colours);
    // Comparing with what is left, instead of adding to the position, keeps the test free of
    // overflow.
    if (colour_bytes > size_bytes - at) return false;
    const uint8_t* colour_entries = bytes + at;
    at += colour_bytes;

    // Mended: sizes are computed in 64 bits, and pixels that the data cannot hold (or that
    // no block takes) fail here instead of overflowing or running out of memory.
    const int64_t picture_count = int64_t(phases) * directions;
    const int64_t picture_pixels = int64_t(width) * height;
    // The limits above keep this below 2^51: at most 2^21 pictures of fewer than 2^30 pixels each.
    const int64_t total_pixels = picture_count * picture_pixels;
    // Past this test the pixel count fits an int32, which the narrowing casts below rely on.
    if (total_pixels > kMaxBlockBytes) return false;
    const uint8_t* data = nullptr;
    int64_t data_bytes = 0;
    int64_t end = 0;
    if (compression == 1) {
        if (size_bytes - at < 4) return false;
        data_bytes = U32(bytes + at);
        at += 4;
        if (data_bytes > size_bytes - at) return false;
        // 100 bytes of data allow (133 + 1) x 22 = 2948 pixels, so a single 64 x 64 picture (4096)
        // claimed for them is refused before any allocation.
        if (total_pixels > MaxDecodedPixels(data_bytes)) return false;
        data = bytes + at;
        end = at + data_bytes;
    } else {
        if (total_pixels > size_bytes - at) return false;
        end = at + total_pixels;
    }

    // The file's colours, with its first entry (and, in a full table, its second) standing
    // for transparent and shadow.
    uint8_t entries[4 * kMaxColours];
    std::memcpy(entries, colour_entries, size_t(colour_bytes));
    Put32(entries, DisplayHeader.colours[kIndexTransparent]);
    if (colours >= uint32_t(kSpriteFileColours)) {
        Put32(entries + 4, DisplayHeader.colours[kIndexShadow]);
    }
    // The colour table is presented as that of an 8-bit bitmap, so the bitmap colour mapping can
    // take it.
    DibHeader header = {};
    header.header_bytes = sizeof(DibHeader);
    header.width_pixels = int32_t(width);
    header.height_pixels = int32_t(height);
    header.planes = 1;
    header.bits_per_pixel = 8;
    header.colours_used = colours;
    MapDibColours(header, entries, int32_t(colour_bytes));

    const uint8_t* pixels = bytes + at;
    uint8_t* decoded = nullptr;
    if (compression == 1) {
        decoded = static_cast<uint8_t*>(Allocate(int32_t(total_pixels)));
        // Pixels the data does not reach stay 0.
        std::memset(decoded, 0, size_t(total_pixels));
        // The count is an unsigned 32-bit value but the decoder takes an int32. The end position
        // was computed from the full count, so clamping here does not shorten it.
        const int32_t src_bytes = data_bytes > INT32_MAX ? INT32_MAX : int32_t(data_bytes);
        DecodeImage(decoded, data, src_bytes, int32_t(total_pixels), int32_t(width));
        pixels = decoded;
    }
    SpriteDef* made = NewSpriteDef(int32_t(phases), int32_t(directions));
    made->rest_phases = int32_t(rest);
    made->delay_ms = delay_ms;
    made->level = level;
    made->steps_per_cell = steps;
    for (int64_t p = 0; p < picture_count; ++p) {
        // The new definition's picture places already hold references, which must be given up
        // before they are overwritten.
        Release(made->pictures[p]);
        made->pictures[p] = NewPicture(int32_t(width), int32_t(height));
        SetPicturePixelsFromFile(&made->pictures[p], pixels + p * picture_pixels,
                                 int32_t(picture_pixels));
    }
    // Frees decoded rather than pixels, because for uncompressed data pixels points into the
    // caller's bytes.
    Free(decoded);
    // Gives back the reference to the shared empty definition taken at the start; the new
    // definition's own reference then passes to the caller.
    Release(*def);
    *def = made;
    *end_bytes = end;
    return true;
}

bool SaveSpriteToFile(SpriteDef* def, uint8_t** bytes, int32_t* size_bytes) {
    const Picture* first = def->pictures[0];
    const int32_t width = first->width;
    const int32_t height = first->height;
    const int64_t picture_count = int64_t(def->phases) * def->directions;
    const int64_t picture_pixels = int64_t(width) * height;
    const int64_t total_pixels = picture_count * picture_pixels;
    if (total_pixels > kMaxBlockBytes) return false;
    // The bound function takes an int32, so the pixel limit has to be checked first.
    const int64_t out_limit =
        kSpriteFileWrittenHeaderBytes + int64_t(EncodedImageBoundBytes(int32_t(total_pixels)));
    if (out_limit > kMaxBlockBytes) return false;

    uint8_t* pixels = static_cast<uint8_t*>(Allocate(int32_t(total_pixels)));
    for (int64_t p = 0; p < picture_count; ++p) {
        Picture* picture = def->pictures[p];
        const uint8_t* from = UnpackPicture(picture);
        uint8_t* to = pixels + p * picture_pixels;
        if (picture->width == width && picture->height == height) {
            std::memcpy(to, from, size_t(picture_pixels));
            continue;
        }
        // A picture of another size (never one of a loaded definition) keeps what fits.
        std::memset(to, 0, size_t(picture_pixels));
        const int32_t w = picture->width < width ? picture->width : width;
        const int32_t h = picture->height < height ? picture->height : height;
        for (int32_t row = 0; row < h; ++row) {
            // Source and target rows have different strides. A 10 x 4 picture going into 8 x 6
            // copies 8 pixels of each of rows 0 to 3 and leaves rows 4 and 5 at 0.
            std::memcpy(to + int64_t(row) * width, from + int64_t(row) * picture->width, size_t(w));
        }
    }

    uint8_t* out = static_cast<uint8_t*>(Allocate(int32_t(out_limit)));
    std::memcpy(out, kSpriteFileMagic, 4);
    Put32(out + 4, uint32_t(def->phases));
    Put32(out + 8, uint32_t(def->directions));
    Put32(out + 12, uint32_t(def->rest_phases));
    Put16(out + 16, uint32_t(width));
    Put16(out + 18, uint32_t(height));
    Put32(out + 20, uint32_t(def->delay_ms));
    Put32(out + 24, uint32_t(def->level));
    uint64_t steps_bits;
    std::memcpy(&steps_bits, &def->steps_per_cell, sizeof steps_bits);
    Put32(out + 28, uint32_t(steps_bits));
    Put32(out + 32, uint32_t(steps_bits >> 32));
    Put16(out + 36, kSpriteFileColours);
    Put16(out + 38, 1);
    for (int32_t i = 0; i < kSpriteFileColours; ++i) {
        Put32(out + kSpriteFileHeaderBytes + 4 * i, DisplayHeader.colours[i]);
    }
    // The encoded size is known only afterwards, so the data is written at offset 940 first and
    // its count then goes into the 4 bytes at 936.
    const int32_t n =
        EncodeImage(out + kSpriteFileWrittenHeaderBytes, pixels, int32_t(total_pixels), width);
    Put32(out + kSpriteFileWrittenHeaderBytes - 4, uint32_t(n));
    // Only the gathered pixels are freed here. The output block keeps its worst-case size, and the
    // reported size covers just the part written.
    Free(pixels);
    *bytes = out;
    *size_bytes = kSpriteFileWrittenHeaderBytes + n;
    return true;
}
