// Icon files: the reader's choice among the images of a file, its colour map, mask and end
// position, the failures; the 2238-byte file the writer makes and reading it back; the window
// icon image and the cursor planes made from an icon.
#include "graphics/icon_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/tables.h"
#include "graphics/file_bytes.h"
#include "graphics/icon_forms.h"
#include "graphics/media/colour.h"
#include "startup/base/memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v, low byte first. The buffer must already reach at + 1: at() throws
// instead of growing it.
void Put16(Bytes& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 2; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}
// Low byte first as well, so 2216 (0x8A8) is stored as A8 08 00 00.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}

// One image of an icon file: side 16 or 32, 16 or 256 colours.
struct IconImage {
    int side;
    int colours;                  // 16 or 256
    std::vector<uint32_t> table;  // colour entries (blue, green, red, reserved) as words
    std::vector<uint8_t> values;  // side x side colour values, rows bottom-up
    std::vector<uint8_t> mask;    // side x side bits in pixel order (1 transparent); may be empty
    // The count is one byte and cannot hold 256, so the format writes 0 for it.
    uint8_t directory_colours() const { return colours == 256 ? 0 : 16; }
};

// The image's bytes as the reader expects them: header, colour table, values, mask.
Bytes ImageBytes(const IconImage& image) {
    const int p = image.side * image.side;
    // The colour table takes its full size at once, zero filled. A table with fewer entries leaves
    // the rest 0, and one with more makes Put32 throw.
    Bytes b(40 + 4 * size_t(image.colours));
    Put32(b, 0, 40);
    Put32(b, 4, uint32_t(image.side));
    // The header's height counts the colour rows and the mask rows together, so a 32-pixel image
    // states 64.
    Put32(b, 8, uint32_t(2 * image.side));
    Put16(b, 12, 1);
    Put16(b, 14, image.colours == 256 ? 8 : 4);
    for (size_t k = 0; k < image.table.size(); ++k) Put32(b, 40 + 4 * k, image.table[k]);
    if (image.colours == 256) {
        b.insert(b.end(), image.values.begin(), image.values.end());
    } else {
        // Two values share a byte, the first in the high nibble: 3 and 10 give 0x3A. This needs an
        // even number of pixels, because i + 1 is read without a check.
        for (int i = 0; i < p; i += 2)
            b.push_back(uint8_t(image.values[i] << 4 | image.values[i + 1]));
    }
    // The mask is written in full even when image.mask is empty; its zero bits then leave the
    // whole image opaque. A 32 x 32 image gets 128 bytes.
    Bytes mask(size_t(p / 8), 0);
    for (size_t i = 0; i < image.mask.size(); ++i) {
        // The first pixel of a byte is its top bit: pixel 9 sets 0x40 in byte 1.
        if (image.mask[i]) mask[i / 8] |= uint8_t(0x80 >> (i % 8));
    }
    b.insert(b.end(), mask.begin(), mask.end());
    return b;
}

