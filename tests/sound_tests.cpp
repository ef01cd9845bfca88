// Sound and music values: image records used in place, and the copy made before any change
// so that the image and other holders keep their bytes.
#include "audio/media/sound.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/media/music.h"
#include "engine/tables.h"
#include "startup/base/memory.h"
#include "startup/image.h"
#include "tests/image_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks copy-on-write for sounds and music against a real loaded image. Each test builds an image
// in memory, loads it, takes a record from its table and adds a reference before asking for a
// unique value. The copy must be a different object with equal contents, and a write to it must
// not show in the table's record. Asking again with a single holder must keep the same pointer.
class SoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreateMemoryManager()); }
    // Unloads the image after each test, so the next one starts by loading its own.
    void TearDown() override { ResetLoadedImage(); }
};

TEST_F(SoundTest, ImageSoundIsCopiedBeforeAChange) {
    Bytes wave(30, 0);
    // The fixed part of a wave format header is 18 bytes, so 18 + 12 = 30 and the header fills the
    // whole record.
    wave[16] = 12;  // cbSize: the header is 30 bytes
    wave[29] = 0x5A;
    ImageBuilder b;
    b.AddSound(22050, 85, 2, 0, wave);
    const Bytes image = b.Build();
    char error[256];
    ASSERT_TRUE(LoadImage(image.data(), uint32_t(image.size()), error, sizeof(error))) << error;

    SoundData* original = SoundTable.Get(0);
    SoundData* sound = original;
    // The local pointer counts as a holder of its own beside the table.
    AddRef(sound);
    MakeUniqueSound(&sound);
    ASSERT_NE(sound, original);
    EXPECT_EQ(sound->refs, 1);
    EXPECT_EQ(original->refs, 1 + kImageRefs);
    EXPECT_EQ(sound->size_bytes, 30);
    EXPECT_EQ(sound->sample_rate, 22050);
    EXPECT_EQ(sound->format_tag, 85);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->bits_per_sample, 0);
    EXPECT_EQ(sound->header_size_bytes, 30);
    EXPECT_EQ(Bytes(sound->data, sound->data + 30), wave);
    sound->data[29] = 0;
    EXPECT_EQ(original->data[29], 0x5A);  // the image's bytes are untouched

    // With refs at 1 nobody else can see a change, so no second copy is made.
    SoundData* kept = sound;
    MakeUniqueSound(&sound);
    EXPECT_EQ(sound, kept);
    Release(sound);

    // The shared empty sound gives an empty copy with its fields.
    SoundData* empty = EmptySound;
    // Only the local pointer is replaced below; EmptySound itself still names the shared value.
    AddRef(empty);
    MakeUniqueSound(&empty);
    ASSERT_NE(empty, EmptySound);
    EXPECT_EQ(empty->size_bytes, 0);
    EXPECT_EQ(empty->sample_rate, 22050);
    EXPECT_EQ(empty->bits_per_sample, 16);
    Release(empty);
}

TEST_F(SoundTest, ImageMusicIsCopiedBeforeAChange) {
    const Bytes midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    ImageBuilder b;
    b.AddMusic(midi);
    const Bytes image = b.Build();
    char error[256];
    ASSERT_TRUE(LoadImage(image.data(), uint32_t(image.size()), error, sizeof(error))) << error;

    MusicData* original = MusicTable.Get(0);
    MusicData* music = original;
    AddRef(music);
    MakeUniqueMusic(&music);
    ASSERT_NE(music, original);
    EXPECT_EQ(music->refs, 1);
    EXPECT_EQ(music->spare, 0);
    EXPECT_EQ(Bytes(music->data, music->data + music->size_bytes), midi);
    // Writing through the copy shows that the two records do not share their bytes.
    music->data[0] = 'X';
    EXPECT_EQ(original->data[0], 'M');
    MusicData* kept = music;
    MakeUniqueMusic(&music);
    EXPECT_EQ(music, kept);
    Release(music);
}

}  // namespace
