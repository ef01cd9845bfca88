// Icons: unpacking on first use under the image ownership rule, copy on write, and the
// opacity classes that composition caches in icons and pictures.
#include "graphics/media/icon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/tables.h"
#include "graphics/media/codec.h"
#include "graphics/media/opacity.h"
#include "media_test_support.h"
#include "startup/base/memory.h"
#include "startup/image.h"
#include "tests/image_builder.h"

namespace {

Bytes Pattern() {
    Bytes pixels(kIconPixelCount);
    for (int32_t i = 0; i < kIconPixelCount; ++i) pixels[i] = uint8_t(2 + (i * 7 + i / 32) % 222);
    return pixels;
}

Bytes PixelsOf(Icon* icon) {
    const uint8_t* p = UnpackIcon(icon);
    return Bytes(p, p + kIconPixelCount);
}

class IconTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        CreateSharedValues();
    }
    void TearDown() override { ResetLoadedImage(); }
};

TEST_F(IconTest, ImageIconIsUnpackedOnceOnFirstUseAndThenOwnsItsPixels) {
    const Bytes pixels = Pattern();
    ImageBuilder b;
    b.AddIcon(Encode(pixels));
    const Bytes image = b.Build();
    char error[256];
    ASSERT_TRUE(LoadImage(image.data(), uint32_t(image.size()), error, sizeof(error))) << error;

    Icon* icon = IconTable.Get(0);
    ASSERT_EQ(icon->opacity, kOpacityPacked);
    const int32_t holders = 1 + kDefaultMapWidthCells * kDefaultMapHeightCells;
    ASSERT_EQ(icon->refs, holders + kImageRefs);

    uint8_t* first = UnpackIcon(icon);
    EXPECT_EQ(Bytes(first, first + kIconPixelCount), pixels);
    EXPECT_EQ(icon->pixels, first);
    EXPECT_EQ(icon->packed, nullptr);
    EXPECT_EQ(icon->opacity, kOpacityUnknown);
    EXPECT_EQ(icon->refs, holders);  // an ordinary heap object now
    EXPECT_TRUE(MemoryBlockInfoForTests(first).small_block ||
                MemoryBlockInfoForTests(first).heap_block);

    // A second use neither decodes again nor touches the references.
    first[5] = 9;
    EXPECT_EQ(UnpackIcon(icon), first);
    EXPECT_EQ(first[5], 9);
    EXPECT_EQ(icon->refs, holders);
    // Without the image's references the reset frees it with its last holder.
    ResetLoadedImage();
    EXPECT_FALSE(MemoryBlockInfoForTests(first).small_block);
    EXPECT_FALSE(MemoryBlockInfoForTests(icon).small_block);
}

TEST_F(IconTest, UnpackingStaysInsideTheRecordAndTheBuffer) {
    // A stream cut short leaves the rest transparent.
    Bytes codec = Encode(Pattern());
    codec.resize(codec.size() / 2);
    auto cut = Record(codec);
    Icon* icon = NewPackedIcon(cut.get());
    Bytes got = PixelsOf(icon);
    EXPECT_EQ(got[kIconPixelCount - 1], 0);
    EXPECT_NE(got[0], 0);
    Release(icon);

    // Data for more than 1024 pixels is not written past the icon.
    Bytes big(4 * kIconPixelCount, 77);
    auto longer = Record(Encode(big));
    icon = NewPackedIcon(longer.get());
    EXPECT_EQ(PixelsOf(icon), Bytes(kIconPixelCount, 77));
    Release(icon);

    // No data at all: a transparent icon.
    auto none = Record({});
    icon = NewPackedIcon(none.get());
    EXPECT_EQ(PixelsOf(icon), Bytes(kIconPixelCount, 0));
    EXPECT_EQ(ResolveIconOpacity(icon), kOpacityClear);
    Release(icon);
}