// A file of the images in directory order, each stored right after the directory.
Bytes IconFile(const std::vector<IconImage>& images) {
    // The whole directory is reserved before the first image is added, so file.size() inside the
    // loop is the offset where the next image will start: 22 for the first image of a one-image
    // file.
    Bytes file(6 + 16 * images.size(), 0);
    Put16(file, 2, 1);
    Put16(file, 4, uint32_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        Bytes bytes = ImageBytes(images[i]);
        size_t entry = 6 + 16 * i;
        file[entry] = file[entry + 1] = uint8_t(images[i].side);
        file[entry + 2] = images[i].directory_colours();
        Put16(file, entry + 6, images[i].colours == 256 ? 8 : 4);
        Put32(file, entry + 8, uint32_t(bytes.size()));
        // Must come before the insert below, while the file's size still equals this image's
        // offset.
        Put32(file, entry + 12, uint32_t(file.size()));
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    return file;
}

// Colour tables whose entries are palette colours, so each value maps back to a known index.
uint32_t PaletteEntry(uint8_t index) {
    return DisplayHeader.colours[index];
}
std::vector<uint32_t> TableOf(const std::vector<uint8_t>& indexes) {
    std::vector<uint32_t> table;
    for (uint8_t i : indexes) table.push_back(PaletteEntry(i));
    return table;
}
// The position is the pixel value and the entry its palette index, so value 8 means index 44. Only
// indexes are kept here; the colours are looked up when a test calls TableOf.
const std::vector<uint8_t> kSixteen = {212, 2,  8,  14, 20, 26,  32,  38,
                                       44,  50, 56, 62, 80, 134, 200, 223};

// Table entry k is the colour of index 2 + k % 222, which stays within 2 to 223 and so avoids
// transparent (0) and shadow (1). Entries 222 to 255 repeat indexes 2 to 35. The offset shifts the
// values so that two such images can be told apart.
IconImage Image256(uint8_t value_offset) {
    IconImage image{32, 256, {}, Bytes(1024), {}};
    std::vector<uint8_t> indexes(256);
    for (int k = 0; k < 256; ++k) indexes[k] = uint8_t(2 + k % 222);
    image.table = TableOf(indexes);
    for (int i = 0; i < 1024; ++i) image.values[i] = uint8_t((i + value_offset) % 256);
    return image;
}
IconImage Image16(int side) {
    IconImage image{side, 16, TableOf(kSixteen), Bytes(size_t(side * side)), {}};
    // The row number is added because i * 5 alone starts every row at the same value (32 * 5 is a
    // multiple of 16). With it each row is shifted by one, and rows read in reverse order would
    // show.
    for (int i = 0; i < side * side; ++i) image.values[i] = uint8_t((i * 5 + i / side) % 16);
    return image;
}

// The indexes a 256-colour image of Image256 gives.
Bytes Expected256(uint8_t value_offset) {
    Bytes pixels(1024);
    // The same two steps as Image256, value then table entry: i = 250 with offset 7 gives value 1
    // and index 3.
    for (int i = 0; i < 1024; ++i) pixels[i] = uint8_t(2 + ((i + value_offset) % 256) % 222);
    return pixels;
}

// Returns a copy, so the pixels stay usable after a later read replaces the icon or the icon is
// released.
Bytes PixelsOf(Icon* icon) {
    const uint8_t* p = UnpackIcon(icon);
    return Bytes(p, p + kIconPixelCount);
}

class IconFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        CreateSharedValues();
        BuildColourTables();
    }
    void SetUp() override {
        result_ = EmptyIcon;
        // result_ owns one reference throughout a test. This one pairs with the Release in
        // TearDown, which drops whichever icon the last read left there.
        AddRef(result_);
    }
    void TearDown() override { Release(result_); }

    int64_t Read(const Bytes& file) {
        return ReadIconFile(file.data(), int64_t(file.size()), &result_);
    }

    Icon* result_ = nullptr;
};

