// The image loader: each section into its table, the defaults for empty sections, and the
// refusal (never a crash) of images whose counts or sizes run past their bytes.
#include "startup/image.h"
#include "startup/startup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "engine/tree.h"
#include "startup/base/memory.h"
#include "tests/image_builder.h"

namespace {

// Feeds images from ImageBuilder to LoadProgram and checks the tables it fills or the message it
// refuses with. Load builds into bytes_ and passes on to LoadBytes, which tests call directly when
// they have cut the bytes themselves. The results land in tables shared by the whole process, so
// TearDown resets them after each test, and a further load within a test replaces what the one
// before it left. At and PayloadOffset turn loaded pointers into offsets, which lets a test state
// exactly where in the image a value must point.
class ImageTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the tests that follow share the one memory
    // manager.
    static void SetUpTestSuite() { ASSERT_TRUE(CreateMemoryManager()); }
    // Runs before the fixture's members are destroyed, so the tables let go of their values while
    // bytes_ still exists.
    void TearDown() override { ResetLoadedImage(); }

    // Loads the builder's image; the bytes stay alive in the fixture as the loaded values
    // point into them.
    bool Load(const ImageBuilder& b) {
        bytes_ = b.Build();
        return LoadBytes();
    }
    bool LoadBytes() {
        // Cleared first so that a message from an earlier refusal cannot pass for one from this
        // load; after a success Error() is expected to be empty.
        error_[0] = 0;
        return LoadProgram(bytes_.data(), uint32_t(bytes_.size()), error_, sizeof(error_));
    }
    std::string Error() const { return error_; }
    // Offset of a pointer into the loaded image.
    ptrdiff_t At(const uint8_t* p) const { return p - bytes_.data(); }
    // Adds up the real payload sizes of the sections before k. Overridden sizes are not
    // considered, so the result is where Build puts the bytes and not where a falsified table says
    // they are.
    size_t PayloadOffset(const ImageBuilder& b, int32_t k) {
        size_t offset = kFirstPayloadOffset;
        // The copy is needed because operator[] is not const.
        ImageBuilder copy = b;
        for (int32_t s = 0; s < k; ++s) offset += copy[s].bytes.size();
        return offset;
    }

    std::vector<uint8_t> bytes_;
    char error_[256] = {};
};

TEST_F(ImageTest, EmptySectionsGetTheirDefaults) {
    ImageBuilder b;
    ASSERT_TRUE(Load(b)) << Error();
    EXPECT_EQ(NumberTable.length, 0);
    EXPECT_EQ(TextTable.length, 0);
    EXPECT_EQ(LogicTable.length, 0);
    EXPECT_EQ(PictureTable.length, 0);
    EXPECT_EQ(SoundTable.length, 0);
    EXPECT_EQ(MusicTable.length, 0);

    // Icon 0 always exists: a blank, transparent icon that is an ordinary heap object.
    ASSERT_EQ(IconTable.length, 1);
    Icon* blank = IconTable.Get(0);
    // The default must be an icon of its own and not the shared EmptyIcon, which stands for cells
    // whose index cannot be resolved.
    EXPECT_NE(blank, EmptyIcon);
    EXPECT_EQ(blank->opacity, kOpacityUnknown);
    ASSERT_NE(blank->pixels, nullptr);
    for (int i = 0; i < kIconPixelCount; ++i) ASSERT_EQ(blank->pixels[i], 0);

    // One 15 x 10 map of icon 0.
    ASSERT_EQ(MapTable.length, 1);
    Map* map = MapTable.Get(0);
    EXPECT_EQ(map->width, 15);
    EXPECT_EQ(map->height, 10);
    for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(map->cells[i].icon, blank);
        ASSERT_EQ(map->cells[i].param, 0u);
    }
    EXPECT_EQ(blank->refs, 1 + 150);  // the icon table's and every cell's

    // Two main sprites with the shared empty definition, fresh slots.
    ASSERT_EQ(SpriteTable.length, 2);
    for (int s = 0; s < 2; ++s) {
        const Sprite& slot = SpriteTable.Get(s);
        EXPECT_EQ(slot.def, EmptySpriteDef);
        EXPECT_EQ(slot.visible, 0);
        EXPECT_EQ(slot.pending_phase, -1);
        EXPECT_EQ(slot.status_value, -1.0);
    }
    EXPECT_EQ(GlobalCount(), 0);
    EXPECT_EQ(LocalCount(), 0);
    EXPECT_EQ(ProgramCount(), 0);
}

