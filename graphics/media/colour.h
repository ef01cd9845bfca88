// The one palette of the system and the colour tables built from it at start-up. A pixel is
// a palette index: 0 transparent, 1 shadow, 2 … 211 thirty-five colours of six shades each
// (brightest first), 212 … 223 twelve greys from white to black, 224 … 255 unused. The
// language's colour number holds red in bits 0-7, green in 8-15 and blue in 16-23.
#pragma once

#include <cstdint>

inline constexpr uint8_t kIndexTransparent = 0;
inline constexpr uint8_t kIndexShadow = 1;
inline constexpr uint8_t kIndexWhite = 212;
inline constexpr uint8_t kIndexBlack = 223;
inline constexpr uint8_t kIndexRed = 2;
inline constexpr uint8_t kIndexOrange = 44;
inline constexpr uint8_t kIndexYellow = 56;
inline constexpr uint8_t kIndexLightYellow = 68;
inline constexpr uint8_t kIndexGreen = 80;
inline constexpr uint8_t kIndexBlue = 134;
inline constexpr int32_t kShadesPerColour = 6;
inline constexpr int32_t kPaletteColours = 224;
inline constexpr int32_t kFirstGreyIndex = 212;
inline constexpr int32_t kNearestIndexTableBytes = 64 * 64 * 64;

// How the transparent and shadow indexes appear wherever the palette is shown or saved, as
// stored colour entries (blue, green, red, 0) read as one little-endian word.
inline constexpr uint32_t kTransparentEntry = 0x0095228Cu;  // RGB (149, 34, 140)
inline constexpr uint32_t kShadowEntry = 0x00611E6Fu;       // RGB (97, 30, 111)

// The 40-byte header of a device-independent bitmap, as bitmap files store it.
struct DibHeader {
    uint32_t header_bytes;
    int32_t width_pixels;
    int32_t height_pixels;  // positive: rows bottom-up
    uint16_t planes;
    uint16_t bits_per_pixel;
    uint32_t compression;
    uint32_t image_bytes;
    int32_t x_pixels_per_metre;
    int32_t y_pixels_per_metre;
    uint32_t colours_used;  // 0: 2 to the power of bits_per_pixel
    uint32_t colours_important;
};
static_assert(sizeof(DibHeader) == 40);

// A bitmap header with a full colour table; entries are (blue, green, red, 0) read as one
// little-endian word.
struct DibInfo {
    DibHeader header;
    uint32_t colours[256];
};

struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};

struct LogicalPaletteRecord {
    uint16_t version;  // 0x300
    uint16_t entry_count;
    PaletteEntry entries[kPaletteColours];
};

// The frame's bitmap header with the 224 palette colours (224 … 255 zero). The presenter
// sets the frame size in it before use; picture and sprite writers copy its first 224
// colour entries into files.
extern DibInfo DisplayHeader;
// The palette in index order, from which the platform palette is made.
extern LogicalPaletteRecord LogicalPalette;
// Colour number of each index; 0 for transparent, shadow and the unused indexes.
extern uint32_t IndexRgbTable[256];
// The index a shadow pixel turns each index into.
extern uint8_t ShadeTable[256];
// Nearest palette index (2 … 223) for each colour of 6 bits per channel, addressed as
// B6 * 4096 + G6 * 64 + R6. Computed when the project is built (by
// ComputeNearestIndexTable), so that start-up spends nothing on it.
extern const uint8_t NearestIndexTable[kNearestIndexTableBytes];
// Palette index for each colour entry of the image file being read; see MapDibColours.
extern uint8_t DibIndexMap[256];

// Builds every table above but the nearest-index table; called once by start-up before the
// program image is loaded. Everything here is read-only afterwards.
void BuildColourTables();

// The rule of the nearest-index table: the palette index 2 … 223 with the least sum of
// channel distances to each expanded 6-bit colour, the lowest index among equals. Writes
// kNearestIndexTableBytes bytes; the build's generator and the tests run it.
void ComputeNearestIndexTable(uint8_t* table);

// The palette index (2 … 223) nearest to a colour number. The number is rounded to an
// integer (halves to even; NaN and out-of-range give 0x80000000) and only its low 24 bits
// count.
uint8_t RgbToIndex(double colour);

// The colour number of a palette index (0 for 0, 1 and 224 … 255).
inline uint32_t IndexToRgb(uint8_t index) {
    return IndexRgbTable[index];
}

// The nearest palette index to an 8-bit-per-channel colour, one table read.
inline uint8_t NearestIndex(uint32_t red, uint32_t green, uint32_t blue) {
    return NearestIndexTable[((blue & 255) >> 2) * 4096 + ((green & 255) >> 2) * 64 +
                             ((red & 255) >> 2)];
}

// Fills DibIndexMap for an image file's colour table. The number of entries is the header's
// colours-used, or 2 to the power of its bits-per-pixel when that is 0; a number above 256
// leaves the map as it is. `entries` holds `entry_bytes` bytes of (blue, green, red,
// reserved) entries; the transparent and shadow colours map to 0 and 1 only with a zero
// reserved byte, every other entry to its nearest colour, and map entries past the number
// (or past the entries supplied) to black.
void MapDibColours(const DibHeader& header, const uint8_t* entries, int32_t entry_bytes);

// Reads a bitmap header from 40 bytes of a file (little-endian fields).
DibHeader ReadDibHeader(const uint8_t* bytes);