TEST_F(IconFileTest, TheLast256ColourImageIsChosenElseTheFirst16Colour) {
    IconImage small = Image16(16);
    small.table[0] = PaletteEntry(212);
    const struct {
        const char* name;
        std::vector<IconImage> images;
        Bytes expected;
    } cases[] = {
        {"16 then 256 colours", {Image16(32), Image256(0)}, Expected256(0)},
        {"256 then 16 colours", {Image256(0), Image16(32)}, Expected256(0)},
        {"two of 256 colours", {Image256(0), Image256(7)}, Expected256(7)},
        {"16 x 16 besides", {Image16(16), Image256(3), Image16(16)}, Expected256(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = IconFile(c.images);
        // The images lie back to back, so the furthest end among them is the file's size.
        EXPECT_EQ(Read(file), int64_t(file.size()));
        EXPECT_NE(result_, EmptyIcon);
        // The new icon is held by result_ alone.
        EXPECT_EQ(result_->refs, 1);
        EXPECT_EQ(PixelsOf(result_), c.expected);
    }

    // 16 colours only: two pixels a byte, high nibble first; the first such image wins.
    IconImage first = Image16(32), second = Image16(32);
    // Every entry of the second image is index 223, so choosing it by mistake would give a single
    // flat colour instead of the pattern of the first.
    second.table = TableOf(Bytes(16, 223));
    ASSERT_GE(Read(IconFile({first, second})), 0);
    Bytes pixels = PixelsOf(result_);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(pixels[i], kSixteen[first.values[i]]) << i;
}

TEST_F(IconFileTest, MaskBitsMakePixelsTransparent) {
    IconImage image = Image256(0);
    image.mask.assign(1024, 0);
    // These are the top bit of byte 0, the second bit of byte 1 and the last bit of byte 127. With
    // the bit order reversed, pixel 0's bit would land on pixel 7 and pixel 9's on pixel 14.
    image.mask[0] = image.mask[9] = image.mask[1023] = 1;
    IconImage sixteen = Image16(32);
    sixteen.mask = image.mask;
    for (const IconImage& im : {image, sixteen}) {
        ASSERT_GE(Read(IconFile({im})), 0);
        Bytes pixels = PixelsOf(result_);
        EXPECT_EQ(pixels[0], 0);
        EXPECT_EQ(pixels[9], 0);
        EXPECT_EQ(pixels[1023], 0);
        EXPECT_NE(pixels[1], 0);
        EXPECT_NE(pixels[8], 0);
    }
}

TEST_F(IconFileTest, A16By16ImageIsDoubledAndOpaque) {
    IconImage image = Image16(16);
    image.mask.assign(256, 1);  // ignored for 16 x 16 images
    ASSERT_GE(Read(IconFile({image})), 0);
    Bytes pixels = PixelsOf(result_);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Each source pixel fills a 2 x 2 block: x = 5, y = 3 comes from row 1, column 2,
            // which is value 18.
            ASSERT_EQ(pixels[size_t(y * 32 + x)],
                      kSixteen[image.values[size_t(y / 2 * 16 + x / 2)]])
                << x << "," << y;
        }
    }
    // A 256-colour 16 x 16 image reads one value a byte.
    IconImage full{16, 256, Image256(0).table, Bytes(256), {}};
    for (int i = 0; i < 256; ++i) full.values[i] = uint8_t(i);
    ASSERT_GE(Read(IconFile({full})), 0);
    pixels = PixelsOf(result_);
    // Pixels 0 and 33 lie in the block of source pixel 0. Pixel 2 comes from source pixel 1, and
    // pixel 64, at the start of row 2, from source pixel 16.
    EXPECT_EQ(pixels[0], 2);
    EXPECT_EQ(pixels[33], 2);
    EXPECT_EQ(pixels[2], 3);
    EXPECT_EQ(pixels[64], 2 + 16);
}

TEST_F(IconFileTest, TheEndIsTheFurthestImageTheDirectoryNames) {
    Bytes file = IconFile({Image256(0), Image16(48)});  // the 48 x 48 entry is never chosen
    file[6 + 16] = file[6 + 16 + 1] = 48;
    // The second directory entry starts at byte 22, with its size at + 8 and its offset at + 12.
    // The expected end is 5000 + 100, taken from the directory although the file is shorter.
    Put32(file, 6 + 16 + 8, 100);
    Put32(file, 6 + 16 + 12, 5000);  // past the file's bytes
    EXPECT_EQ(Read(file), 5100);
    EXPECT_EQ(PixelsOf(result_), Expected256(0));
}

