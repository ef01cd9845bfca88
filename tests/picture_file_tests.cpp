// Picture files: bitmap files of every depth and both run-length encodings, the special
// colours, error diffusion, malformed files; the first frame of a video file; the run-length
// encoded bitmap the writer makes and reading it back.
#include "graphics/picture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "graphics/file_bytes.h"
#include "graphics/media/colour.h"
#include "startup/base/memory.h"
#include "startup/base/process.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 2; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}

uint32_t PaletteEntry(uint8_t index) {
    return DisplayHeader.colours[index];
}

// A bitmap file: the file header, the 40-byte information header, the colour table and the
// pixel data, with the file size field telling the truth unless a test changes it.
struct Bmp {
    int32_t width;
    int32_t height;
    uint16_t bits;
    uint32_t compression = 0;
    std::vector<uint32_t> colours = {};
    Bytes data = {};
    uint32_t colours_used = 0;
};

Bytes BitmapFile(const Bmp& bmp) {
    Bytes file(14 + 40 + 4 * bmp.colours.size());
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 10, uint32_t(file.size()));
    Put32(file, 14, 40);
    Put32(file, 18, uint32_t(bmp.width));
    Put32(file, 22, uint32_t(bmp.height));
    Put16(file, 26, 1);
    Put16(file, 28, bmp.bits);
    Put32(file, 30, bmp.compression);
    Put32(file, 34, uint32_t(bmp.data.size()));
    Put32(file, 46, bmp.colours_used);
    for (size_t k = 0; k < bmp.colours.size(); ++k) Put32(file, 54 + 4 * k, bmp.colours[k]);
    file.insert(file.end(), bmp.data.begin(), bmp.data.end());
    Put32(file, 2, uint32_t(file.size()));
    return file;
}

// 256 entries: value 0 is white, value v > 0 the palette colour 2 + v (black from 222 on).
std::vector<uint32_t> ValueTable() {
    std::vector<uint32_t> table(256);
    table[0] = PaletteEntry(kIndexWhite);
    for (int v = 1; v < 256; ++v) table[v] = PaletteEntry(uint8_t(v < 222 ? 2 + v : 223));
    return table;
}
uint8_t IndexOfValue(int v) {
    return v == 0 ? kIndexWhite : uint8_t(2 + v);
}

Bytes PixelsOf(Picture* picture) {
    const uint8_t* p = UnpackPicture(picture);
    return Bytes(p, p + PicturePixelCount(picture));
}

// The palette index for 6-bit levels, as the colour model addresses its table.
uint8_t Nearest6(uint32_t r6, uint32_t g6, uint32_t b6) {
    return NearestIndexTable[b6 * 4096 + g6 * 64 + r6];
}
uint8_t Nearest8(uint32_t r, uint32_t g, uint32_t b) {
    return Nearest6(r >> 2, g >> 2, b >> 2);
}

class PictureFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        CreateSharedValues();
        BuildColourTables();
    }
    void SetUp() override {
        result_ = EmptyPicture;
        AddRef(result_);
    }
    void TearDown() override { Release(result_); }

    int64_t Read(const Bytes& file, bool dither = false) {
        return ReadPictureFile(file.empty() ? nullptr : file.data(), int64_t(file.size()), &result_,
                               dither);
    }
    // Reads the file and gives its pixels, or nothing when it fails.
    Bytes ReadPixels(const Bytes& file, bool dither = false) {
        if (Read(file, dither) < 0) return {};
        return PixelsOf(result_);
    }

    Picture* result_ = nullptr;
};

