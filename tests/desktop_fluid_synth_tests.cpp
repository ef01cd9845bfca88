// The synthesizer realised with FluidSynth, rendering into our own buffers: sound, ticks that
// agree with the tempo map, pause, seek, the end and playing again after it, and the music
// player on top of it.
#include "platform/desktop/fluid_synth.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "audio/midi_file.h"
#include "audio/mixer.h"
#include "audio/music_player.h"
#include "midi_test_support.h"
#include "startup/base/memory.h"

namespace {

constexpr int32_t kBufferFrames = 3584;

int32_t ThreadCount() {
    int32_t n = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
    closedir(dir);
    return n;
}

// Renders `frames` frames in mixer-sized buffers; the loudest sample.
int32_t RenderPeak(int32_t frames) {
    std::vector<int16_t> buffer(size_t(kBufferFrames) * 2);
    int32_t peak = 0;
    while (frames > 0) {
        int32_t n = std::min(frames, kBufferFrames);
        FluidMidiSynth.render(buffer.data(), n);
        for (int32_t k = 0; k < n * 2; ++k) peak = std::max(peak, std::abs(int32_t(buffer[k])));
        frames -= n;
    }
    return peak;
}

int32_t FramesOfMs(int32_t ms) {
    return int32_t(int64_t(ms) * kSynthSampleRate / 1000);
}

class FluidSynthTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreateMemoryManager()); }
    void SetUp() override {
        tune_ = Tune(8, 19);  // 4 s of church organ, which holds its notes
        ASSERT_TRUE(ReadMidiTimeline(tune_.data(), int32_t(tune_.size()), &timeline_));
    }
    void TearDown() override {
        FluidMidiSynth.close();
        FreeMidiTimeline(&timeline_);
    }
    int32_t PositionMs() const { return TickToMs(timeline_, FluidMidiSynth.current_tick()); }

    Bytes tune_;
    MidiTimeline timeline_{};
};

TEST_F(FluidSynthTest, PlaysAudibleMusicWithOneLoaderThread) {
    int32_t threads = ThreadCount();
    ASSERT_TRUE(FluidMidiSynth.open(tune_.data(), int32_t(tune_.size())));
    ASSERT_TRUE(FluidSoundFontLoaded()) << "timgm6mb-soundfont is installed by scripts/deps.sh";
    EXPECT_LE(ThreadCount(), threads);
    EXPECT_LE(RenderPeak(FramesOfMs(500)), 1);  // stopped: silence (and its dither)
    ASSERT_TRUE(FluidMidiSynth.play());
    EXPECT_GT(RenderPeak(FramesOfMs(1000)), 300);
}

TEST_F(FluidSynthTest, TicksFollowTheTempoMapPauseHoldsThemAndSeekMovesThem) {
    ASSERT_TRUE(FluidMidiSynth.open(tune_.data(), int32_t(tune_.size())));
    ASSERT_TRUE(FluidMidiSynth.play());
    int32_t playing = RenderPeak(FramesOfMs(1500));
    EXPECT_NEAR(PositionMs(), 1500, 10);

    FluidMidiSynth.pause();
    int32_t held = FluidMidiSynth.current_tick();
    RenderPeak(FramesOfMs(200));  // the notes stopped at once; the echo of the room fades
    EXPECT_LT(RenderPeak(FramesOfMs(2000)), playing / 20);
    EXPECT_EQ(FluidMidiSynth.current_tick(), held);

    FluidMidiSynth.seek(MsToTick(timeline_, 3000));
    EXPECT_EQ(PositionMs(), 3000);
    ASSERT_TRUE(FluidMidiSynth.play());
    EXPECT_EQ(PositionMs(), 3000);  // until the player has moved there
    EXPECT_GT(RenderPeak(FramesOfMs(500)), 300);
    EXPECT_NEAR(PositionMs(), 3500, 10);
    EXPECT_FALSE(FluidMidiSynth.finished());
}

TEST_F(FluidSynthTest, TheEndIsFoundAndTheMusicPlaysAgainFromTheStart) {
    ASSERT_TRUE(FluidMidiSynth.open(tune_.data(), int32_t(tune_.size())));
    ASSERT_TRUE(FluidMidiSynth.play());
    int32_t rendered_ms = 0;
    while (!FluidMidiSynth.finished() && rendered_ms < 10000) {
        RenderPeak(FramesOfMs(55));
        rendered_ms += 55;
    }
    EXPECT_NEAR(rendered_ms, 4000, 60);
    // Played again after its end, from the start (the player itself would not restart).
    FluidMidiSynth.pause();
    FluidMidiSynth.seek(0);
    ASSERT_TRUE(FluidMidiSynth.play());
    EXPECT_FALSE(FluidMidiSynth.finished());
    EXPECT_GT(RenderPeak(FramesOfMs(1000)), 300);
    EXPECT_NEAR(PositionMs(), 1000, 10);
}

TEST_F(FluidSynthTest, TheMusicPlayerLoopsAndEndsThroughTheMixerSource) {
    SetMidiSynth(&FluidMidiSynth);
    ResetMusicPlayer();
    Bytes two_seconds = Tune(4, 19);
    MusicData* music = NewMusic(int32_t(two_seconds.size()));
    std::copy(two_seconds.begin(), two_seconds.end(), music->data);
    std::vector<int16_t> buffer(size_t(kBufferFrames) * 2);
    // A mixer buffer every third tick, as a mixer keeps ahead of the device.
    auto run_ticks = [&](int n) {
        for (int k = 0; k < n; ++k) {
            if (k % 3 == 0 && MusicSource.active())
                MusicSource.render(buffer.data(), kBufferFrames);
            MusicTick();
        }
    };

    PlayMusic(music, true);
    EXPECT_EQ(MusicPlayer.length_ms, 2000);
    int32_t highest = 0;
    bool restarted = false;
    for (int k = 0; k < 60 && !restarted; ++k) {
        run_ticks(1);
        if (MusicPlayer.position_ms < highest) restarted = true;
        highest = std::max(highest, MusicPlayer.position_ms);
    }
    EXPECT_TRUE(restarted);
    EXPECT_GE(highest, 1900);
    EXPECT_EQ(MusicPlayer.open, 1);

    PlayMusic(music, false);
    run_ticks(60);  // 3.3 s of ticks, 4.9 s of rendered music
    EXPECT_EQ(MusicPlayer.open, 0);
    EXPECT_EQ(MusicPlayer.position_ms, 0);

    Release(music);
    SetMidiSynth(nullptr);
}

}  // namespace
