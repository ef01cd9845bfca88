// Sprite files: the written layout byte by byte, reading back what was written, files in the
// other accepted forms, and every broken file giving the failure result.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/tables.h"
#include "graphics/media/colour.h"
#include "graphics/sprite_file.h"
#include "media_test_support.h"
#include "startup/base/memory.h"

namespace {

uint32_t U32At(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
void Put16(Bytes& b, size_t at, uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}

class SpriteFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        BuildColourTables();
        CreateSharedValues();
    }
    // The holder of loaded values starts with the empty definition, as a result place does.
    void SetUp() override {
        loaded_ = EmptySpriteDef;
        AddRef(loaded_);
    }
    void TearDown() override { Release(loaded_); }

    // 3 phases x 2 directions of 5 x 3 pixels; every pixel differs from its neighbours and
    // the transparent, shadow and grey indexes all occur.
    SpriteDef* MakeDefinition() {
        SpriteDef* def = NewSpriteDef(3, 2);
        def->rest_phases = 2;
        def->delay_ms = 110;
        def->level = -3;
        def->steps_per_cell = 2.5;
        for (int32_t p = 0; p < 6; ++p) {
            Release(def->pictures[p]);
            def->pictures[p] = NewPicture(5, 3);
            for (int32_t i = 0; i < 15; ++i)
                def->pictures[p]->pixels[i] = uint8_t((p * 41 + i * 17) % 224);
        }
        return def;
    }
    Bytes Save(SpriteDef* def) {
        uint8_t* bytes = nullptr;
        int32_t size = 0;
        EXPECT_TRUE(SaveSpriteToFile(def, &bytes, &size));
        Bytes out(bytes, bytes + size);
        Free(bytes);
        return out;
    }
    // Loads into loaded_; the end position or -1 on failure (then checks the failure result).
    int64_t Load(const Bytes& file) {
        int64_t end = -7;
        bool ok = LoadSpriteFromFile(file.data(), int64_t(file.size()), &loaded_, &end);
        if (ok) return end;
        EXPECT_EQ(loaded_, EmptySpriteDef);
        EXPECT_EQ(end, 0);
        return -1;
    }
    // An uncompressed file of 1 phase, 1 direction, 2 x 2 pixels, c colour entries.
    Bytes Uncompressed(uint16_t colours, const Bytes& pixels) {
        Bytes file(40 + 4 * size_t(colours), 0);
        std::memcpy(file.data(), "WSPR", 4);
        Put32(file, 4, 1);
        Put32(file, 8, 1);
        Put32(file, 12, 1);
        Put16(file, 16, 2);
        Put16(file, 18, 2);
        Put32(file, 20, 55);
        Put16(file, 36, colours);
        for (uint16_t i = 0; i < colours; ++i) Put32(file, 40 + 4 * i, 0x00FF0000);  // red
        file.insert(file.end(), pixels.begin(), pixels.end());
        return file;
    }

    SpriteDef* loaded_ = nullptr;
};

TEST_F(SpriteFileTest, WrittenLayout) {
    SpriteDef* def = MakeDefinition();
    Bytes file = Save(def);
    ASSERT_GT(file.size(), size_t(kSpriteFileWrittenHeaderBytes));
    EXPECT_EQ(0, std::memcmp(file.data(), "WSPR", 4));
    EXPECT_EQ(U32At(file, 4), 3u);
    EXPECT_EQ(U32At(file, 8), 2u);
    EXPECT_EQ(U32At(file, 12), 2u);
    EXPECT_EQ(U32At(file, 16), 5u | 3u << 16);
    EXPECT_EQ(U32At(file, 20), 110u);
    EXPECT_EQ(int32_t(U32At(file, 24)), -3);
    double steps;
    std::memcpy(&steps, file.data() + 28, 8);
    EXPECT_EQ(steps, 2.5);
    EXPECT_EQ(U32At(file, 36), 224u | 1u << 16);
    for (int32_t i = 0; i < 224; ++i)
        EXPECT_EQ(U32At(file, 40 + 4 * size_t(i)), DisplayHeader.colours[i]);
    EXPECT_EQ(kSpriteFileWrittenHeaderBytes, 940);
    EXPECT_EQ(U32At(file, 936) + 940u, file.size());
    Release(def);
}

TEST_F(SpriteFileTest, WrittenAndReadBackGivesTheSameDefinition) {
    SpriteDef* def = MakeDefinition();
    Bytes file = Save(def);
    file.push_back(0x55);  // what follows in the data file is not the sprite's
    ASSERT_EQ(Load(file), int64_t(file.size()) - 1);
    EXPECT_EQ(loaded_->phases, 3);
    EXPECT_EQ(loaded_->directions, 2);
    EXPECT_EQ(loaded_->rest_phases, 2);
    EXPECT_EQ(loaded_->delay_ms, 110);
    EXPECT_EQ(loaded_->level, -3);
    EXPECT_EQ(loaded_->steps_per_cell, 2.5);
    EXPECT_EQ(loaded_->refs, 1);
    for (int32_t p = 0; p < 6; ++p) {
        const Picture* got = loaded_->pictures[p];
        ASSERT_EQ(got->width, 5);
        ASSERT_EQ(got->height, 3);
        EXPECT_EQ(got->refs, 1);
        EXPECT_EQ(0, std::memcmp(got->pixels, def->pictures[p]->pixels, 15)) << p;
    }
    // Saved again: the same bytes.
    EXPECT_EQ(Save(loaded_), Bytes(file.begin(), file.end() - 1));
    Release(def);
}