TEST_F(PictureFileTest, EveryDepthReadsItsRowsBottomUpWithPadding) {
    // 3 x 2 pixels; bytes past a row's pixels are padding and hold junk (0xEE) to show it.
    std::vector<uint32_t> two = {PaletteEntry(212), PaletteEntry(2)};
    std::vector<uint32_t> sixteen(16);
    for (int k = 0; k < 16; ++k) sixteen[k] = PaletteEntry(uint8_t(100 + k));
    const uint16_t v16a = 0x1234, v16b = 0x7FFF, v16c = 31 << 10;  // some value, white, red
    auto from16 = [](uint32_t v) {
        auto six = [](uint32_t c) { return (c << 1) | (c >> 4); };
        return Nearest6(six((v >> 10) & 31), six((v >> 5) & 31), six(v & 31));
    };
    const struct {
        const char* name;
        Bmp bmp;
        Bytes expected;
    } cases[] = {
        {"1 bit",
         {3, 2, 1, 0, two, {0xA0, 0xEE, 0xEE, 0xEE, 0x60, 0, 0, 0}},
         {2, 212, 2, 212, 2, 2}},
        {"4 bits",
         {3, 2, 4, 0, sixteen, {0x12, 0x3E, 0xEE, 0xEE, 0xF0, 0x70, 0, 0}},
         {101, 102, 103, 115, 100, 107}},
        {"8 bits", {3, 2, 8, 0, ValueTable(), {0, 1, 2, 0xEE, 9, 8, 7, 0}}, {212, 3, 4, 11, 10, 9}},
        {"16 bits",
         {3,
          2,
          16,
          0,
          {},
          {0x34, 0x12, 0xFF, 0x7F, 0x00, 0x7C, 0xEE, 0xEE, 0, 0, 0, 0, 0, 0, 0, 0}},
         {from16(v16a), from16(v16b), from16(v16c), 223, 223, 223}},
        {"24 bits",
         {3, 2, 24, 0, {}, {140, 34, 149, 111, 30,  97, 140, 34,  150, 0xEE, 0xEE, 0xEE,
                            255, 0,  0,   0,   255, 0,  255, 255, 255, 0,    0,    0}},
         {0, 1, Nearest8(150, 34, 140), kIndexBlue, kIndexGreen, kIndexWhite}},
        {"32 bits",
         {3, 2, 32, 0, {}, {140, 34,  149, 0xFF, 111, 30, 97, 7, 0, 0,   255, 9,
                            255, 255, 255, 0,    0,   0,  0,  0, 0, 255, 255, 0}},
         {0, 1, kIndexRed, kIndexWhite, kIndexBlack, kIndexYellow}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = BitmapFile(c.bmp);
        EXPECT_EQ(Read(file), int64_t(file.size()));
        ASSERT_NE(result_, EmptyPicture);
        EXPECT_EQ(result_->width, 3);
        EXPECT_EQ(result_->height, 2);
        EXPECT_EQ(result_->refs, 1);
        EXPECT_EQ(result_->opacity, kOpacityUnknown);
        EXPECT_EQ(PixelsOf(result_), c.expected);
    }
}

TEST_F(PictureFileTest, ANineWide1BitRowTakesFourBytes) {
    Bmp bmp{9,
            2,
            1,
            0,
            {PaletteEntry(212), PaletteEntry(223)},
            {0xFF, 0x80, 0xEE, 0xEE, 0x00, 0x00, 0xEE, 0xEE}};
    Bytes expected(18, 212);
    for (int x = 0; x < 9; ++x) expected[x] = 223;
    EXPECT_EQ(ReadPixels(BitmapFile(bmp)), expected);
}

TEST_F(PictureFileTest, TheSpecialColoursOnlyMatchExactly) {
    // (red, green, blue) = (149, 34, 140) is transparent, (97, 30, 111) shadow; one step off is
    // an ordinary colour. With dithering the same holds, also through an 8-bit colour entry.
    Bmp colour{4, 1, 24, 0, {}, {140, 34, 149, 140, 34, 150, 111, 30, 97, 111, 31, 97}};
    const Bytes plain = {0, Nearest8(150, 34, 140), 1, Nearest8(97, 31, 111)};
    EXPECT_EQ(ReadPixels(BitmapFile(colour)), plain);
    Bytes dithered = ReadPixels(BitmapFile(colour), true);
    ASSERT_EQ(dithered.size(), 4u);
    EXPECT_EQ(dithered[0], 0);
    EXPECT_EQ(dithered[2], 1);
    EXPECT_GE(dithered[1], 2);
    EXPECT_GE(dithered[3], 2);

    // An 8-bit entry with a non-zero reserved byte: still special when dithered (the low 24
    // bits count); through the colour map (not dithered) it is an ordinary colour.
    Bmp indexed{2, 1, 8, 0, {kTransparentEntry | 0x01000000u, kShadowEntry}, {0, 1, 0, 0}};
    indexed.colours_used = 2;
    EXPECT_EQ(ReadPixels(BitmapFile(indexed), true), (Bytes{0, 1}));
    EXPECT_EQ(ReadPixels(BitmapFile(indexed)), (Bytes{Nearest8(149, 34, 140), 1}));
}

TEST_F(PictureFileTest, ValuesPastTheColourCount) {
    // Without dithering they map to black; with dithering they take colour entry 0.
    Bmp bmp{2, 1, 8, 0, {PaletteEntry(kIndexGreen), PaletteEntry(kIndexRed)}, {1, 5, 0, 0}};
    bmp.colours_used = 2;
    EXPECT_EQ(ReadPixels(BitmapFile(bmp)), (Bytes{kIndexRed, kIndexBlack}));
    EXPECT_EQ(ReadPixels(BitmapFile(bmp), true), (Bytes{kIndexRed, kIndexGreen}));
}

TEST_F(PictureFileTest, DitheringKeepsPaletteColoursAndDiffusesTheRest) {
    // A uniform area of a palette colour: every error is 0, so it stays that colour.
    const uint32_t c = PaletteEntry(50);
    Bytes rows;
    for (int i = 0; i < 8 * 4; ++i) {
        rows.push_back(uint8_t(c));
        rows.push_back(uint8_t(c >> 8));
        rows.push_back(uint8_t(c >> 16));
    }
    EXPECT_EQ(ReadPixels(BitmapFile({8, 4, 24, 0, {}, rows}), true), Bytes(32, 50));

    // A colour between palette colours, 2 x 2: each pixel corrects by 5/8 of the errors left
    // of it and below it (the previous file row, from its own column and the next), rounding
    // toward zero, and leaves the error of its choice.
    const int B = 90, G = 140, R = 200;
    Bytes grey;
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 2; ++x) grey.insert(grey.end(), {uint8_t(B), uint8_t(G), uint8_t(R)});
        grey.insert(grey.end(), {0, 0});
    }
    struct Error {
        int b = 0, g = 0, r = 0;
    };
    auto choose = [](int b, int g, int r, Error e, Error* out) {
        auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
        int cb = clamp(b - 5 * e.b / 8), cg = clamp(g - 5 * e.g / 8), cr = clamp(r - 5 * e.r / 8);
        uint8_t index = Nearest8(uint32_t(cr), uint32_t(cg), uint32_t(cb));
        uint32_t p = PaletteEntry(index);
        *out = {int(p & 255) - b, int((p >> 8) & 255) - g, int((p >> 16) & 255) - r};
        return index;
    };
    auto sum = [](Error a, Error b2) { return Error{a.b + b2.b, a.g + b2.g, a.r + b2.r}; };
    Error e00, e10, e01, e11;
    const uint8_t p00 = choose(B, G, R, {}, &e00);
    const uint8_t p10 = choose(B, G, R, e00, &e10);
    const uint8_t p01 = choose(B, G, R, sum(e00, e10), &e01);
    const uint8_t p11 = choose(B, G, R, sum(e01, sum(e10, {})), &e11);
    const Bytes expected = {p00, p10, p01, p11};
    EXPECT_EQ(ReadPixels(BitmapFile({2, 2, 24, 0, {}, grey}), true), expected);
    EXPECT_NE(expected, Bytes(4, p00));  // the case shows diffusion at all
    EXPECT_EQ(ReadPixels(BitmapFile({2, 2, 24, 0, {}, grey})), Bytes(4, p00));
}

