// Pictures and sprite definitions: unpacking with the picture's own size, the guard on the
// sizes an image may store, copy on write, and filling a picture from file pixels.
#include "graphics/media/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/tables.h"
#include "graphics/media/codec.h"
#include "graphics/media/colour.h"
#include "graphics/media/sprite.h"
#include "media_test_support.h"
#include "startup/base/memory.h"
#include "startup/image.h"
#include "tests/image_builder.h"

namespace {

// Rows that differ, so that a wrong row length shows in the decoded pixels.
Bytes Rows(int32_t width, int32_t height) {
    Bytes pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            pixels[size_t(y * width + x)] = uint8_t(2 + (x + 3 * y) % 200);
    }
    return pixels;
}

Bytes PixelsOf(Picture* picture) {
    const uint8_t* p = UnpackPicture(picture);
    return Bytes(p, p + PicturePixelCount(picture));
}

class PictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        CreateSharedValues();
        BuildColourTables();
    }
    void TearDown() override { ResetLoadedImage(); }

    bool Load(const ImageBuilder& b) {
        image_ = b.Build();
        return LoadImage(image_.data(), uint32_t(image_.size()), error_, sizeof(error_));
    }

    Bytes image_;
    char error_[256] = {};
};

TEST_F(PictureTest, ImagePictureUnpacksWithItsOwnSize) {
    const Bytes pixels = Rows(40, 3);
    ImageBuilder b;
    b.AddPicture(40, 3, Encode(pixels, 40));
    ASSERT_TRUE(Load(b)) << error_;
    Picture* picture = PictureTable.Get(0);
    ASSERT_EQ(picture->refs, 1 + kImageRefs);
    EXPECT_EQ(PixelsOf(picture), pixels);
    EXPECT_EQ(picture->packed, nullptr);
    EXPECT_EQ(picture->opacity, kOpacityUnknown);
    EXPECT_EQ(picture->refs, 1);
    EXPECT_EQ(ResolvePictureOpacity(picture), kOpacityOpaque);
}

TEST_F(PictureTest, StoredSizesBelowOneBecomeOnePixel) {
    // The image keeps the low 16 bits of a size: 0x10000 is 0 and 0xFFFF is -1.
    const Bytes codec = Encode(Bytes(64, 90), 8);
    struct Case {
        uint32_t width, height;
        int16_t want_width, want_height;
    } const cases[] = {
        {0x10000, 8, 1, 8}, {8, 0xFFFF, 8, 1}, {0x8000, 0, 1, 1}, {0x7FFF, 1, 32767, 1}};
    for (const Case& c : cases) {
        ImageBuilder b;
        b.AddPicture(c.width, c.height, codec);
        ASSERT_TRUE(Load(b)) << error_;
        Picture* picture = PictureTable.Get(0);
        EXPECT_EQ(picture->width, c.want_width) << c.width << " x " << c.height;
        EXPECT_EQ(picture->height, c.want_height) << c.width << " x " << c.height;
        Bytes got = PixelsOf(picture);
        ASSERT_EQ(got.size(), size_t(c.want_width) * size_t(c.want_height));
        // Pixels past the stream are transparent; the stream's own are there.
        EXPECT_EQ(got[0], 90);
        EXPECT_EQ(got.back(), got.size() <= 64 ? 90 : 0);
    }
}

TEST_F(PictureTest, UnpackingStaysInsideTheRecordAndTheBuffer) {
    Bytes codec = Encode(Rows(16, 16), 16);
    codec.resize(codec.size() / 3);  // cut: the rest stays transparent
    auto cut = Record(codec);
    Picture* picture = NewPackedPicture(16, 16, cut.get());
    Bytes got = PixelsOf(picture);
    EXPECT_EQ(got.back(), 0);
    EXPECT_EQ(got[0], Rows(16, 16)[0]);
    Release(picture);

    auto longer = Record(Encode(Bytes(1000, 5), 10));  // more data than 3 x 3 pixels
    picture = NewPackedPicture(3, 3, longer.get());
    EXPECT_EQ(PixelsOf(picture), Bytes(9, 5));
    Release(picture);
}

TEST_F(PictureTest, NewPictureReplacesTheHoldersReference) {
    Picture* held = EmptyPicture;
    AddRef(held);
    const int32_t empty_refs = EmptyPicture->refs;
    NewPicture(&held, 0, -4);
    EXPECT_EQ(EmptyPicture->refs, empty_refs - 1);
    EXPECT_EQ(held->width, 1);
    EXPECT_EQ(held->height, 1);
    EXPECT_EQ(held->refs, 1);
    EXPECT_EQ(held->opacity, kOpacityUnknown);
    NewPicture(&held, 40000, 7);  // beyond the int16 field
    EXPECT_EQ(held->width, kMaxPictureSidePixels);
    EXPECT_EQ(held->height, 7);
    Release(held);
}

TEST_F(PictureTest, MakeUniqueCopiesAShared) {
    const Bytes pixels = Rows(5, 4);
    auto record = Record(Encode(pixels, 5));
    Picture* other = NewPackedPicture(5, 4, record.get());
    Picture* writer = other;
    AddRef(writer);
    MakeUniquePicture(&writer);
    ASSERT_NE(writer, other);
    EXPECT_EQ(writer->width, 5);
    EXPECT_EQ(writer->height, 4);
    EXPECT_EQ(writer->refs, 1);
    EXPECT_EQ(PixelsOf(writer), pixels);
    std::memset(writer->pixels, 7, 20);
    EXPECT_EQ(PixelsOf(other), pixels);
    Picture* kept = other;
    MakeUniquePicture(&other);
    EXPECT_EQ(other, kept);
    Release(writer);
    Release(other);
}