// Entry 0 is transparent whatever it holds; entry 1 is shadow only in a table of 224 or more.
TEST_F(SpriteFileTest, UncompressedFileAndItsColourTable) {
    ASSERT_EQ(Load(Uncompressed(10, {0, 1, 2, 9})), 40 + 40 + 4);
    const uint8_t red = NearestIndex(255, 0, 0);
    const uint8_t* px = loaded_->pictures[0]->pixels;
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], red);
    EXPECT_EQ(px[2], red);
    EXPECT_EQ(px[3], red);
    Bytes pixels = {0, 1, 2, 255};
    ASSERT_EQ(Load(Uncompressed(256, pixels)), 40 + 1024 + 4);
    px = loaded_->pictures[0]->pixels;
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 1);
    EXPECT_EQ(px[3], red);
}

TEST_F(SpriteFileTest, BrokenFilesFail) {
    SpriteDef* def = MakeDefinition();
    const Bytes good = Save(def);
    Release(def);
    struct Field {
        size_t at;
        int32_t bytes;
        uint64_t value;
    };
    const Field broken[] = {
        {0, 1, 'w'},                  // magic
        {4, 4, 0},                    // phases
        {4, 4, 2049},                 //
        {8, 4, 0},                    // directions
        {8, 4, 1025},                 //
        {12, 4, 0},                   // rest phases
        {12, 4, 4},                   // more than the phases
        {16, 2, 0},                   // width
        {16, 2, 32768},               // the int16 size holds 32767 at most
        {18, 2, 0},                   // height
        {18, 2, 40000},               //
        {20, 4, 3600001},             // delay
        {20, 4, 0xFFFFFFFF},          // negative delay
        {28, 8, 0x412E848200000000},  // 1,000,001 steps per cell
        {28, 8, 0xBFF0000000000000},  // -1
        {28, 8, 0x7FF8000000000000},  // NaN
        {36, 2, 9},                   // colour entries
        {36, 2, 257},                 //
        {38, 2, 2},                   // compression
        {936, 4, 0xFFFFFFFF},         // data count past the end of the file
    };
    for (const Field& f : broken) {
        Bytes file = good;
        std::memcpy(file.data() + f.at, &f.value, size_t(f.bytes));
        EXPECT_EQ(Load(file), -1) << f.at << " " << f.value;
    }
    // At the limits the fields are accepted.
    Bytes limits = Uncompressed(10, {0, 1, 2, 3});
    Put32(limits, 20, 3600000);
    const double steps = 1000000;
    std::memcpy(limits.data() + 28, &steps, 8);
    EXPECT_GT(Load(limits), 0);
    // Phases less rest phases beyond 1024.
    Bytes walking = Uncompressed(10, Bytes(1026 * 4, 2));
    Put32(walking, 4, 1026);
    Put32(walking, 12, 1);
    EXPECT_EQ(Load(walking), -1);
    Put32(walking, 12, 2);
    EXPECT_GT(Load(walking), 0);
}

TEST_F(SpriteFileTest, EveryTruncationFailsAndRestoresNothing) {
    SpriteDef* def = MakeDefinition();
    const Bytes good = Save(def);
    Release(def);
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + ptrdiff_t(n));
        EXPECT_EQ(Load(cut), -1) << n;
    }
    EXPECT_EQ(Load(Uncompressed(10, {0, 1, 2})), -1);
}

// Mended: pixels that the data cannot hold fail before anything is allocated: here 2048 x
// 1024 pictures of 32767 x 32767 pixels from 10 bytes of codec data.
TEST_F(SpriteFileTest, PixelsTheDataCannotHoldFail) {
    Bytes file = Uncompressed(10, {});
    Put32(file, 4, 2048);
    Put32(file, 8, 1024);
    Put32(file, 12, 1024);
    Put16(file, 16, 32767);
    Put16(file, 18, 32767);
    Put16(file, 38, 1);
    file.resize(file.size() + 14, 0);
    Put32(file, 80, 10);
    EXPECT_EQ(Load(file), -1);
    // 8 x 8 pixels of one colour take a few bytes, and load.
    Bytes small = Uncompressed(10, {});
    Put16(small, 16, 8);
    Put16(small, 18, 8);
    Put16(small, 38, 1);
    const Bytes data = Encode(Bytes(64, 5), 8);
    ASSERT_LT(data.size(), size_t(8));
    small.resize(small.size() + 4);
    Put32(small, 80, uint32_t(data.size()));
    small.insert(small.end(), data.begin(), data.end());
    EXPECT_EQ(Load(small), int64_t(small.size()));
}

// A failed load leaves the shared empty definition and releases the value it held.
TEST_F(SpriteFileTest, FailureReleasesTheOldValue) {
    SpriteDef* def = MakeDefinition();
    AddRef(def);
    Release(loaded_);
    loaded_ = def;
    EXPECT_EQ(Load(Bytes{'W', 'S'}), -1);
    EXPECT_EQ(def->refs, 1);
    Release(def);
}

}  // namespace