TEST_F(IconFileTest, FilesThatBreakTheRulesGiveTheEmptyIcon) {
    const Bytes good = IconFile({Image256(0)});
    // Each change is made to a fresh copy of the good file, so a case breaks one rule and leaves
    // the rest intact.
    auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // The directory ends at byte 22, so 20 bytes cut it short. In the last case the offset plus
    // the image's 2216 bytes would wrap to 2200 in 32 bits, which lies inside the 2238-byte file;
    // the sum needs a wider type to be refused.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 5)},
        {"reserved not 0", with([](Bytes& b) { b[0] = 1; })},
        {"type cursor", with([](Bytes& b) { Put16(b, 2, 2); })},
        {"no image", with([](Bytes& b) { Put16(b, 4, 0); })},
        {"256 images", with([](Bytes& b) { Put16(b, 4, 256); })},
        {"directory cut off", Bytes(good.begin(), good.begin() + 20)},
        {"only 48 x 48", with([](Bytes& b) { b[6] = b[7] = 48; })},
        {"32 x 16", with([](Bytes& b) { b[7] = 16; })},
        {"2 colours", with([](Bytes& b) { b[8] = 2; })},
        {"image cut off", Bytes(good.begin(), good.end() - 1)},
        {"image offset past the end", with([](Bytes& b) { Put32(b, 18, 0xFFFFFFF0u); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty case passes a null pointer with length 0.
        EXPECT_EQ(ReadIconFile(c.file.empty() ? nullptr : c.file.data(), int64_t(c.file.size()),
                               &result_),
                  kFileFormInvalid);
        EXPECT_EQ(result_, EmptyIcon);
    }
}

TEST_F(IconFileTest, WrittenFileHasItsLayoutAndReadsBackTheSamePixels) {
    Icon* icon = NewIcon();
    for (int i = 0; i < 1024; ++i) icon->pixels[i] = uint8_t(i % 224);  // every index, 0 and 1
    uint8_t file[kIconFileBytes];
    WriteIconFile(icon, file);

    // The parts are the header at 0, the directory entry at 6, the image header at 22, the colours
    // at 62, the values at 1086 and the mask at 2110. Pixel 224 has its mask bit in byte 224 / 8 =
    // 28.
    const struct {
        size_t offset, size;
        uint32_t value;
    } fields[] = {
        {0, 2, 0},
        {2, 2, 1},
        {4, 2, 1},
        {6, 1, 32},
        {7, 1, 32},
        {8, 1, 0},
        {9, 1, 0},
        {10, 2, 0},
        {12, 2, 0},
        {14, 4, 2216},
        {18, 4, 22},
        {22, 4, 40},
        {26, 4, 32},
        {30, 4, 64},
        {34, 2, 1},
        {36, 2, 8},
        {38, 4, 0},
        {42, 4, 1024},
        {46, 4, 0},
        {50, 4, 0},
        {54, 4, 0},
        {58, 4, 0},
        {62, 4, 0},                     // colour entry 0 is black
        {66, 4, kShadowEntry},          // entry 1 the shadow colour
        {62 + 4 * 212, 4, 0x00FFFFFF},  // white
        {62 + 4 * 224, 4, 0},           // unused entries are 0
        {1086, 1, 0},
        {1086 + 5, 1, 5},
        {1086 + 1023, 1, 1023 % 224},
        {2110, 1, 0x80},       // pixel 0 is transparent
        {2110 + 28, 1, 0x80},  // and pixel 224
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.offset);
        uint32_t v = f.size == 1   ? file[f.offset]
                     : f.size == 2 ? LoadLe16(file + f.offset)
                                   : LoadLe32(file + f.offset);
        EXPECT_EQ(v, f.value);
    }
    // Starts at 1 because entry 0 is checked in the table above, where it must be black.
    for (int k = 1; k < 256; ++k) ASSERT_EQ(LoadLe32(file + 62 + 4 * k), DisplayHeader.colours[k]);

    EXPECT_EQ(ReadIconFile(file, kIconFileBytes, &result_), kIconFileBytes);
    EXPECT_EQ(PixelsOf(result_), PixelsOf(icon));
    // Here result_ already holds the icon from the read before, not the empty one.
    EXPECT_EQ(ReadIconFileInto(file, kIconFileBytes, &result_), kIconFileBytes);
    EXPECT_EQ(PixelsOf(result_), PixelsOf(icon));
    Release(icon);
}

TEST_F(IconFileTest, WindowIconImageIsTopDownArgb) {
    Icon* icon = NewBlankIcon();
    icon->pixels[0] = kIndexWhite;           // bottom-left
    icon->pixels[31 * 32 + 31] = kIndexRed;  // top-right
    icon->pixels[1] = kIndexShadow;
    icon->pixels[2] = 230;  // unused index
    WindowIconImage image;
    IconToWindowIconImage(icon, &image);
    // Stored row y becomes image row 31 - y, so stored pixel 0 is found at the start of row 31.
    EXPECT_EQ(image.argb[31 * 32 + 0], 0xFFFFFFFFu);
    EXPECT_EQ(image.argb[0 * 32 + 31], 0xFFFF0000u);
    EXPECT_EQ(image.argb[31 * 32 + 1], 0xFF611E6Fu);
    EXPECT_EQ(image.argb[31 * 32 + 2], 0xFF000000u);
    // The top-left pixel was left transparent, so its alpha is 0 too, unlike the opaque black of
    // the unused index.
    EXPECT_EQ(image.argb[0], 0u);
    Release(icon);
}

TEST_F(IconFileTest, CursorPlanesAndHotSpot) {
    // Index, AND bit, XOR bit (at pixel column 3 of the top row).
    const struct {
        uint8_t index;
        // In a Windows cursor AND 1 with XOR 0 keeps the screen, 1 with 1 inverts it, 0 with 1 is
        // white and 0 with 0 is black.
        bool and_bit, xor_bit;
    } cases[] = {
        {0, 1, 0},   {1, 1, 1},   {49, 1, 1},  {62, 1, 1},  {63, 0, 1},
        {65, 0, 0},  {86, 0, 1},  {89, 0, 0},  {211, 0, 0}, {206, 0, 1},
        {212, 0, 1}, {217, 0, 1}, {218, 0, 0}, {223, 0, 0}, {255, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.index));
        Icon* icon = NewBlankIcon();
        icon->pixels[31 * 32 + 3] = c.index;  // top row, column 3
        CursorPlanes planes;
        IconToCursorPlanes(icon, &planes);
        // The leftmost pixel is the top bit, so column 3 is bit 7 - 3 = 4 of the first byte.
        EXPECT_EQ((planes.and_plane[0] >> 4) & 1, c.and_bit);
        EXPECT_EQ((planes.xor_plane[0] >> 4) & 1, c.xor_bit);
        // Every other pixel is transparent.
        EXPECT_EQ(planes.and_plane[1], 0xFF);
        EXPECT_EQ(planes.xor_plane[127], 0);
        Release(icon);
    }

    Icon* icon = NewBlankIcon();
    CursorPlanes planes;
    IconToCursorPlanes(icon, &planes);
    // With no pixel in the hot spot's index range, the middle of the cursor is used.
    EXPECT_EQ(planes.hot_x, 16);
    EXPECT_EQ(planes.hot_y, 16);
    icon->pixels[0] = 50;  // the first stored pixel: bottom-left
    IconToCursorPlanes(icon, &planes);
    EXPECT_EQ(planes.hot_x, 0);
    // hot_y counts from the top while icons are stored bottom-up, so stored row 0 gives 31.
    EXPECT_EQ(planes.hot_y, 31);
    icon->pixels[32 * 31 + 5] = 86;  // later in storage order: top row, column 5
    icon->pixels[40] = 87;           // outside 50 … 86
    IconToCursorPlanes(icon, &planes);
    // Pixel 0 still holds 50, so the last match in storage order wins: pixel 997 is column 5 of
    // stored row 31, which is row 0 from the top.
    EXPECT_EQ(planes.hot_x, 5);
    EXPECT_EQ(planes.hot_y, 0);
    Release(icon);
}

}  // namespace