TEST_F(ImageTest, NumbersAndTruthValues) {
    ImageBuilder b;
    b.AddReal(1.5);
    b.AddReal(-0.0);
    b.AddReal(1e308);
    for (uint8_t v : {0, 1, 2, 255}) b.AddBool(v);
    ASSERT_TRUE(Load(b)) << Error();
    ASSERT_EQ(NumberTable.length, 3);
    EXPECT_EQ(NumberTable.Get(0), 1.5);
    // Comparing with -0.0 would also accept 0.0, so the sign bit is checked to show that the
    // stored bits survive.
    EXPECT_TRUE(std::signbit(NumberTable.Get(1)));
    EXPECT_EQ(NumberTable.Get(2), 1e308);
    ASSERT_EQ(LogicTable.length, 4);
    EXPECT_EQ(LogicTable.Get(0), 0);
    EXPECT_EQ(LogicTable.Get(1), 1);
    EXPECT_EQ(LogicTable.Get(2), 1);  // any nonzero byte is true, stored as 1
    EXPECT_EQ(LogicTable.Get(3), 1);
}

TEST_F(ImageTest, TextsBecomeWindows1250) {
    ImageBuilder b;
    b.AddText(u"");
    b.AddText(u"ab");
    // Thirteen code units that each have a Windows-1250 equivalent, so the text becomes thirteen
    // bytes.
    b.AddText(u"Žluťoučký kůň");
    b.AddText(u"x\u4E2Dy");  // a CJK character has no Windows-1250 equivalent
    ASSERT_TRUE(Load(b)) << Error();
    ASSERT_EQ(TextTable.length, 4);
    // An empty record is an empty text and the next record follows its 4-byte length.
    EXPECT_EQ(TextTable.Get(0).Length(), 0);
    EXPECT_EQ(TextTable.Get(1).View(), "ab");
    EXPECT_EQ(TextTable.Get(2).View(),
              "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2");  // Ž l u ť o u č k ý   k ů ň
    EXPECT_EQ(TextTable.Get(3).View(), "x?y");
}

TEST_F(ImageTest, MediaPointIntoTheImage) {
    ImageBuilder b;
    b.AddIcon({1, 2, 3});
    b.AddIcon({});
    // placeholder
    b.AddPicture(0x10020, 48, {9, 9});  // only the low 16 bits of a size are kept
    ImageBuilder::SpriteHeader h;
    h.phases = 2;
    h.directions = 3;
    h.rest_phases = 9;  // limited to the phases
    h.width = 40;
    h.height = 20;
    h.delay_ms = 70;
    h.level = -5;
    h.steps_per_cell = 4.0;
    // Two phases times three directions need six pictures. The first five take 4 + 1 bytes each,
    // so picture p starts 5 * p bytes after the header; the longer one comes last and shifts
    // nothing.
    b.AddSprite(h, {{1}, {2}, {3}, {4}, {5}, {6, 6}});
    // A compressed sound's data begins with its format header: 18 bytes, whose last two, at offset
    // 16, state how many extra bytes follow. The value 4 gives a header of 22 of the 30 bytes.
    std::vector<uint8_t> wave(30, 0);
    wave[16] = 4;  // cbSize: four extra format bytes
    b.AddSound(44100, 1, 2, 16, {1, 2, 3, 4});
    b.AddSound(22050, 85, 1, 0, wave);
    b.AddMusic({'M', 'T', 'h', 'd'});
    ASSERT_TRUE(Load(b)) << Error();

    // packed points at the 4-byte size in front of the data, so the size can be found again from
    // the pointer alone. The first record takes 4 + 3 = 7 bytes, which puts the second at 7.
    size_t icons = PayloadOffset(b, kSectionPicture);
    ASSERT_EQ(IconTable.length, 2);
    EXPECT_EQ(IconTable.Get(0)->opacity, kOpacityPacked);
    EXPECT_EQ(At(IconTable.Get(0)->packed), ptrdiff_t(icons));  // at its byte count
    EXPECT_EQ(At(IconTable.Get(1)->packed), ptrdiff_t(icons + 7));
    // The table's reference, the default map's 150 cells and the image's extra ones.
    EXPECT_EQ(IconTable.Get(0)->refs, 1 + 150 + kImageRefs);
    EXPECT_EQ(IconTable.Get(0)->pixels, nullptr);

    ASSERT_EQ(PictureTable.length, 1);
    Picture* picture = PictureTable.Get(0);
    // 0x10020 is 65568; without its upper bits it is 0x20, or 32.
    EXPECT_EQ(picture->width, 32);
    EXPECT_EQ(picture->height, 48);
    EXPECT_EQ(picture->opacity, kOpacityPacked);
    // The width and height take 8 bytes, and the pointer lands on the byte count after them.
    EXPECT_EQ(At(picture->packed), ptrdiff_t(PayloadOffset(b, kSectionBackground) + 8));
    EXPECT_EQ(picture->refs, 1 + kImageRefs);

    ASSERT_EQ(SpriteTable.length, 2);
    const Sprite& slot = SpriteTable.Get(0);
    SpriteDef* def = slot.def;
    EXPECT_EQ(def->phases, 2);
    EXPECT_EQ(def->directions, 3);
    // The header asks for 9 rest phases, but the definition has only 2 phases to rest in.
    EXPECT_EQ(def->rest_phases, 2);
    EXPECT_EQ(def->delay_ms, 70);
    EXPECT_EQ(def->level, -5);
    EXPECT_EQ(def->steps_per_cell, 4.0);
    EXPECT_EQ(def->refs, 1);
    // The 32 bytes skipped are the sprite record's header.
    size_t sprite_pictures = PayloadOffset(b, kSectionSprite) + 32;
    for (int p = 0; p < 6; ++p) {
        Picture* phase = def->pictures[p];
        EXPECT_EQ(phase->width, 40);
        EXPECT_EQ(phase->height, 20);
        EXPECT_EQ(phase->opacity, kOpacityPacked);
        EXPECT_EQ(At(phase->packed), ptrdiff_t(sprite_pictures + 5 * p));
    }
    EXPECT_EQ(SpriteTable.Get(1).def, EmptySpriteDef);  // one sprite ends up with two

    size_t sounds = PayloadOffset(b, kSectionSound);
    ASSERT_EQ(SoundTable.length, 2);
    SoundData* pcm = SoundTable.Get(0);
    EXPECT_EQ(pcm->size_bytes, 4);
    EXPECT_EQ(pcm->sample_rate, 44100);
    EXPECT_EQ(pcm->format_tag, 1);
    EXPECT_EQ(pcm->channels, 2);
    EXPECT_EQ(pcm->bits_per_sample, 16);
    // Plain PCM data has no format header in front, unlike the compressed sound below.
    EXPECT_EQ(pcm->header_size_bytes, 0);
    // A sound points past its 12 bytes of fields to the data itself, unlike icons and pictures, as
    // its size is kept in size_bytes.
    EXPECT_EQ(At(pcm->data), ptrdiff_t(sounds + 12));
    EXPECT_GE(pcm->refs, kImageRefs);
    SoundData* mp3 = SoundTable.Get(1);
    EXPECT_EQ(mp3->format_tag, 85);
    EXPECT_EQ(mp3->header_size_bytes, 18 + 4);
    // The first record takes 12 + 4 = 16 bytes; the second one's own fields add 12.
    EXPECT_EQ(At(mp3->data), ptrdiff_t(sounds + 16 + 12));

    ASSERT_EQ(MusicTable.length, 1);
    EXPECT_EQ(MusicTable.Get(0)->size_bytes, 4);
    EXPECT_EQ(At(MusicTable.Get(0)->data), ptrdiff_t(PayloadOffset(b, kSectionMusic) + 4));
    EXPECT_GE(MusicTable.Get(0)->refs, kImageRefs);
}

