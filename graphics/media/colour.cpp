#include "graphics/media/colour.h"

#include <algorithm>
#include <cstring>

#include "startup/base/int_conversion.h"

DibInfo DisplayHeader;
LogicalPaletteRecord LogicalPalette;
uint32_t IndexRgbTable[256];
uint8_t ShadeTable[256];
uint8_t DibIndexMap[256];

namespace {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

constexpr int32_t kBaseColourCount = 35;
constexpr int32_t kGreyCount = 12;

// Brightest shade of each colour block, in block order.
constexpr Rgb kBaseColours[kBaseColourCount] = {
    {255, 0, 0},     {255, 72, 72},   {255, 116, 116}, {255, 166, 158}, {255, 220, 210},
    {255, 114, 0},   {255, 198, 150}, {255, 182, 0},   {255, 192, 96},  {255, 255, 0},
    {255, 255, 128}, {255, 255, 192}, {178, 255, 0},   {0, 255, 0},     {128, 255, 128},
    {192, 255, 192}, {0, 255, 146},   {138, 255, 222}, {0, 255, 255},   {0, 186, 255},
    {124, 222, 255}, {0, 128, 255},   {0, 0, 255},     {72, 80, 255},   {128, 144, 255},
    {154, 192, 255}, {210, 238, 255}, {114, 0, 255},   {174, 0, 255},   {198, 162, 255},
    {255, 0, 255},   {255, 128, 255}, {255, 0, 138},   {255, 128, 192}, {255, 186, 210},
};

// Factors (/256) of the five darker shades that follow each base colour.
constexpr uint32_t kShadeFactors[kShadesPerColour - 1] = {216, 176, 132, 88, 44};

Rgb Palette[256];

void BuildPalette() {
    std::memset(Palette, 0, sizeof(Palette));
    Palette[kIndexTransparent] = {149, 34, 140};
    Palette[kIndexShadow] = {97, 30, 111};
    for (int32_t k = 0; k < kBaseColourCount; ++k) {
        const Rgb base = kBaseColours[k];
        Palette[2 + kShadesPerColour * k] = base;
        for (int32_t s = 0; s < kShadesPerColour - 1; ++s) {
            const uint32_t f = kShadeFactors[s];
            Palette[3 + kShadesPerColour * k + s] = {uint8_t(base.red * f / 256),
                                                     uint8_t(base.green * f / 256),
                                                     uint8_t(base.blue * f / 256)};
        }
    }
    for (int32_t j = 0; j < kGreyCount; ++j) {
        const uint8_t level = uint8_t((2805 - 255 * j) / 11);
        Palette[kFirstGreyIndex + j] = {level, level, level};
    }
}

void BuildDisplayHeader() {
    std::memset(&DisplayHeader, 0, sizeof(DisplayHeader));
    DibHeader& h = DisplayHeader.header;
    h.header_bytes = sizeof(DibHeader);
    h.width_pixels = 32;
    h.height_pixels = 32;
    h.planes = 1;
    h.bits_per_pixel = 8;
    h.compression = 0;
    h.colours_used = 0;
    h.colours_important = kPaletteColours;
    for (int32_t i = 0; i < kPaletteColours; ++i) {
        const Rgb c = Palette[i];
        DisplayHeader.colours[i] =
            uint32_t(c.blue) | (uint32_t(c.green) << 8) | (uint32_t(c.red) << 16);
    }
}

void BuildLogicalPalette() {
    LogicalPalette.version = 0x300;
    LogicalPalette.entry_count = kPaletteColours;
    for (int32_t i = 0; i < kPaletteColours; ++i) {
        LogicalPalette.entries[i] = {Palette[i].red, Palette[i].green, Palette[i].blue, 0};
    }
}

void BuildIndexRgbTable() {
    for (int32_t i = 0; i < 256; ++i) {
        const Rgb c = Palette[i];
        const bool colour = i >= 2 && i < kPaletteColours;
        IndexRgbTable[i] =
            colour ? uint32_t(c.red) | (uint32_t(c.green) << 8) | (uint32_t(c.blue) << 16) : 0;
    }
}

void BuildShadeTable() {
    for (int32_t i = 0; i < 256; ++i) {
        uint8_t shade = kIndexBlack;
        if (i >= 2 && i < kFirstGreyIndex) {
            // The darkest shade of a block falls to black; the others step one shade darker.
            shade = (i - 1) % kShadesPerColour == 0 ? kIndexBlack : uint8_t(i + 1);
        } else if (i >= kFirstGreyIndex && i <= 221) {
            // Greys step two levels darker. Grey 139 (217) follows its neighbours to 219
            // rather than falling to black like the last shade of a colour block.
            shade = uint8_t(i + 2);
        }
        ShadeTable[i] = shade;
    }
}

uint32_t Difference(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

// Channel value of a 6-bit level, so that 63 expands to 255.
uint32_t ExpandLevel(uint32_t level6) {
    return level6 * 4 + level6 / 16;
}

// For each (blue, green) level pair, the sum of channel distances is a constant per palette
// entry plus |R - r|, so the nearest entry along the red axis is a one-dimensional distance
// transform over the 64 red sample values: each entry is charged once to the sample at or
// above its red and once to the sample at or below, and two passes carry the best key along
// the axis. Keys carry the distance above the index, so the smallest key is the nearest
// entry and, among equal distances, the lowest index.
void BuildNearestIndexTable(uint8_t* table) {
    constexpr uint32_t kFar = 0x0FFFFFFFu;  // above any key, with room for 255 more steps
    constexpr uint32_t kStep = 256;         // one unit of distance in a key
    constexpr int32_t kLevels = 64;
    uint32_t sample[kLevels];
    for (int32_t s = 0; s < kLevels; ++s) sample[s] = ExpandLevel(uint32_t(s));

    // Per entry: the samples enclosing its red and the key cost of reaching each.
    struct Reach {
        uint8_t below;
        uint8_t above;
        uint32_t below_cost;
        uint32_t above_cost;
    };
    Reach reach[256];
    for (int32_t i = 2; i < kPaletteColours; ++i) {
        const uint32_t red = Palette[i].red;
        int32_t above = 0;
        while (sample[above] < red) ++above;  // sample[63] is 255, so this stops
        const int32_t below = sample[above] == red ? above : above - 1;
        reach[i] = {uint8_t(below), uint8_t(above), (red - sample[below]) * kStep,
                    (sample[above] - red) * kStep};
    }

    uint32_t from_below[kLevels];
    uint32_t from_above[kLevels];
    for (int32_t b6 = 0; b6 < kLevels; ++b6) {
        const uint32_t b = sample[b6];
        for (int32_t g6 = 0; g6 < kLevels; ++g6) {
            const uint32_t g = sample[g6];
            for (int32_t s = 0; s < kLevels; ++s) from_below[s] = from_above[s] = kFar;
            for (int32_t i = 2; i < kPaletteColours; ++i) {
                const Rgb c = Palette[i];
                const uint32_t key =
                    ((Difference(c.green, g) + Difference(c.blue, b)) * kStep) | uint32_t(i);
                const Reach r = reach[i];
                from_below[r.above] = std::min(from_below[r.above], key + r.above_cost);
                from_above[r.below] = std::min(from_above[r.below], key + r.below_cost);
            }
            for (int32_t s = 1; s < kLevels; ++s) {
                from_below[s] = std::min(from_below[s],
                                         from_below[s - 1] + (sample[s] - sample[s - 1]) * kStep);
            }
            for (int32_t s = kLevels - 2; s >= 0; --s) {
                from_above[s] = std::min(from_above[s],
                                         from_above[s + 1] + (sample[s + 1] - sample[s]) * kStep);
            }
            uint8_t* row = table + b6 * 4096 + g6 * 64;
            for (int32_t s = 0; s < kLevels; ++s) {
                row[s] = uint8_t(std::min(from_below[s], from_above[s]) & 255);
            }
        }
    }
}

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

}  // namespace

void BuildColourTables() {
    BuildPalette();
    BuildDisplayHeader();
    BuildLogicalPalette();
    BuildIndexRgbTable();
    BuildShadeTable();
}

void ComputeNearestIndexTable(uint8_t* table) {
    BuildPalette();
    BuildNearestIndexTable(table);
}

uint8_t RgbToIndex(double colour) {
    const uint32_t c = uint32_t(NumToInt(colour));
    return NearestIndexTable[((c >> 18) & 63) * 4096 + ((c >> 10) & 63) * 64 + ((c >> 2) & 63)];
}

void MapDibColours(const DibHeader& header, const uint8_t* entries, int32_t entry_bytes) {
    uint32_t count = header.colours_used;
    if (count == 0) count = header.bits_per_pixel <= 8 ? 1u << header.bits_per_pixel : 257u;
    if (count < 1 || count > 256) return;
    // Entries the file did not supply are treated like those past the count.
    const uint32_t supplied = entry_bytes > 0 ? uint32_t(entry_bytes) / 4 : 0;
    const uint32_t mapped = count < supplied ? count : supplied;
    for (uint32_t k = 0; k < mapped; ++k) {
        const uint32_t entry = ReadU32(entries + 4 * k);
        if (entry == kTransparentEntry) {
            DibIndexMap[k] = kIndexTransparent;
        } else if (entry == kShadowEntry) {
            DibIndexMap[k] = kIndexShadow;
        } else {
            DibIndexMap[k] = NearestIndex(entry >> 16, entry >> 8, entry);
        }
    }
    for (uint32_t k = mapped; k < 256; ++k) DibIndexMap[k] = kIndexBlack;
}

DibHeader ReadDibHeader(const uint8_t* bytes) {
    DibHeader h;
    h.header_bytes = ReadU32(bytes);
    h.width_pixels = int32_t(ReadU32(bytes + 4));
    h.height_pixels = int32_t(ReadU32(bytes + 8));
    h.planes = ReadU16(bytes + 12);
    h.bits_per_pixel = ReadU16(bytes + 14);
    h.compression = ReadU32(bytes + 16);
    h.image_bytes = ReadU32(bytes + 20);
    h.x_pixels_per_metre = int32_t(ReadU32(bytes + 24));
    h.y_pixels_per_metre = int32_t(ReadU32(bytes + 28));
    h.colours_used = ReadU32(bytes + 32);
    h.colours_important = ReadU32(bytes + 36);
    return h;
}