TEST_F(PictureFileTest, AsADataFileReaderTheImageLocationSwitchDecides) {
    Bytes rows;
    for (int i = 0; i < 6; ++i) rows.insert(rows.end(), {90, 140, 200});
    rows.insert(rows.end(), {0, 0});
    const Bytes file = BitmapFile({6, 1, 24, 0, {}, rows});
    const Bytes plain = ReadPixels(file, false), dithered = ReadPixels(file, true);
    ASSERT_NE(plain, dithered);
    const uint8_t saved = DitherPictures;
    for (uint8_t dither : {0, 1}) {
        DitherPictures = dither;
        EXPECT_EQ(ReadPictureFileInto(file.data(), int64_t(file.size()), &result_),
                  int64_t(file.size()));
        EXPECT_EQ(PixelsOf(result_), dither ? dithered : plain);
    }
    DitherPictures = saved;
}

TEST_F(PictureFileTest, SixteenBitDitheringWidensChannelsToEightBits) {
    // A 5-bit level that widens exactly to a palette channel stays: pure red, green, white.
    Bytes rows = {0x00, 0x7C, 0xE0, 0x03, 0xFF, 0x7F, 0, 0};
    EXPECT_EQ(ReadPixels(BitmapFile({3, 1, 16, 0, {}, rows}), true),
              (Bytes{kIndexRed, kIndexGreen, kIndexWhite}));
}