TEST_F(ImageTest, MapCellsResolveIconsAgainstTheIconTable) {
    ImageBuilder b;
    b.AddIcon({1});
    b.AddIcon({2});
    // With two icons the valid indices are 0 and 1, so -1 and 2 are the nearest values outside on
    // either side.
    b.AddMap(2, 2, {{1, 7}, {-1, 8}, {2, 0xFFFFFFFF}, {0, 0}});
    ASSERT_TRUE(Load(b)) << Error();
    ASSERT_EQ(MapTable.length, 1);  // no default map beside a stored one
    Map* map = MapTable.Get(0);
    EXPECT_EQ(map->width, 2);
    EXPECT_EQ(map->height, 2);
    EXPECT_EQ(map->cells[0].icon, IconTable.Get(1));
    EXPECT_EQ(map->cells[1].icon, EmptyIcon);  // index -1
    EXPECT_EQ(map->cells[2].icon, EmptyIcon);  // index past the table
    EXPECT_EQ(map->cells[3].icon, IconTable.Get(0));
    EXPECT_EQ(map->cells[0].param, 7u);
    // A cell keeps its param even when its icon index is replaced by the empty icon.
    EXPECT_EQ(map->cells[1].param, 8u);
    EXPECT_EQ(map->cells[2].param, 0xFFFFFFFFu);
    // One reference is the table's and one is that of cell 0; no default map adds its 150 here.
    EXPECT_EQ(IconTable.Get(1)->refs, 2 + kImageRefs);
}