TEST_F(PictureTest, FilePixelsGoThroughTheColourMap) {
    // A two-entry colour table: the transparent colour and pure blue.
    DibHeader header = {};
    header.bits_per_pixel = 8;
    header.colours_used = 2;
    const uint32_t entries[2] = {kTransparentEntry, 0x000000FFu};  // blue is the low byte
    MapDibColours(header, reinterpret_cast<const uint8_t*>(entries), sizeof(entries));
    const Bytes file = {0, 1, 5, 1, 0, 1};  // 5 is beyond the table: black

    // Shared: replaced by a new picture of the same size; the other holder keeps its pixels.
    Picture* other = NewPicture(3, 2);
    std::memset(other->pixels, 44, 6);
    other->opacity = kOpacityOpaque;
    Picture* writer = other;
    AddRef(writer);
    SetPicturePixelsFromFile(&writer, file.data(), int32_t(file.size()));
    ASSERT_NE(writer, other);
    EXPECT_EQ(PixelsOf(writer), (Bytes{0, kIndexBlue, kIndexBlack, kIndexBlue, 0, kIndexBlue}));
    EXPECT_EQ(writer->opacity, kOpacityUnknown);
    EXPECT_EQ(PixelsOf(other), Bytes(6, 44));
    EXPECT_EQ(other->refs, 1);

    // The only holder: written in place; a short buffer counts its missing pixels as value 0.
    Picture* kept = writer;
    SetPicturePixelsFromFile(&writer, file.data() + 1, 2);
    EXPECT_EQ(writer, kept);
    EXPECT_EQ(PixelsOf(writer), (Bytes{kIndexBlue, kIndexBlack, 0, 0, 0, 0}));

    // A packed picture is replaced without being decoded.
    auto record = Record(Encode(Bytes(6, 9), 3));
    Picture* packed = NewPackedPicture(3, 2, record.get());
    Picture* filled = packed;
    AddRef(filled);
    SetPicturePixelsFromFile(&filled, file.data(), int32_t(file.size()));
    EXPECT_NE(filled, packed);
    EXPECT_EQ(packed->opacity, kOpacityPacked);
    EXPECT_EQ(ResolvePictureOpacity(filled), kOpacityMixed);
    Release(filled);
    packed->refs -= kImageRefs;  // as the table reset does for a value the image made
    Release(packed);
    Release(writer);
    Release(other);
}

TEST_F(PictureTest, SpritePhasesFromTheImageUnpackWithTheHeaderSize) {
    ImageBuilder::SpriteHeader h;
    h.phases = 2;
    h.directions = 1;
    h.width = 4;
    h.height = 2;
    const Bytes first = Rows(4, 2);
    const Bytes second(8, 1);
    ImageBuilder b;
    b.AddSprite(h, {Encode(first, 4), Encode(second, 4)});
    h.width = 0;  // a stored size below 1
    b.AddSprite(h, {Encode(first, 4), {}});
    ASSERT_TRUE(Load(b)) << error_;

    SpriteDef* def = SpriteTable.Get(0).def;
    EXPECT_EQ(PixelsOf(def->pictures[0]), first);
    EXPECT_EQ(ResolvePictureOpacity(def->pictures[1]), kOpacityMixed);  // shadow only
    EXPECT_EQ(def->pictures[1]->refs, 1);
    SpriteDef* odd = SpriteTable.Get(1).def;
    EXPECT_EQ(odd->pictures[0]->width, 1);
    EXPECT_EQ(PixelsOf(odd->pictures[0]), (Bytes{first[0], first[1]}));
    EXPECT_EQ(ResolvePictureOpacity(odd->pictures[1]), kOpacityClear);
    // Without the image's references, unpacked phases go with the table.
    const Picture* unpacked = def->pictures[1];
    const uint8_t* pixels = unpacked->pixels;
    ResetLoadedImage();
    EXPECT_FALSE(MemoryBlockInfoForTests(unpacked).small_block);
    EXPECT_FALSE(MemoryBlockInfoForTests(pixels).small_block);
}

TEST_F(PictureTest, SharedSpriteDefinitionIsCopiedBeforeAChange) {
    SpriteDef* other = NewSpriteDef(2, 3);
    other->rest_phases = 2;
    other->delay_ms = 70;
    other->level = -4;
    other->steps_per_cell = 0.5;
    Picture* phase = NewPicture(2, 2);
    Release(other->pictures[5]);
    other->pictures[5] = phase;
    SpriteDef* writer = other;
    AddRef(writer);
    MakeUniqueSpriteDef(&writer);
    ASSERT_NE(writer, other);
    EXPECT_EQ(writer->refs, 1);
    EXPECT_EQ(other->refs, 1);
    EXPECT_EQ(writer->phases, 2);
    EXPECT_EQ(writer->directions, 3);
    EXPECT_EQ(writer->rest_phases, 2);
    EXPECT_EQ(writer->delay_ms, 70);
    EXPECT_EQ(writer->level, -4);
    EXPECT_EQ(writer->steps_per_cell, 0.5);
    EXPECT_EQ(writer->pictures[5], phase);  // the pictures themselves are shared
    EXPECT_EQ(phase->refs, 2);
    SpriteDef* kept = writer;
    MakeUniqueSpriteDef(&writer);
    EXPECT_EQ(writer, kept);
    Release(writer);
    EXPECT_EQ(phase->refs, 1);
    Release(other);
}

}  // namespace