// Run-length data expanded into one value a pixel (0 where no code writes).
TEST(ExpandRunLength, CodesAsTheBitmapFormatDefinesThemCutAtRowsAndImage) {
    const struct {
        const char* name;
        int bits;
        Bytes data;
        Bytes expected;  // 4 x 3 values, rows bottom-up
    } cases[] = {
        {"runs, ends of line, end of bitmap",
         8,
         {3, 5, 1, 6, 0, 0, 2, 7, 0, 0, 4, 8, 0, 1},
         {5, 5, 5, 6, 7, 7, 0, 0, 8, 8, 8, 8}},
        {"absolute run padded to an even count",
         8,
         {0, 3, 9, 10, 11, 0, 1, 12, 0, 1},
         {9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"end of line after half a row",
         8,
         {2, 5, 0, 0, 1, 6, 0, 1},
         {5, 5, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}},
        {"delta right and up",
         8,
         {1, 5, 0, 2, 2, 1, 1, 6, 0, 1},
         {5, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0}},
        {"a run past the row is cut, not wrapped",
         8,
         {6, 5, 0, 0, 1, 6, 0, 1},
         {5, 5, 5, 5, 6, 0, 0, 0, 0, 0, 0, 0}},
        {"an absolute run past the row is cut",
         8,
         {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 6},
         {1, 2, 3, 4, 6, 0, 0, 0, 0, 0, 0, 0}},
        {"nothing past the image",
         8,
         {0, 2, 0, 2, 10, 7, 0, 0, 3, 3},
         {0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7}},
        {"a delta out of the image ends it",
         8,
         {0, 2, 0, 9, 3, 3},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"data ending inside an absolute run",
         8,
         {0, 4, 1, 2},
         {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"data ending inside a delta", 8, {1, 3, 0, 2, 1}, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"data ending without an end code", 8, {2, 3, 0}, {3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no data", 8, {}, Bytes(12, 0)},
        {"codes after the end of bitmap are not read",
         8,
         {1, 5, 0, 1, 1, 6},
         {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"4 bits: a run alternates its two nibbles",
         4,
         {3, 0x12, 0, 0, 4, 0xAB, 0, 1},
         {1, 2, 1, 0, 10, 11, 10, 11, 0, 0, 0, 0}},
        {"4 bits: absolute runs, two pixels a byte, padded",
         4,
         {0, 3, 0x12, 0x30, 0, 0, 0, 5, 0x45, 0x67, 0x80, 0, 0, 0, 0, 4, 0x9A, 0xBC},
         {1, 2, 3, 0, 4, 5, 6, 7, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes values(12, 0xEE);
        ExpandRunLength(c.data.data(), int64_t(c.data.size()), c.bits, 4, 3, values.data());
        EXPECT_EQ(values, c.expected);
    }
}

TEST_F(PictureFileTest, RunLengthFilesReadThroughTheColourTable) {
    // 8 bits: value 0 (where no code writes) is colour entry 0 like any other.
    Bmp rle8{4, 2, 8, 1, ValueTable(), {2, 5, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}};
    EXPECT_EQ(ReadPixels(BitmapFile(rle8)),
              (Bytes{IndexOfValue(5), IndexOfValue(5), 212, 212, IndexOfValue(1), IndexOfValue(2),
                     IndexOfValue(3), 212}));
    // Dithered, palette colours stay as they are.
    EXPECT_EQ(ReadPixels(BitmapFile(rle8), true), ReadPixels(BitmapFile(rle8)));

    std::vector<uint32_t> sixteen(16);
    for (int k = 0; k < 16; ++k) sixteen[k] = PaletteEntry(uint8_t(150 + k));
    Bmp rle4{3, 1, 4, 2, sixteen, {3, 0x4F, 0, 1}};
    EXPECT_EQ(ReadPixels(BitmapFile(rle4)), (Bytes{154, 165, 154}));
    EXPECT_EQ(ReadPixels(BitmapFile(rle4), true), (Bytes{154, 165, 154}));
}

TEST_F(PictureFileTest, ShortPixelDataReadsAsZero) {
    // 4 x 2 at 8 bits wants 8 bytes; 5 are there: the rest reads as value 0, and nothing past
    // the file's bytes is looked at (the bytes sit in a block of exactly their size).
    Bmp bmp{4, 2, 8, 0, ValueTable(), {1, 2, 3, 4, 5}};
    Bytes expected = {IndexOfValue(1),
                      IndexOfValue(2),
                      IndexOfValue(3),
                      IndexOfValue(4),
                      IndexOfValue(5),
                      212,
                      212,
                      212};
    EXPECT_EQ(ReadPixels(BitmapFile(bmp)), expected);
    // Width 3 has padded rows: the partial second row is completed with zeros too.
    Bmp padded{3, 2, 24, 0, {}, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255}};
    EXPECT_EQ(ReadPixels(BitmapFile(padded)),
              (Bytes{kIndexRed, kIndexRed, kIndexRed, Nearest8(0, 255, 0), 223, 223}));
    // No pixel data at all, and a colour table cut short (missing entries are black).
    Bmp none{2, 2, 8, 0, {PaletteEntry(kIndexGreen)}, {}};
    none.colours_used = 3;
    EXPECT_EQ(ReadPixels(BitmapFile(none)), Bytes(4, kIndexGreen));
}

TEST_F(PictureFileTest, OffsetsAndSizesTheReaderDoesNotConsult) {
    // The pixel-data offset and the header size field: the pixels follow the colour table.
    Bmp bmp{2, 1, 8, 0, ValueTable(), {7, 9, 0, 0}};
    const Bytes expected = {IndexOfValue(7), IndexOfValue(9)};
    Bytes file = BitmapFile(bmp);
    Put32(file, 10, 0xFFFFFF00u);
    Put32(file, 14, 124);
    EXPECT_EQ(ReadPixels(file), expected);
    Put32(file, 14, 12);
    Put32(file, 34, 0xFFFFFFFFu);  // image size
    EXPECT_EQ(ReadPixels(file), expected);

    // The read ends at the length the file size field gives, even with bytes behind it.
    file = BitmapFile(bmp);
    const int64_t length = int64_t(file.size());
    file.insert(file.end(), 100, 0xAB);
    EXPECT_EQ(Read(file), length);
    Put32(file, 2, uint32_t(length + 60));
    EXPECT_EQ(Read(file), length + 60);
    EXPECT_EQ(PixelsOf(result_), expected);

    // A colour count far past the file's bytes: the table takes what there is and no pixel
    // data is left, so every pixel reads as value 0.
    Bmp many{3, 2, 8, 0, ValueTable(), {1, 2, 3, 0}};
    many.colours_used = 0xFFFFFFFFu;
    EXPECT_EQ(Read(BitmapFile(many)), int64_t(BitmapFile(many).size()));
    const Bytes pixels = PixelsOf(result_);
    EXPECT_EQ(pixels, Bytes(6, pixels[0]));

    // The widest picture that the sizes can hold reads.
    Bmp wide{kMaxPictureSidePixels, 1, 8, 1, ValueTable(), {0, 1}};
    EXPECT_GE(Read(BitmapFile(wide)), 0);
    EXPECT_EQ(result_->width, kMaxPictureSidePixels);
}

TEST_F(PictureFileTest, MalformedBitmapsGiveTheEmptyPicture) {
    const Bytes good = BitmapFile({2, 2, 8, 0, ValueTable(), {1, 2, 0, 0, 3, 4, 0, 0}});
    ASSERT_GE(Read(good), 0);
    auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    auto header = [&](size_t at, uint32_t v, int size = 4) {
        return with([=](Bytes& b) { size == 4 ? Put32(b, at, v) : Put16(b, at, v); });
    };
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"13 bytes", Bytes(good.begin(), good.begin() + 13)},
        {"only the file header", Bytes(good.begin(), good.begin() + 14)},
        {"file size past the bytes", Bytes(good.begin(), good.end() - 1)},
        {"file size 0", header(2, 0)},
        {"length 30 (below the 40-byte header)", header(2, 14 + 30)},
        {"length 39", header(2, 14 + 39)},
        {"length above 20000000", header(2, 14 + 20000001)},
        {"file size 0xFFFFFFFF", header(2, 0xFFFFFFFFu)},
        {"width 0", header(18, 0)},
        {"width 32768", header(18, 32768)},
        {"width negative", header(18, uint32_t(-2))},
        {"height 0", header(22, 0)},
        {"height 32768", header(22, 32768)},
        {"top-down rows", header(22, uint32_t(-2))},
        {"planes 0", header(26, 0, 2)},
        {"planes 2", header(26, 2, 2)},
        {"2 bits", header(28, 2, 2)},
        {"0 bits", header(28, 0, 2)},
        {"64 bits", header(28, 64, 2)},
        {"8 bits with 4-bit run-length", header(30, 2)},
        {"bit fields", header(30, 3)},
        {"compression 4", header(30, 4)},
        {"4 bits with 8-bit run-length", with([&](Bytes& b) { Put16(b, 28, 4), Put32(b, 30, 1); })},
        {"16 bits with bit fields", with([&](Bytes& b) { Put16(b, 28, 16), Put32(b, 30, 3); })},
        {"24 bits with run-length", with([&](Bytes& b) { Put16(b, 28, 24), Put32(b, 30, 1); })},
        {"neither a bitmap nor a video", with([](Bytes& b) { b[0] = 'b'; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.file), kFileFormInvalid);
        EXPECT_EQ(result_, EmptyPicture);
        EXPECT_EQ(Read(good), int64_t(good.size()));  // the reader is not left in a bad state
    }
}

// ---- video files ----

struct Chunk {
    std::string id;
    Bytes data;
    int64_t size = -1;  // the size field when it differs from the data's
};

struct Avi {
    int32_t width = 6;
    int32_t height = 5;
    int32_t header_list_bytes = 200;  // "hdrl" and what follows it
    int32_t junk_bytes = 0;           // a padding chunk after the header list when > 0
    std::vector<Chunk> chunks;
};

// The file, and in `chunk_offsets` where each of the Avi's chunks starts.
Bytes VideoFile(const Avi& avi, std::vector<size_t>* chunk_offsets = nullptr) {
    // The main header's fields reach to offset 72 even when the list claims less.
    Bytes file(std::max<size_t>(20 + size_t(avi.header_list_bytes), 72), 0);
    std::memcpy(&file[0], "RIFF", 4);
    std::memcpy(&file[8], "AVI LIST", 8);
    Put32(file, 16, uint32_t(avi.header_list_bytes));
    std::memcpy(&file[20], "hdrlavih", 8);
    Put32(file, 28, 56);
    Put32(file, 64, uint32_t(avi.width));
    Put32(file, 68, uint32_t(avi.height));
    file.resize(20 + size_t(avi.header_list_bytes));
    auto append = [&](const char* id, uint32_t size, const Bytes& data) {
        size_t at = file.size();
        file.resize(at + 8);
        std::memcpy(&file[at], id, 4);
        Put32(file, at + 4, size);
        file.insert(file.end(), data.begin(), data.end());
        return at;
    };
    if (avi.junk_bytes > 0) {
        append("JUNK", uint32_t(avi.junk_bytes), Bytes(size_t(avi.junk_bytes), 0xEE));
    }
    append("LIST", 0, {'m', 'o', 'v', 'i'});
    for (const Chunk& c : avi.chunks) {
        size_t at =
            append(c.id.c_str(), uint32_t(c.size >= 0 ? c.size : int64_t(c.data.size())), c.data);
        if (chunk_offsets) chunk_offsets->push_back(at);
    }
    Put32(file, 4, uint32_t(file.size() - 8));
    return file;
}

// A frame of the Avi's size: 16-bit pixels, rows padded to 4 bytes, every pixel `value`.
Bytes Frame(const Avi& avi, uint16_t value) {
    const size_t stride = (size_t(avi.width) * 2 + 3) / 4 * 4;
    Bytes frame(stride * size_t(avi.height), 0);
    for (int y = 0; y < avi.height; ++y) {
        for (int x = 0; x < avi.width; ++x) Put16(frame, y * stride + 2 * size_t(x), value);
    }
    return frame;
}

constexpr uint16_t kRed16 = 31 << 10, kGreen16 = 31 << 5, kBlue16 = 31;

TEST_F(PictureFileTest, TheFirstUncompressedFrameOfAVideo) {
    Avi plain;
    plain.chunks = {{"00db", Frame(plain, kRed16)}, {"00db", Frame(plain, kGreen16)}};
    Avi skipping = plain;
    skipping.chunks = {{"00dc", Frame(plain, kGreen16)},
                       {"01wb", Bytes(7, 1)},
                       {"JUNK", Bytes(3, 2)},
                       {"00pc", Bytes(4, 3)},
                       {"0xdc", Bytes(5, 4)},
                       {"00dc", {}},
                       {"07db", Frame(plain, kRed16)}};
    Avi junk = plain;
    junk.junk_bytes = 30;
    Avi short_list = plain;
    short_list.header_list_bytes = 52;  // just the main header's fields
    Avi wide = plain;
    wide.width = 7;  // rows of 14 bytes padded to 16
    wide.chunks = {{"00db", Frame(wide, kRed16)}};
    const struct {
        const char* name;
        const Avi* avi;
        size_t frame_chunk;  // which chunk the frame comes from
    } cases[] = {{"first chunk", &plain, 0},
                 {"skipping", &skipping, 6},
                 {"padding", &junk, 0},
                 {"short header list", &short_list, 0},
                 {"padded rows", &wide, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> chunks;
        Bytes file = VideoFile(*c.avi, &chunks);
        // The read ends after the frame's chunk.
        EXPECT_EQ(Read(file),
                  int64_t(chunks[c.frame_chunk] + 8 + c.avi->chunks[c.frame_chunk].data.size()));
        EXPECT_EQ(result_->width, c.avi->width);
        EXPECT_EQ(result_->height, c.avi->height);
        EXPECT_EQ(PixelsOf(result_), Bytes(size_t(c.avi->width * c.avi->height), kIndexRed));
    }
}

TEST_F(PictureFileTest, AShortFrameChunkIsCompletedWithZeros) {
    Avi avi;
    Bytes frame = Frame(avi, kBlue16);
    frame.resize(12 * 2);  // two rows of 6 pixels
    avi.chunks = {{"00db", frame}};
    Bytes file = VideoFile(avi);
    EXPECT_EQ(Read(file), int64_t(file.size()));
    Bytes expected(30, kIndexBlack);
    std::fill(expected.begin(), expected.begin() + 12, kIndexBlue);
    EXPECT_EQ(PixelsOf(result_), expected);
    // Dithered, the palette colours stay.
    EXPECT_EQ(ReadPixels(file, true), expected);

    // A chunk longer than the frame: the read ends after the whole chunk, which may lie past
    // the file's bytes.
    avi.chunks = {{"00db", Frame(avi, kBlue16), 1000}};
    file = VideoFile(avi);
    EXPECT_EQ(Read(file), int64_t(file.size()) - int64_t(Frame(avi, kBlue16).size()) + 1000);
}

TEST_F(PictureFileTest, MalformedVideosGiveTheEmptyPicture) {
    Avi good;
    good.chunks = {{"00db", Frame(good, kRed16)}};
    auto changed = [&](auto change) {
        Avi a = good;
        change(a);
        return VideoFile(a);
    };
    auto patched = [&](size_t at, const char* bytes4) {
        Bytes b = VideoFile(good);
        std::memcpy(&b[at], bytes4, 4);
        return b;
    };
    auto patched32 = [&](size_t at, uint32_t v) {
        Bytes b = VideoFile(good);
        Put32(b, at, v);
        return b;
    };
    const Bytes file = VideoFile(good);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"shorter than the main header", Bytes(file.begin(), file.begin() + 71)},
        {"not RIFF", patched(0, "RIFX")},
        {"not AVI", patched(8, "WAVE")},
        {"no header list", patched(12, "JUNK")},
        {"no hdrl", patched(20, "movi")},
        {"no main header", patched(24, "strh")},
        {"width 4", changed([](Avi& a) { a.width = 4; })},
        {"height 4", changed([](Avi& a) { a.height = 4; })},
        {"width 32768", changed([](Avi& a) { a.width = 32768; })},
        {"height 32768", changed([](Avi& a) { a.height = 32768; })},
        {"negative width", changed([](Avi& a) { a.width = -6; })},
        {"header list of 40 bytes", changed([](Avi& a) { a.header_list_bytes = 40; })},
        {"header list past the end", patched32(16, 1 << 30)},
        {"header list of negative size", patched32(16, 0x80000000u)},
        {"an index chunk first", changed([&](Avi& a) {
             a.chunks.insert(a.chunks.begin(), {"idx1", {}});
         })},
        {"a stream chunk without the digit", changed([&](Avi& a) { a.chunks[0].id = "x0db"; })},
        {"compressed frames only", changed([&](Avi& a) { a.chunks[0].id = "00dc"; })},
        {"a negative skipped chunk", changed([&](Avi& a) {
             a.chunks.insert(a.chunks.begin(), {"00dc", {}, 0xFFFFFFF0});
         })},
        {"a negative frame chunk", changed([&](Avi& a) { a.chunks[0].size = 0x80000000; })},
        {"a skipped chunk past the end", changed([&](Avi& a) {
             a.chunks.insert(a.chunks.begin(), {"00dc", {}, 0x7FFFFFF0});
         })},
        {"frame cut by the end of the file", Bytes(file.begin(), file.end() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.file), kFileFormInvalid);
        EXPECT_EQ(result_, EmptyPicture);
    }
}

// ---- writing ----

// The encoded rows of a one-row picture, as the writer puts them after its header.
Bytes EncodedRow(const Bytes& row) {
    Picture* picture = NewPicture(int32_t(row.size()), 1);
    std::memcpy(picture->pixels, row.data(), row.size());
    int64_t size = 0;
    uint8_t* file = WritePictureFile(picture, &size);
    Bytes encoded(file + kPictureFileHeaderBytes, file + size);
    Free(file);
    Release(picture);
    return encoded;
}

TEST_F(PictureFileTest, TheEncoderGathersShortRunsIntoAbsoluteBlocks) {
    const uint8_t a = 10, b = 11, c = 12, d = 13;
    Bytes singles(300);
    for (size_t i = 0; i < singles.size(); ++i) singles[i] = uint8_t(2 + i % 2);
    Bytes absolute255 = {0, 255};
    absolute255.insert(absolute255.end(), singles.begin(), singles.begin() + 255);
    absolute255.push_back(0);
    absolute255.insert(absolute255.end(), {0, 45});
    absolute255.insert(absolute255.end(), singles.begin() + 255, singles.end());
    absolute255.push_back(0);
    absolute255.insert(absolute255.end(), {0, 0, 0, 1});
    Bytes block254(254);
    for (size_t i = 0; i < block254.size(); ++i) block254[i] = uint8_t(2 + i % 2);
    Bytes then_pair = block254;
    then_pair.insert(then_pair.end(), {9, 9});
    Bytes pair_split = {0, 255};
    pair_split.insert(pair_split.end(), block254.begin(), block254.end());
    pair_split.insert(pair_split.end(), {9, 0, 1, 9, 0, 0, 0, 1});
    const struct {
        const char* name;
        Bytes row;
        Bytes encoded;
    } cases[] = {
        {"one pixel", {a}, {1, a, 0, 0, 0, 1}},
        {"a pair", {a, a}, {2, a, 0, 0, 0, 1}},
        {"two singles", {a, b}, {1, a, 1, b, 0, 0, 0, 1}},
        {"three singles", {a, b, c}, {0, 3, a, b, c, 0, 0, 0, 0, 1}},
        {"single then pair", {a, b, b}, {1, a, 2, b, 0, 0, 0, 1}},
        {"two singles then triple", {a, b, c, c, c}, {1, a, 1, b, 3, c, 0, 0, 0, 1}},
        {"pair joins a block of 3", {a, b, c, d, d}, {0, 5, a, b, c, d, d, 0, 0, 0, 0, 1}},
        {"pair joins a block of 2", {a, b, c, c}, {0, 4, a, b, c, c, 0, 0, 0, 1}},
        {"triple joins a block of 3", {a, b, c, d, d, d}, {0, 6, a, b, c, d, d, d, 0, 0, 0, 1}},
        {"run of 4 breaks a block", {a, b, c, d, d, d, d}, {0, 3, a, b, c, 0, 4, d, 0, 0, 0, 1}},
        {"long run in pieces of 255", Bytes(300, a), {255, a, 45, a, 0, 0, 0, 1}},
        {"a block of 255 is written at once", singles, absolute255},
        {"a block full in the middle of a pair", then_pair, pair_split},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(EncodedRow(cs.row), cs.encoded);
    }
}

TEST_F(PictureFileTest, AOnePixelPictureIsA956ByteFile) {
    Picture* picture = NewPicture(1, 1);
    picture->pixels[0] = 77;
    int64_t size = 0;
    uint8_t* file = WritePictureFile(picture, &size);
    ASSERT_EQ(size, 956);
    const struct {
        size_t offset, size;
        uint32_t value;
    } fields[] = {
        {0, 2, 'B' | 'M' << 8},
        {2, 4, 956},
        {6, 4, 0},
        {10, 4, 950},
        {14, 4, 40},
        {18, 4, 1},
        {22, 4, 1},
        {26, 2, 1},
        {28, 2, 8},
        {30, 4, 1},
        {34, 4, 6},
        {38, 4, 0},
        {42, 4, 0},
        {46, 4, 224},
        {50, 4, 224},
        {54, 4, kTransparentEntry},
        {58, 4, kShadowEntry},
        {54 + 4 * 212, 4, 0xFFFFFF},
        {54 + 4 * 223, 4, 0},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(f.size == 2 ? LoadLe16(file + f.offset) : LoadLe32(file + f.offset), f.value);
    }
    for (int k = 0; k < 224; ++k) ASSERT_EQ(LoadLe32(file + 54 + 4 * k), DisplayHeader.colours[k]);
    EXPECT_EQ(Bytes(file + 950, file + 956), (Bytes{1, 77, 0, 0, 0, 1}));
    Free(file);
    Release(picture);
}

TEST_F(PictureFileTest, AWrittenPictureReadsBackTheSame) {
    // Every index in use, runs of every length, transparent and shadow pixels.
    const int32_t width = 301, height = 7;
    Picture* picture = NewPicture(width, height);
    for (int32_t i = 0; i < width * height; ++i) {
        const int32_t run = 1 + (i / 97) % 9;
        picture->pixels[i] = uint8_t((i / run) % 224);
    }
    for (int32_t x = 0; x < width; ++x) picture->pixels[3 * width + x] = 5;  // one long run
    int64_t size = 0;
    uint8_t* file = WritePictureFile(picture, &size);
    EXPECT_EQ(LoadLe32(file + 2), uint32_t(size));
    EXPECT_EQ(LoadLe32(file + 34), uint32_t(size - 950));
    const Bytes original = PixelsOf(picture);
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither);
        EXPECT_EQ(ReadPictureFile(file, size, &result_, dither), size);
        EXPECT_EQ(result_->width, width);
        EXPECT_EQ(result_->height, height);
        EXPECT_EQ(PixelsOf(result_), original);
    }
    Free(file);
    Release(picture);
}

}  // namespace