TEST_F(ImageTest, SpriteEdgeFields) {
    ImageBuilder b;
    ImageBuilder::SpriteHeader zero;
    zero.phases = 0;  // 0 x 0 pictures stored; the definition has one phase and direction
    zero.directions = 0;
    zero.rest_phases = 0;
    b.AddSprite(zero, {});
    ImageBuilder::SpriteHeader three;
    three.phases = 3;  // 3 x 0: none stored either, three phases of the empty picture
    three.directions = 0;
    b.AddSprite(three, {});
    // The default header describes one phase and one direction, which matches the single picture
    // given.
    b.AddSprite(ImageBuilder::SpriteHeader{}, {{1, 2}});
    ASSERT_TRUE(Load(b)) << Error();
    ASSERT_EQ(SpriteTable.length, 3);  // no default sprite beside the stored ones
    SpriteDef* def = SpriteTable.Get(0).def;
    // Zero phases or directions are raised to 1, so that the definition has at least one picture
    // to show.
    EXPECT_EQ(def->phases, 1);
    EXPECT_EQ(def->directions, 1);
    EXPECT_EQ(def->rest_phases, 1);
    EXPECT_EQ(def->pictures[0], EmptyPicture);
    EXPECT_EQ(SpriteTable.Get(1).def->phases, 3);
    EXPECT_EQ(SpriteTable.Get(1).def->directions, 1);
    // The record after them is read where it lies: its one picture is its own.
    SpriteDef* last = SpriteTable.Get(2).def;
    ASSERT_EQ(last->phases * last->directions, 1);
    // The two records before it are bare headers of 32 bytes, and its own header is the third.
    // Reading pictures for the raised 1 x 1 or 3 x 1 counts would have moved this offset.
    EXPECT_EQ(At(last->pictures[0]->packed), ptrdiff_t(PayloadOffset(b, kSectionSprite) + 3 * 32));
}

// Every kind of record at its smallest sizes and at the largest its size fields can state:
// what the sections allow loads, what cannot be held or runs past the bytes is refused with
// the record named.
TEST_F(ImageTest, EveryMediaKindLoadsAtItsBoundaries) {
    // The builders are lambdas without captures, as they have to convert to plain function
    // pointers.
    struct Case {
        const char* what;
        void (*build)(ImageBuilder& b);
        const char* refusal;  // null: the image loads
    } cases[] = {
        {"text of 0 code units", [](ImageBuilder& b) { b.AddText(u""); }, nullptr},
        {"text of 1 code unit", [](ImageBuilder& b) { b.AddText(u"x"); }, nullptr},
        {"text of 2^31 - 1 code units",
         [](ImageBuilder& b) {
             // Only the length is written, with no text behind it. Put bypasses Record, so the
             // count has to be set by hand.
             ImageBuilder::Put(b[kSectionText].bytes, int32_t(0x7FFFFFFF));
             b[kSectionText].count = 1;
         },
         "section TEXT, record 0: 2147483647 code units run past the end of the section"},
        {"icon of 0 bytes", [](ImageBuilder& b) { b.AddIcon({}); }, nullptr},
        {"icon of 1 byte", [](ImageBuilder& b) { b.AddIcon({0}); }, nullptr},
        {"icon of 2^32 - 1 bytes",
         [](ImageBuilder& b) {
             ImageBuilder::Put(b[kSectionPicture].bytes, uint32_t(0xFFFFFFFF));
             b[kSectionPicture].count = 1;
         },
         "section PICTURE, record 0: 4294967295 bytes of packed data run past the end of the "
         "section"},
        {"map of 0 x 0 cells", [](ImageBuilder& b) { b.AddMap(0, 0, {}); }, nullptr},
        {"map of 0 x 2^32 - 1 cells", [](ImageBuilder& b) { b.AddMap(0, -1, {}); }, nullptr},
        {"map of 1 x 1 cell",
         [](ImageBuilder& b) {
             b.AddMap(1, 1, {{0, 0}});
         },
         nullptr},
        {"map of (2^32 - 1) x (2^32 - 1) cells",
         [](ImageBuilder& b) {
             // The product is 1 when reduced to 32 bits, and exactly one cell is supplied, so a
             // loader multiplying in 32 bits would accept this map.
             b.AddMap(-1, -1, {{0, 0}});
         },
         "section MAP, record 0: 4294967295 x 4294967295 cells run past the end of the "
         "section"},
        {"picture of 0 x 0 pixels and 0 bytes", [](ImageBuilder& b) { b.AddPicture(0, 0, {}); },
         nullptr},
        {"picture of 1 x 1 pixel and 1 byte", [](ImageBuilder& b) { b.AddPicture(1, 1, {0}); },
         nullptr},
        {"picture of 2^32 - 1 bytes",
         [](ImageBuilder& b) {
             b.AddPicture(0xFFFFFFFF, 0xFFFFFFFF, {});
             // AddPicture stored a size of 0 for the empty data. Bytes 0 to 7 hold the width and
             // height, and 8 to 11 are that size, raised here to 2^32 - 1 without supplying the
             // data.
             b[kSectionBackground].bytes[8] = 0xFF;
             b[kSectionBackground].bytes[9] = 0xFF;
             b[kSectionBackground].bytes[10] = 0xFF;
             b[kSectionBackground].bytes[11] = 0xFF;
         },
         "section BACKGRND, record 0: 4294967295 bytes of packed data run past the end of the "
         "section"},
        {"sprite of 0 x 0 pictures",
         [](ImageBuilder& b) {
             ImageBuilder::SpriteHeader h;
             h.phases = h.directions = 0;
             b.AddSprite(h, {});
         },
         nullptr},
        {"sprite of 1 x 1 picture of 0 bytes",
         [](ImageBuilder& b) { b.AddSprite(ImageBuilder::SpriteHeader{}, {{}}); }, nullptr},
        {"sprite of (2^32 - 1) x 1 pictures",
         [](ImageBuilder& b) {
             ImageBuilder::SpriteHeader h;
             // Even an empty picture needs 4 bytes for its size, and none follow this header.
             h.phases = 0xFFFFFFFF;
             b.AddSprite(h, {});
         },
         "section SPRITE, record 0: 4294967295 x 1 pictures run past the end of the section"},
        {"sprite of 0 x (2^32 - 1) pictures: none stored, too many to hold",
         [](ImageBuilder& b) {
             ImageBuilder::SpriteHeader h;
             h.phases = 0;
             // The product is 0, so nothing runs past the section. The refusal comes from the
             // definition instead, where 0 phases count as 1 and leave 4294967295 pictures to
             // hold.
             h.directions = 0xFFFFFFFF;
             b.AddSprite(h, {});
         },
         "section SPRITE, record 0: 0 x 4294967295 pictures are more than the run-time can "
         "hold"},
        {"PCM sound of 0 bytes", [](ImageBuilder& b) { b.AddSound(22050, 1, 1, 8, {}); }, nullptr},
        {"PCM sound of 1 byte", [](ImageBuilder& b) { b.AddSound(22050, 1, 1, 8, {128}); },
         nullptr},
        {"compressed sound of 0 bytes", [](ImageBuilder& b) { b.AddSound(22050, 85, 1, 0, {}); },
         nullptr},
        {"compressed sound of 1 byte", [](ImageBuilder& b) { b.AddSound(22050, 2, 1, 4, {7}); },
         nullptr},
        {"sound of 2^32 - 1 bytes",
         [](ImageBuilder& b) {
             b.AddSound(22050, 1, 1, 8, {});
             // The data size is the record's first field, so its four bytes are 0 to 3.
             for (int k = 0; k < 4; ++k) b[kSectionSound].bytes[size_t(k)] = 0xFF;
         },
         "section SOUND, record 0: 4294967295 data bytes run past the end of the section"},
        {"music of 0 bytes", [](ImageBuilder& b) { b.AddMusic({}); }, nullptr},
        {"music of 1 byte", [](ImageBuilder& b) { b.AddMusic({0}); }, nullptr},
        {"music of 2^32 - 1 bytes",
         [](ImageBuilder& b) {
             b.AddMusic({});
             // A music record likewise starts with its 4-byte size.
             for (int k = 0; k < 4; ++k) b[kSectionMusic].bytes[size_t(k)] = 0xFF;
         },
         "section MUSIC, record 0: 4294967295 bytes run past the end of the section"},
    };
    // The loads follow one another without a reset between them, so this also runs loads after
    // refused ones and the reverse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b;
        c.build(b);
        EXPECT_EQ(Load(b), c.refusal == nullptr);
        // The whole message is compared, so a change to the loader's wording has to be repeated in
        // the table above.
        EXPECT_EQ(Error(), c.refusal != nullptr ? c.refusal : "");
    }
}