TEST_F(IconTest, WritingThroughMakeUniqueLeavesTheOtherHolderUnchanged) {
    const Bytes pixels = Pattern();
    auto record = Record(Encode(pixels));
    // Packed and shared: the writer's copy is decoded, the other holder keeps the original.
    Icon* other = NewPackedIcon(record.get());
    Icon* writer = other;
    AddRef(writer);
    MakeUniqueIcon(&writer);
    ASSERT_NE(writer, other);
    EXPECT_EQ(writer->refs, 1);
    EXPECT_EQ(writer->opacity, kOpacityUnknown);
    EXPECT_EQ(PixelsOf(writer), pixels);
    std::memset(writer->pixels, 3, kIconPixelCount);
    EXPECT_EQ(PixelsOf(other), pixels);
    EXPECT_EQ(other->refs, 1);  // its image references went with the unpacking

    // Now the only holder: kept and written in place.
    Icon* kept = other;
    MakeUniqueIcon(&other);
    EXPECT_EQ(other, kept);
    Release(writer);
    Release(other);

    // The shared empty icon is never written: a cleared variable gets a blank copy.
    Icon* cleared = EmptyIcon;
    AddRef(cleared);
    MakeUniqueIcon(&cleared);
    ASSERT_NE(cleared, EmptyIcon);
    cleared->pixels[0] = 200;
    EXPECT_EQ(UnpackIcon(EmptyIcon)[0], 0);
    Release(cleared);
}

TEST_F(IconTest, OpacityClasses) {
    struct Case {
        const char* what;
        int32_t count;
        uint8_t fill;
        int32_t odd_at;  // -1: none
        uint8_t odd;
        Opacity want;
    };
    const Case cases[] = {
        {"no pixels", 0, 0, -1, 0, kOpacityClear},
        {"all transparent", 1024, 0, -1, 0, kOpacityClear},
        {"all colour", 1024, 80, -1, 0, kOpacityOpaque},
        {"all unused indexes", 1024, 255, -1, 0, kOpacityOpaque},
        {"shadow only", 1024, 1, -1, 0, kOpacityMixed},
        {"one hole, last pixel", 1024, 212, 1023, 0, kOpacityMixed},
        {"one shadow past the first blocks", 5000, 223, 4999, 1, kOpacityMixed},
        {"one colour among holes", 1024, 0, 700, 2, kOpacityMixed},
        {"one pixel, colour", 1, 2, -1, 0, kOpacityOpaque},
        {"one pixel, shadow", 1, 1, -1, 0, kOpacityMixed},
        {"shadow in the tail after whole words", 13, 3, 12, 1, kOpacityMixed},
        {"colour in the tail after whole words", 13, 0, 12, 2, kOpacityMixed},
        {"index 2 beside 3 (no false hole)", 16, 3, 7, 2, kOpacityOpaque},
    };
    for (const Case& c : cases) {
        Bytes pixels(size_t(c.count), c.fill);
        if (c.odd_at >= 0) pixels[size_t(c.odd_at)] = c.odd;
        EXPECT_EQ(ClassifyOpacity(pixels.data(), c.count), c.want) << c.what;
    }
}

TEST_F(IconTest, OpacityAgreesWithAPlainScan) {
    // Values around the borders of the classes, at every alignment and length.
    std::mt19937 random(7);
    const uint8_t values[] = {0, 1, 2, 3, 128, 129, 254, 255};
    for (int round = 0; round < 2000; ++round) {
        Bytes pixels(size_t(random() % 80));
        int kinds = 1 + int(random() % 3);
        for (uint8_t& p : pixels) p = values[random() % 8 % (kinds * 3)];
        bool drawn = false, see_through = false;
        for (uint8_t p : pixels) {
            drawn = drawn || p != 0;
            see_through = see_through || p <= 1;
        }
        Opacity want = !drawn ? kOpacityClear : see_through ? kOpacityMixed : kOpacityOpaque;
        size_t offset = random() % 8;
        Bytes shifted(offset, 0);
        shifted.insert(shifted.end(), pixels.begin(), pixels.end());
        ASSERT_EQ(ClassifyOpacity(shifted.data() + offset, int32_t(pixels.size())), want)
            << "round " << round;
    }
}

TEST_F(IconTest, OpacityIsComputedOnceAndCached) {
    Icon* icon = NewIcon();
    std::memset(icon->pixels, 100, kIconPixelCount);
    EXPECT_EQ(ResolveIconOpacity(icon), kOpacityOpaque);
    icon->pixels[0] = 0;  // a writer that does not reset the class is not noticed
    EXPECT_EQ(ResolveIconOpacity(icon), kOpacityOpaque);
    icon->opacity = kOpacityUnknown;
    EXPECT_EQ(ResolveIconOpacity(icon), kOpacityMixed);
    Release(icon);
}

}  // namespace
