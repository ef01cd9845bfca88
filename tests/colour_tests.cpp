/*
 * Checks the 224-colour palette and the tables built from it: colour number to index and back, the
 * darkening table, and the nearest-colour table for 6-bit channels. The fixture builds these
 * shared global tables before the first test, and the tests compare them with fixed indexes or
 * with values recomputed here from the rule, as the exhaustive search does. A second fixture adds
 * the mapping of a bitmap's own colour entries to palette indexes. It fills the global map with a
 * marker before each test, so that a call that leaves the map alone can be told from one that
 * writes black.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "graphics/media/colour.h"

namespace {

class ColourTest : public ::testing::Test {
protected:
    // Runs once per suite, and the derived fixture inherits it, so a full run builds the tables a
    // second time. That relies on a rebuild giving identical tables, which
    // BuildingTwiceGivesTheSameTables checks.
    static void SetUpTestSuite() { BuildColourTables(); }
};

// Red goes in the low byte, the reverse of the DIB words: Rgb(255, 114, 0) is 0x0072FF, while
// DisplayHeader stores the same colour as 0x00FF7200.
uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red | (green << 8) | (blue << 16);
}

TEST_F(ColourTest, RgbToIndexFindsTheNamedColours) {
    struct Case {
        double colour;
        int expected;
    };
    // Red is the low byte, so 0xFF0000 is blue. -1 keeps 0xFFFFFF in its low 24 bits and gives
    // white, while 16777215.5 rounds up to 0x1000000, whose low 24 bits are black.
    const Case cases[] = {
        {0xFFFFFF, 212},
        {0, 223},
        {0x0000FF, 2},
        {0x00FFFF, 56},
        {0x00FF00, 80},
        {0xFF0000, 134},
        {0x808080, 217},
        // Only the low 24 bits count, after rounding halves to even.
        {0x1FFFFFF, 212},
        {-1.0, 212},
        {16777214.5, 212},
        {16777215.5, 223},
        {254.5, 2},  // 254: still nearest to pure red
        // NaN and numbers outside 32 bits become 0x80000000, whose colour bits are black.
        {std::numeric_limits<double>::quiet_NaN(), 223},
        {1e12, 223},
        {-1e12, 223},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RgbToIndex(c.colour), c.expected) << "colour " << c.colour;
    }
}

TEST_F(ColourTest, IndexToRgbGivesPaletteColourNumbers) {
    // Entries 0 and 1 do hold colours in the palette, but as special entries they read back as 0.
    EXPECT_EQ(IndexToRgb(0), 0u);
    EXPECT_EQ(IndexToRgb(1), 0u);
    EXPECT_EQ(IndexToRgb(212), 0xFFFFFFu);
    EXPECT_EQ(IndexToRgb(2), 0x0000FFu);
    EXPECT_EQ(IndexToRgb(223), 0u);
    for (int i = 224; i < 256; ++i) EXPECT_EQ(IndexToRgb(uint8_t(i)), 0u) << i;
    // Darker shades of orange (255, 114, 0) scale each channel by n/256, truncated.
    EXPECT_EQ(IndexToRgb(32), Rgb(255, 114, 0));
    // Blocks of six shades start at index 2, so 32 to 37 are one block. Index 33 fits n = 216: 255
    // * 216 / 256 = 215 and 114 * 216 / 256 = 96. The darkest shade fits n = 44.
    EXPECT_EQ(IndexToRgb(33), Rgb(215, 96, 0));
    EXPECT_EQ(IndexToRgb(37), Rgb(43, 19, 0));
    // The last block, (255, 186, 210), at its darkest.
    EXPECT_EQ(IndexToRgb(211), Rgb(43, 31, 36));
    // The twelve greys fill 212 to 223 from white down to black, which is why black is expected as
    // 223 throughout these tests.
    const int greys[12] = {255, 231, 208, 185, 162, 139, 115, 92, 69, 46, 23, 0};
    for (int j = 0; j < 12; ++j) {
        EXPECT_EQ(IndexToRgb(uint8_t(212 + j)), Rgb(greys[j], greys[j], greys[j])) << j;
    }
}

TEST_F(ColourTest, DisplayHeaderAndLogicalPaletteHoldThePalette) {
    const DibHeader& h = DisplayHeader.header;
    EXPECT_EQ(h.header_bytes, 40u);
    EXPECT_EQ(h.width_pixels, 32);
    EXPECT_EQ(h.height_pixels, 32);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bits_per_pixel, 8);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.colours_used, 0u);
    EXPECT_EQ(h.colours_important, 224u);
    EXPECT_EQ(DisplayHeader.colours[0], kTransparentEntry);
    EXPECT_EQ(DisplayHeader.colours[1], kShadowEntry);
    EXPECT_EQ(DisplayHeader.colours[2], 0x00FF0000u);    // red as (blue, green, red, 0)
    EXPECT_EQ(DisplayHeader.colours[134], 0x000000FFu);  // blue
    for (int i = 224; i < 256; ++i) EXPECT_EQ(DisplayHeader.colours[i], 0u) << i;

    EXPECT_EQ(LogicalPalette.version, 0x300);
    EXPECT_EQ(LogicalPalette.entry_count, 224);
    EXPECT_EQ(LogicalPalette.entries[0].red, 149);
    EXPECT_EQ(LogicalPalette.entries[1].blue, 111);
    for (int i = 0; i < 224; ++i) {
        const PaletteEntry e = LogicalPalette.entries[i];
        EXPECT_EQ(e.flags, 0) << i;
        const uint32_t stored = DisplayHeader.colours[i];
        // DIB words keep blue in the low byte, so the entry's channels are packed here in the
        // opposite order to Rgb.
        EXPECT_EQ(stored, uint32_t(e.blue) | (uint32_t(e.green) << 8) | (uint32_t(e.red) << 16));
        // Indexes 0 and 1 are skipped because IndexToRgb gives 0 for them, whatever their entries
        // hold.
        if (i >= 2) {
            EXPECT_EQ(IndexToRgb(uint8_t(i)), Rgb(e.red, e.green, e.blue)) << i;
        }
    }
}

TEST_F(ColourTest, ShadeTableDarkensByOneShadeOrTwoGreys) {
    // Greys move two steps, 212 to 214, and stop at black, so both 221 and 222 give 223. The
    // special entries 0 and 1 and the unused 250 also go to black.
    const int listed[][2] = {{2, 3},     {7, 223}, {211, 223}, {212, 214}, {218, 220}, {221, 223},
                             {222, 223}, {0, 223}, {1, 223},   {250, 223}, {217, 219}};
    for (const auto& pair : listed) EXPECT_EQ(ShadeTable[pair[0]], pair[1]) << pair[0];
    for (int i = 2; i < 212; ++i) {
        // Index 7 is the last of the first block, (7 - 2) % 6 = 5. Adding one there would land on
        // the brightest shade of the next colour, so it goes to black instead.
        const bool darkest = (i - 2) % 6 == 5;
        EXPECT_EQ(ShadeTable[i], darkest ? 223 : i + 1) << i;
        // A shade never brightens any channel.
        const uint32_t from = IndexToRgb(uint8_t(i)), to = IndexToRgb(ShadeTable[i]);
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_LE((to >> shift) & 255, (from >> shift) & 255) << i;
        }
    }
}

// The table must be exactly the rule: the palette index 2 … 223 with the least sum of
// channel distances to the expanded 6-bit colour, the lowest index among equals.
TEST_F(ColourTest, NearestIndexTableMatchesTheExhaustiveSearch) {
    // Rows 0 and 1 stay unset; the search below starts at 2 and must not read them.
    int palette[224][3];
    for (int i = 2; i < 224; ++i) {
        const uint32_t c = IndexToRgb(uint8_t(i));
        palette[i][0] = int(c & 255);
        palette[i][1] = int((c >> 8) & 255);
        palette[i][2] = int((c >> 16) & 255);
    }
    int mismatches = 0;
    for (int b6 = 0; b6 < 64; ++b6) {
        for (int g6 = 0; g6 < 64; ++g6) {
            for (int r6 = 0; r6 < 64; ++r6) {
                // Widens 6 bits to 8 so that both ends are exact: 0 gives 0, 16 gives 65 and 63
                // gives 252 + 3 = 255.
                const int r = r6 * 4 + r6 / 16, g = g6 * 4 + g6 / 16, b = b6 * 4 + b6 / 16;
                int best = 2, best_distance = 1 << 30;
                for (int i = 2; i < 224; ++i) {
                    const int d = std::abs(palette[i][0] - r) + std::abs(palette[i][1] - g) +
                                  std::abs(palette[i][2] - b);
                    // The strict comparison keeps the lowest index among equal distances; with <=
                    // the highest would win.
                    if (d < best_distance) best_distance = d, best = i;
                }
                // Red varies fastest in the table. Every mismatch is counted, but only the first
                // nine are printed, since a wrong rule could fail for most of the 262144 entries.
                if (NearestIndexTable[b6 * 4096 + g6 * 64 + r6] != best && ++mismatches < 10) {
                    ADD_FAILURE() << "entry (" << r6 << ", " << g6 << ", " << b6 << ") is "
                                  << int(NearestIndexTable[b6 * 4096 + g6 * 64 + r6])
                                  << ", expected " << best;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ColourTest, BuildingTwiceGivesTheSameTables) {
    uint8_t shades[256];
    std::memcpy(shades, ShadeTable, 256);
    BuildColourTables();
    EXPECT_EQ(0, std::memcmp(shades, ShadeTable, 256));
    // The table the build generated is the one its rule computes now.
    std::vector<uint8_t> nearest(kNearestIndexTableBytes, 0);
    ComputeNearestIndexTable(nearest.data());
    EXPECT_EQ(0, std::memcmp(nearest.data(), NearestIndexTable, nearest.size()));
}

class MapDibColoursTest : public ColourTest {
protected:
    // 77 is the marker for an untouched entry. It differs from all the values the entry count test
    // expects to be written: 2, 80, 134 and 223.
    void SetUp() override { std::memset(DibIndexMap, 77, sizeof(DibIndexMap)); }

    // Writes each word low byte first, as a DIB stores it: 0x0095228C becomes 8C 22 95 00, that is
    // blue 140, green 34, red 149 and reserved 0.
    static std::vector<uint8_t> Entries(std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> bytes;
        for (uint32_t w : words) {
            for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(w >> (8 * k)));
        }
        return bytes;
    }

    static DibHeader Header(uint16_t bits_per_pixel, uint32_t colours_used) {
        DibHeader h{};
        h.header_bytes = 40;
        h.bits_per_pixel = bits_per_pixel;
        h.colours_used = colours_used;
        return h;
    }
};

TEST_F(MapDibColoursTest, SpecialColoursMatchOnlyWithAZeroReservedByte) {
    // (blue, green, red, reserved) entries read as one word.
    const std::vector<uint8_t> entries = Entries({
        0x0095228Cu,  // transparent
        0x00611E6Fu,  // shadow
        0x0195228Cu,  // transparent colour, reserved 1
        0xFF611E6Fu,  // shadow colour, reserved 255
        0x00FFFFFFu,  // white
        0x000000FFu,  // blue
    });
    MapDibColours(Header(8, 6), entries.data(), int32_t(entries.size()));
    EXPECT_EQ(DibIndexMap[0], 0);
    EXPECT_EQ(DibIndexMap[1], 1);
    // With a non-zero reserved byte the same colour is matched like any other, and the nearest
    // search never yields 0 or 1.
    EXPECT_EQ(DibIndexMap[2], NearestIndex(149, 34, 140));
    EXPECT_EQ(DibIndexMap[3], NearestIndex(97, 30, 111));
    EXPECT_GE(DibIndexMap[2], 2);
    EXPECT_GE(DibIndexMap[3], 2);
    EXPECT_EQ(DibIndexMap[4], 212);
    EXPECT_EQ(DibIndexMap[5], 134);
    for (int k = 6; k < 256; ++k) EXPECT_EQ(DibIndexMap[k], 223) << k;
}

TEST_F(MapDibColoursTest, EntryCountComesFromTheHeader) {
    const std::vector<uint8_t> entries = Entries({0x00FF0000u, 0x0000FF00u, 0x000000FFu});
    struct Case {
        uint16_t bits;
        uint32_t used;
        int mapped;  // -1: map left as it was
    };
    const Case cases[] = {
        {1, 0, 2},                // 2^1 entries
        {0, 0, 1},                // 2^0
        {8, 2, 2},                // colours-used wins over the bit depth
        {8, 300, -1},             // more than 256
        {16, 0, -1},              // 2^16
        {24, 0, -1},  {8, 0, 3},  // 256 counted, only 3 supplied: the rest is black
    };
    const uint8_t expected[3] = {2, 80, 134};
    for (const Case& c : cases) {
        // Puts the marker back, since the previous case may have overwritten the map.
        SetUp();
        MapDibColours(Header(c.bits, c.used), entries.data(), int32_t(entries.size()));
        for (int k = 0; k < 256; ++k) {
            // Three outcomes: a refused header leaves 77 everywhere, mapped entries get their
            // colour, and the rest of the 256 become black. With 1 bit the third supplied entry is
            // ignored, so index 2 is 223.
            const int want = c.mapped < 0 ? 77 : k < c.mapped ? expected[k] : 223;
            ASSERT_EQ(DibIndexMap[k], want)
                << "bits " << c.bits << " used " << c.used << " k " << k;
        }
    }
}

TEST_F(ColourTest, ReadDibHeaderReadsLittleEndianFields) {
    // Multi-byte values start with the low byte: 0x20, 0x01 is 288 and 0x10, 0x27 is 10000. Four
    // 0xFF bytes must read as -1, because the height is signed.
    uint8_t bytes[40] = {40, 0, 0, 0, 0x20, 0x01, 0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 1, 0,
                         8,  0, 1, 0, 0,    0,    0x10, 0x27, 0,    0,    0,    0,    0, 0,
                         0,  0, 0, 0, 0xE0, 0,    0,    0,    0xE0, 0,    0,    0};
    const DibHeader h = ReadDibHeader(bytes);
    EXPECT_EQ(h.header_bytes, 40u);
    EXPECT_EQ(h.width_pixels, 288);
    EXPECT_EQ(h.height_pixels, -1);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bits_per_pixel, 8);
    EXPECT_EQ(h.compression, 1u);
    EXPECT_EQ(h.image_bytes, 10000u);
    EXPECT_EQ(h.colours_used, 224u);
    EXPECT_EQ(h.colours_important, 224u);
}

}  // namespace