// What the boundaries load as: a map without cells is a 1 x 1 map of the empty icon; a
// compressed sound shorter than its format header keeps what it has as its header.
TEST_F(ImageTest, RecordsWithoutContentLoadAsTheirSmallestValues) {
    ImageBuilder b;
    // Zero times 7 gives no cells, so the record is 8 bytes long. Both sides become 1, not only
    // the one that was 0.
    b.AddMap(0, 7, {});
    b.AddMap(2, 1, {{0, 5}, {0, 6}});
    // Three bytes cannot hold the 18-byte format header, so all three count as header.
    b.AddSound(22050, 2, 1, 4, {1, 2, 3});
    std::vector<uint8_t> cut(20, 0);
    // 18 + 10 = 28 is more than the 20 bytes present, and the header size is limited to 20.
    cut[16] = 10;  // the header claims 18 + 10 bytes of the 20
    b.AddSound(11025, 2, 1, 4, cut);
    ASSERT_TRUE(Load(b)) << Error();
    ASSERT_EQ(MapTable.length, 2);
    EXPECT_EQ(MapTable.Get(0)->width, 1);
    EXPECT_EQ(MapTable.Get(0)->height, 1);
    EXPECT_EQ(MapTable.Get(0)->cells[0].icon, EmptyIcon);
    // The next record is read where it lies.
    EXPECT_EQ(MapTable.Get(1)->width, 2);
    EXPECT_EQ(MapTable.Get(1)->cells[1].param, 6u);
    ASSERT_EQ(SoundTable.length, 2);
    EXPECT_EQ(SoundTable.Get(0)->size_bytes, 3);
    EXPECT_EQ(SoundTable.Get(0)->header_size_bytes, 3);
    EXPECT_EQ(SoundTable.Get(1)->size_bytes, 20);
    EXPECT_EQ(SoundTable.Get(1)->header_size_bytes, 20);
    EXPECT_EQ(SoundTable.Get(1)->sample_rate, 11025);
}

TEST_F(ImageTest, UnreadSectionsMayHoldAnything) {
    ImageBuilder b;
    for (int32_t k : {kSectionImport, kSectionClass, kSectionStruc, kSectionPalette}) {
        b[k].bytes = {0xFF, 0xFE, 0x00, 0x80, 0x7F};
        // No records are read from these sections, so even a negative count is accepted and handed
        // back unchanged by SectionCount.
        b[k].count = -12345;
    }
    b.AddReal(3.0);
    ASSERT_TRUE(Load(b)) << Error();
    EXPECT_EQ(NumberTable.Get(0), 3.0);
    EXPECT_EQ(SectionCount(kSectionImport), -12345);
    EXPECT_EQ(SectionSizeBytes(kSectionClass), 5u);

    // A palette claiming more than the image holds is kept as far as it goes.
    b.OverrideSize(kSectionPalette, 100000);
    ASSERT_TRUE(Load(b)) << Error();
    EXPECT_EQ(SectionSizeBytes(kSectionPalette), 5u);
}

TEST_F(ImageTest, SectionAccessOutsideTheTable) {
    ImageBuilder b;
    b.AddReal(1.0);
    ASSERT_TRUE(Load(b)) << Error();
    EXPECT_EQ(At(SectionPayload(kSectionReal)), ptrdiff_t(PayloadOffset(b, kSectionReal)));
    EXPECT_EQ(SectionCount(kSectionReal), 1);
    // One real is a double of 8 bytes.
    EXPECT_EQ(SectionSizeBytes(kSectionReal), 8u);
    // These are the first index below the table, the first above it, and one so large that
    // multiplying it by the 32-byte entry size no longer fits in 32 bits.
    for (int32_t k : {-1, 16, 1 << 30}) {
        EXPECT_EQ(SectionPayload(k), nullptr);
        EXPECT_EQ(SectionCount(k), 0);
        EXPECT_EQ(SectionSizeBytes(k), 0u);
    }
}

// One record in every readable section, so that each can be made inconsistent in turn.
ImageBuilder FullImage() {
    ImageBuilder b;
    // Flags of 0 mean no child and no following sibling, so the item is a complete subtree by
    // itself in each of the three item sections.
    ProgItem leaf = MakeItem(43, 0, 6, 0);
    b.AddItem(kSectionGlobal, leaf);
    b.AddItem(kSectionLocal, leaf);
    b.AddItem(kSectionProgram, leaf);
    b.AddReal(2.0);
    b.AddText(u"t");
    b.AddBool(1);
    b.AddIcon({1, 2});
    b.AddMap(1, 1, {{0, 0}});
    b.AddPicture(1, 1, {1});
    b.AddSprite(ImageBuilder::SpriteHeader{}, {{1}});
    b.AddSound(22050, 1, 1, 8, {128});
    b.AddMusic({1});
    return b;
}

// The sections whose records the loader reads, and so the ones where a wrong count matters.
// IMPORT, CLASS, STRUC and PALETTE are left out, as UnreadSectionsMayHoldAnything covers them. A
// section added here also needs a record in FullImage.
constexpr int32_t kReadSections[] = {kSectionGlobal,  kSectionLocal, kSectionProgram,
                                     kSectionReal,    kSectionText,  kSectionBool,
                                     kSectionPicture, kSectionMap,   kSectionBackground,
                                     kSectionSprite,  kSectionSound, kSectionMusic};

TEST_F(ImageTest, FullImageLoads) {
    ASSERT_TRUE(Load(FullImage())) << Error();
    EXPECT_EQ(GlobalCount(), 1);
    // The one stored sprite is followed by a slot with the empty definition.
    EXPECT_EQ(SpriteTable.length, 2);
}

TEST_F(ImageTest, CountRaisedByOneIsRefusedWithTheSection) {
    for (int32_t k : kReadSections) {
        SCOPED_TRACE(kSectionNames[k]);
        ImageBuilder b = FullImage();
        // The section holds exactly one record, so the second one claimed starts where the bytes
        // end.
        b.OverrideCount(k, b[k].count + 1);
        EXPECT_FALSE(Load(b));
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix.
        EXPECT_EQ(Error().rfind(std::string("section ") + kSectionNames[k], 0), 0u) << Error();
        // A refused image leaves nothing loaded.
        EXPECT_EQ(NumberTable.length, 0);
        // Zero, not 1: after a refusal even the default blank icon is absent.
        EXPECT_EQ(IconTable.length, 0);
        EXPECT_EQ(GlobalCount(), 0);
    }
}

TEST_F(ImageTest, NegativeCountsAndOversizedPayloadsAreRefused) {
    for (int32_t k : kReadSections) {
        SCOPED_TRACE(kSectionNames[k]);
        ImageBuilder b = FullImage();
        b.OverrideCount(k, -1);
        EXPECT_FALSE(Load(b));
        EXPECT_NE(Error().find("negative"), std::string::npos) << Error();

        ImageBuilder big = FullImage();
        // This is 256 less than 2^32. Added in 32 bits to a payload offset of 256 or more, it
        // would wrap round to a small number and seem to fit.
        big.OverrideSize(k, 0xFFFFFF00u);
        EXPECT_FALSE(Load(big));
        EXPECT_NE(Error().find("past the end of the image"), std::string::npos) << Error();
    }
    // Sizes of unread sections still locate the ones after them.
    ImageBuilder b = FullImage();
    // No records are read from IMPORT, but a wrong size here would misplace the payloads behind
    // it, so it is refused as well.
    b.OverrideSize(kSectionImport, 0xFFFFFFFFu);
    EXPECT_FALSE(Load(b));
    EXPECT_EQ(Error().rfind("section IMPORT", 0), 0u) << Error();
}

TEST_F(ImageTest, InconsistentRecordsAreRefusedWithTheRecord) {
    struct Case {
        const char* what;
        void (*build)(ImageBuilder&);
        const char* message;
    };
    const Case cases[] = {
        {"map cells past the section",
         [](ImageBuilder& b) {
             // Four cells need 32 bytes. All that follows this header is the second record, with 8
             // bytes of width and height and 8 of one cell.
             b.AddMap(2, 2, {});
             b.AddMap(15, 10, {{0, 0}});
             b[kSectionMap].count = 2;
             // The first map claims 4 cells and there are 1: the second record is gone.
         },
         "section MAP, record 0: 2 x 2 cells run past the end of the section"},
        {"map size overflowing 32 bits",
         [](ImageBuilder& b) {
             // 65536 * 65536 is 2^32, which is 0 in 32 bits; a wrapped product would make this a
             // map without cells.
             b.AddMap(0x10000, 0x10000, {{0, 0}});
         },
         "section MAP, record 0: 65536 x 65536 cells run past the end of the section"},
        {"negative text length",
         [](ImageBuilder& b) {
             // The value fits the field but has its sign bit set, so it is reported as negative
             // and not as a very long text.
             ImageBuilder::Put(b[kSectionText].bytes, int32_t(-2));
             b[kSectionText].count = 1;
         },
         "section TEXT, record 0: length -2 is negative"},
        {"text past the section",
         [](ImageBuilder& b) {
             // A complete record comes first, so that the message must name record 1. The broken
             // one claims 3 code units, or 6 bytes, and has 2.
             b.AddText(u"ok");
             ImageBuilder::Put(b[kSectionText].bytes, int32_t(3));
             ImageBuilder::Put(b[kSectionText].bytes, uint16_t('a'));
             b[kSectionText].count = 2;
         },
         "section TEXT, record 1: 3 code units run past the end of the section"},
        {"icon data past the section",
         [](ImageBuilder& b) {
             ImageBuilder::Put(b[kSectionPicture].bytes, uint32_t(0xFFFFFFFF));
             b[kSectionPicture].count = 1;
         },
         "section PICTURE, record 0: 4294967295 bytes of packed data run past the end of the "
         "section"},
        {"sprite picture count overflowing 64 bits",
         [](ImageBuilder& b) {
             ImageBuilder::SpriteHeader h;
             h.phases = 0xFFFFFFFF;
             // The product reduced to 32 bits is 1, and one empty picture is stored, so a wrapped
             // count would match the data.
             h.directions = 0xFFFFFFFF;
             b.AddSprite(h, {{}});
         },
         "section SPRITE, record 0: 4294967295 x 4294967295 pictures run past the end of the "
         "section"},
        {"sprite picture past the section",
         [](ImageBuilder& b) {
             ImageBuilder::SpriteHeader h;
             h.phases = 2;
             // The pictures take 4 + 2 and 4 + 0 bytes, so the section ends with the second one's
             // size. Setting its lowest byte turns 0 into 9, and the message has to name the
             // picture as well as the record.
             b.AddSprite(h, {{1, 2}, {}});
             // The second picture's byte count, the last 4 bytes, claims 9 bytes.
             b[kSectionSprite].bytes[b[kSectionSprite].bytes.size() - 4] = 9;
         },
         "section SPRITE, record 0, picture 1: 9 bytes of packed data run past the end of the "
         "section"},
        {"sound data past the section",
         [](ImageBuilder& b) {
             b.AddSound(22050, 1, 1, 8, {1});
             // Byte 0 is the low byte of the size, so the record now claims 2 bytes and has 1.
             b[kSectionSound].bytes[0] = 2;
         },
         "section SOUND, record 0: 2 data bytes run past the end of the section"},
        {"music past the section",
         [](ImageBuilder& b) {
             b.AddMusic({1, 2});
             b[kSectionMusic].bytes[0] = 3;
         },
         "section MUSIC, record 0: 3 bytes run past the end of the section"},
        {"last item claims a child",
         [](ImageBuilder& b) {
             // Flag 0x01 promises a child and 0x02 a following sibling. Item 1 is the child of
             // item 0 and promises a child of its own, but the items end there. Both subtrees are
             // left open, and the inner one is named.
             b.AddItem(kSectionLocal, MakeItem(47, 0x03));
             b.AddItem(kSectionLocal, MakeItem(43, 0x01));
         },
         "section LOCAL, item 1: its subtree runs past the end of the section"},
        {"parent still open at the end",
         [](ImageBuilder& b) {
             // Item 1 has no children, so its own subtree is complete. The sibling it promises
             // would belong to item 0, whose subtree is therefore the one left open.
             b.AddItem(kSectionProgram, MakeItem(47, 0x01));
             b.AddItem(kSectionProgram, MakeItem(43, 0x02));  // a sibling that never comes
         },
         "section PROGRAM, item 0: its subtree runs past the end of the section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b;
        // Each case starts from an empty builder, so the sections it does not touch get their
        // defaults and cannot cause the refusal.
        c.build(b);
        EXPECT_FALSE(Load(b));
        EXPECT_EQ(Error(), c.message);
    }
}

TEST_F(ImageTest, TruncatedImagesNeverReadPastTheEnd) {
    ImageBuilder b = FullImage();
    std::vector<uint8_t> full = b.Build();
    // Each cut keeps the section table and shortens the bytes under it; only a cut inside
    // the palette (empty here) would be harmless, so every cut must be refused.
    for (size_t size = full.size() - 1; size >= 400; --size) {
        bytes_.assign(full.begin(), full.begin() + ptrdiff_t(size));
        // placeholder
        bytes_.shrink_to_fit();  // so that ASan sees the end
        EXPECT_FALSE(LoadBytes()) << size;
        EXPECT_NE(Error(), "") << size;
    }
}

TEST_F(ImageTest, TopLevelSiblingMarkOnTheLastItemIsTolerated) {
    ImageBuilder b;
    // Unlike a promised sibling inside a parent, this one leaves no subtree open: no item encloses
    // it, so the end of the section closes the level.
    b.AddItem(kSectionGlobal, MakeItem(43, 0x02));
    ASSERT_TRUE(Load(b)) << Error();
    // The size counts the item itself, so a leaf has 1.
    EXPECT_EQ(GlobalLink(0).subtree_size, 1);
}

TEST_F(ImageTest, LoadingAgainStartsFromNothing) {
    // The baseline is taken after loading an empty image and not before any load, because the
    // defaults themselves hold references, such as the two sprite slots on EmptySpriteDef.
    ASSERT_TRUE(Load(ImageBuilder()));
    int32_t empty_icon_refs = EmptyIcon->refs;
    int32_t empty_picture_refs = EmptyPicture->refs;
    int32_t empty_def_refs = EmptySpriteDef->refs;

    // FullImage brings one real and one icon, and the two additions make the lengths 2, so
    // leftovers would show in the next load.
    ImageBuilder first = FullImage();
    first.AddReal(5.0);
    first.AddIcon({3});
    ASSERT_TRUE(Load(first)) << Error();
    EXPECT_EQ(NumberTable.length, 2);
    EXPECT_EQ(IconTable.length, 2);

    ImageBuilder second;
    second.AddReal(7.0);
    ASSERT_TRUE(Load(second)) << Error();
    ASSERT_EQ(NumberTable.length, 1);
    EXPECT_EQ(NumberTable.Get(0), 7.0);
    // The single icon is the default one, since the second image stores none.
    EXPECT_EQ(IconTable.length, 1);
    EXPECT_EQ(GlobalCount(), 0);
    // Loads the same empty image as at the start, so the defaults hold the same references again
    // and any difference in the counts is a leak or a double release.
    ASSERT_TRUE(Load(ImageBuilder()));
    // Resets give back every reference the loads took to the shared values.
    EXPECT_EQ(EmptyIcon->refs, empty_icon_refs);
    EXPECT_EQ(EmptyPicture->refs, empty_picture_refs);
    EXPECT_EQ(EmptySpriteDef->refs, empty_def_refs);
}

}  // namespace
