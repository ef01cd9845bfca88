// The music player against a synthesizer that records what it is told: starting, pausing,
// positions, the end of the music with and without a notification, the failure rules; and
// the run loop's watch steps and tear-down.
#include "audio/music_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/cd_player.h"
#include "audio/media/music.h"
#include "audio/midi_file.h"
#include "audio/mixer.h"
#include "exec_test_support.h"
#include "midi_test_support.h"
#include "platform/cd_drive.h"
#include "platform/midi_synth.h"
#include "platform/wave_device.h"
#include "startup/base/memory.h"

namespace {

// The synthesizer: ticks move only when a test moves them.
struct Fake {
    bool open_ok = true;
    bool play_ok = true;
    bool is_open = false;
    bool playing = false;
    bool finished = false;
    int32_t tick = 0;
    int32_t opens = 0;
    int32_t plays = 0;
    int16_t sample = 1000;
    std::vector<int32_t> seeks;
};
Fake F;

const MidiSynth kFakeSynth = {
    "fake",
    [](const uint8_t*, int32_t) {
        ++F.opens;
        F.is_open = F.open_ok;
        F.tick = 0;
        F.playing = false;
        F.finished = false;
        return F.open_ok;
    },
    [] { F.is_open = F.playing = false; },
    [] {
        if (!F.play_ok) return false;
        ++F.plays;
        F.playing = true;
        return true;
    },
    [] { F.playing = false; },
    [](int32_t tick) {
        F.seeks.push_back(tick);
        F.tick = tick;
        F.finished = false;
    },
    [] { return F.tick; },
    [] { return F.finished; },
    [](int16_t* frames, int32_t n) {
        for (int32_t k = 0; k < n * 2; ++k) frames[k] = F.playing ? F.sample : 0;
    },
};

class MusicPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreateMemoryManager()); }
    void SetUp() override {
        F = Fake();
        SetMidiSynth(&kFakeSynth);
        ResetMusicPlayer();
        // 8 quarter notes at 120 per minute: 4000 ms, 768 ticks of 5.2 ms.
        tune_ = MusicOf(Tune(8));
    }
    void TearDown() override {
        ResetMusicPlayer();
        Release(tune_);
        SetMidiSynth(nullptr);
    }
    static MusicData* MusicOf(const Bytes& bytes) {
        MusicData* m = NewMusic(int32_t(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), m->data);
        return m;
    }
    static void Ticks(int n) {
        for (int k = 0; k < n; ++k) MusicTick();
    }
    // One mixer buffer's worth of music.
    static void Render() {
        std::vector<int16_t> buffer(3584 * 2, 0);
        if (MusicSource.active()) MusicSource.render(buffer.data(), 3584);
    }
    MusicData* tune_ = nullptr;
};

TEST_F(MusicPlayerTest, PlaysFromTheStartWithTheLengthOfItsTempoMap) {
    PlayMusic(tune_, false);
    EXPECT_EQ(MusicPlayer.open, 1);
    EXPECT_EQ(MusicPlayer.paused, 0);
    EXPECT_EQ(MusicPlayer.length_ms, 4000);
    EXPECT_TRUE(F.playing);
    EXPECT_TRUE(MusicSource.active());

    F.tick = 192;  // one second in
    MusicTick();
    EXPECT_EQ(MusicPlayer.position_ms, 1000);

    // RIFF MIDI plays the same.
    MusicData* rmid = MusicOf(Rmid(Tune(2)));
    PlayMusic(rmid, false);
    EXPECT_EQ(MusicPlayer.length_ms, 1000);
    EXPECT_EQ(MusicPlayer.position_ms, 0);  // the stop reset it
    Release(rmid);
}

TEST_F(MusicPlayerTest, RenderingAddsToTheBufferAndSaturates) {
    PlayMusic(tune_, false);
    F.sample = 30000;
    int16_t frames[4] = {1000, -1000, 5000, -32768};
    MusicSource.render(frames, 2);
    EXPECT_EQ(frames[0], 31000);
    EXPECT_EQ(frames[1], 29000);
    EXPECT_EQ(frames[2], 32767);
    EXPECT_EQ(frames[3], -2768);

    // Paused music adds nothing and lets the device close.
    ToggleMusicPause();
    EXPECT_FALSE(MusicSource.active());
    MusicSource.render(frames, 2);
    EXPECT_EQ(frames[0], 31000);
}

TEST_F(MusicPlayerTest, MusicPlayedWhilePausedIsLoadedPausedUntilResumed) {
    PlayMusic(tune_, false);
    ToggleMusicPause();
    EXPECT_FALSE(F.playing);
    MusicData* other = MusicOf(Tune(3));
    PlayMusic(other, false);
    EXPECT_EQ(F.opens, 2);
    EXPECT_EQ(MusicPlayer.open, 1);
    EXPECT_EQ(MusicPlayer.paused, 1);
    EXPECT_EQ(MusicPlayer.length_ms, 1500);
    EXPECT_FALSE(F.playing);
    ToggleMusicPause();
    EXPECT_TRUE(F.playing);
    EXPECT_EQ(MusicPlayer.paused, 0);
    Release(other);
}

TEST_F(MusicPlayerTest, APositionSetWithoutMusicIsWhereTheNextMusicStarts) {
    SetMusicPosition(1500);
    EXPECT_EQ(MusicPlayer.position_ms, 1500);
    EXPECT_EQ(MusicPlayer.open, 0);
    PlayMusic(tune_, false);
    ASSERT_EQ(F.seeks.size(), 1u);
    EXPECT_EQ(F.seeks[0], 288);  // 1500 ms at 5.2 ms per tick
    EXPECT_TRUE(F.playing);
    MusicTick();
    EXPECT_EQ(MusicPlayer.position_ms, 1500);
    // Stopping open music resets the position; beyond the length it is the last millisecond.
    StopMusic();
    EXPECT_EQ(MusicPlayer.position_ms, 0);
    EXPECT_EQ(MusicPlayer.length_ms, 86400000);
    PlayMusic(tune_, false);
    SetMusicPosition(99999);
    EXPECT_EQ(MusicPlayer.position_ms, 3999);
    EXPECT_TRUE(F.playing);  // playing on from there
    EXPECT_EQ(F.seeks.back(), 768);
}

TEST_F(MusicPlayerTest, TheEndStopsMusicOrPlaysALoopAgainFromTheStart) {
    struct Case {
        bool loop;
        bool notified;  // else the watchdog finds it standing at the end
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (Case c : cases) {
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << " notified " << c.notified);
        PlayMusic(tune_, c.loop);
        F.seeks.clear();
        F.tick = 768;
        if (c.notified) {
            F.finished = true;
            Render();  // the rendering notices the end: a loop notifies at once, music
                       // played once when the device has played it (nothing is queued here)
            EXPECT_EQ(MusicPlayer.end_notified, c.loop ? 1 : 0);
            EXPECT_EQ(MusicPlayer.open, 1);
            MusicTick();
        } else {
            // Standing at the end: the first tick finds the position, 72 more are grace,
            // the next one ends it.
            Ticks(73);
            EXPECT_EQ(MusicPlayer.position_ms, 4000);
            EXPECT_TRUE(F.seeks.empty());
            EXPECT_EQ(MusicPlayer.open, 1);
            MusicTick();
        }
        if (c.loop) {
            EXPECT_EQ(MusicPlayer.open, 1);
            ASSERT_FALSE(F.seeks.empty());
            EXPECT_EQ(F.seeks.back(), 0);
            EXPECT_TRUE(F.playing);
            EXPECT_EQ(MusicPlayer.position_ms, 0);
        } else {
            EXPECT_EQ(MusicPlayer.open, 0);
            EXPECT_FALSE(F.is_open);
        }
        StopMusic();
    }
}

TEST_F(MusicPlayerTest, MusicThatCannotOpenIsIgnoredAndSoIsMusicIn90Ticks) {
    F.open_ok = false;
    PlayMusic(tune_, false);
    EXPECT_EQ(MusicPlayer.open, 0);
    EXPECT_EQ(MusicPlayer.retry_countdown, 90);
    F.open_ok = true;
    Ticks(90);
    PlayMusic(tune_, false);  // the countdown is 0: still ignored
    EXPECT_EQ(F.opens, 1);
    MusicTick();
    PlayMusic(tune_, false);
    EXPECT_EQ(F.opens, 2);
    EXPECT_EQ(MusicPlayer.open, 1);

    // Bytes that are no playable MIDI file never reach the synthesizer.
    StopMusic();
    MusicData* junk = MusicOf({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x80, 0});
    PlayMusic(junk, false);
    EXPECT_EQ(F.opens, 2);
    EXPECT_EQ(MusicPlayer.retry_countdown, 90);
    Release(junk);
}

TEST_F(MusicPlayerTest, AFailedPlayStaysPausedAndIsTriedAgainAfter90Ticks) {
    F.play_ok = false;
    PlayMusic(tune_, false);
    EXPECT_EQ(MusicPlayer.open, 1);
    EXPECT_EQ(MusicPlayer.paused, 1);
    EXPECT_EQ(MusicPlayer.retry_countdown, 90);
    F.play_ok = true;
    Ticks(89);
    EXPECT_FALSE(F.playing);
    MusicTick();
    EXPECT_TRUE(F.playing);
    EXPECT_EQ(MusicPlayer.paused, 0);
    EXPECT_EQ(MusicPlayer.retry_countdown, -1);
}

TEST_F(MusicPlayerTest, OnlyTheEndOfThePlayingMusicCounts) {
    PlayMusic(tune_, false);
    int32_t first = MusicPlayer.device_id;
    // A pause cancels the end of the play it interrupted.
    ToggleMusicPause();
    F.finished = true;
    MusicSource.render(nullptr, 0);
    EXPECT_EQ(MusicPlayer.end_notified, 0);
    // A notification of another device is not this music's end.
    ToggleMusicPause();
    MusicData* other = MusicOf(Tune(2));
    PlayMusic(other, false);
    OnMusicNotify(first);
    EXPECT_EQ(MusicPlayer.end_notified, 0);
    // Two notifications before a tick: the first is handled at the second.
    OnMusicNotify(MusicPlayer.device_id);
    OnMusicNotify(MusicPlayer.device_id);
    EXPECT_EQ(MusicPlayer.open, 0);
    EXPECT_EQ(MusicPlayer.end_notified, 1);
    Release(other);
}

// The music through the mixer: a synthesizer whose ticks follow the frames it renders (the
// tune's 5.2 ms ticks), and a device that plays as far as the test says.
struct Played {
    int64_t queued = 0;  // frames since the open
    int64_t played = 0;
    std::vector<int16_t> left;  // every queued frame's left sample, dropped ones included
} Out;
const WaveDevice kCountingDevice = {
    "counting",
    [] {
        Out = Played{};
        return true;
    },
    [] {},
    [] { Out.played = Out.queued; },
    [](const int16_t* f, int32_t n) {
        for (int32_t k = 0; k < n; ++k) Out.left.push_back(f[2 * k]);
        Out.queued += n;
    },
    [] { return Out.played; },
};
int64_t FramesFromPlay = 0;
int32_t TickAtPlay = 0;
const MidiSynth kFollowingSynth = {
    "following",
    kFakeSynth.open,
    kFakeSynth.close,
    [] {
        TickAtPlay = F.tick;
        FramesFromPlay = 0;
        return kFakeSynth.play();
    },
    kFakeSynth.pause,
    kFakeSynth.seek,
    kFakeSynth.current_tick,
    kFakeSynth.finished,
    [](int16_t* frames, int32_t n) {
        kFakeSynth.render(frames, n);
        if (!F.playing) return;
        FramesFromPlay += n;
        F.tick = std::min(TickAtPlay + int32_t(FramesFromPlay * 96 / 11025), 768);
        F.finished = F.tick >= 768;
    },
};

TEST_F(MusicPlayerTest, PositionAndEndAreWhatTheDeviceHasPlayed) {
    SetMidiSynth(&kFollowingSynth);
    SetupMixer();
    CurrentWaveDevice = &kCountingDevice;
    PlayMusic(tune_, false);
    FeedSound();  // four buffers rendered ahead, none heard
    ASSERT_EQ(Out.queued, 4 * kMixFrames);
    EXPECT_EQ(F.tick, 124);  // 650 ms rendered
    MusicTick();
    EXPECT_EQ(MusicPlayer.position_ms, 0);
    Out.played = 2 * kMixFrames;  // 325 ms heard
    MusicTick();
    EXPECT_EQ(MusicPlayer.position_ms, 646 - 325);  // tick 124 less what is queued

    // A pause stops the music where it is heard: what was queued beyond goes and plays
    // again when it resumes.
    ToggleMusicPause();
    EXPECT_EQ(Out.played, Out.queued);
    EXPECT_EQ(F.seeks.back(), 62);  // 321 ms
    MusicTick();
    EXPECT_EQ(MusicPlayer.position_ms, 323);  // the tick's own time
    ToggleMusicPause();
    int64_t resumed_at = Out.queued;
    FeedSound();
    EXPECT_EQ(Out.queued, resumed_at + 4 * kMixFrames);

    // Rendered to its end 650 ms before it is heard: the music plays on until then.
    while (!F.finished) {
        Out.played = Out.queued;
        FeedSound();
        MusicTick();
        ASSERT_EQ(MusicPlayer.open, 1);
    }
    EXPECT_LT(MusicPlayer.position_ms, 4000 - 400);
    int32_t last_ms = 0;
    for (int64_t at = Out.played; at <= Out.queued && MusicPlayer.open != 0; at += 100) {
        last_ms = MusicPlayer.position_ms;
        Out.played = at;
        MusicTick();
    }
    EXPECT_EQ(MusicPlayer.open, 0);
    EXPECT_GE(last_ms, 4000 - 50);  // open until its end was heard

    // A stop drops the music queued, not the sounds queued with it.
    PlayMusic(tune_, false);
    SoundData* sound = NewSound(2 * 3 * kMixFrames);
    std::fill(sound->data, sound->data + sound->size_bytes, uint8_t(0));
    for (int32_t k = 0; k < 3 * kMixFrames; ++k) sound->data[2 * k + 1] = 0x10;  // 4096
    PlaySound(sound, 1, true, 1, 0);
    Out.played = Out.queued;
    FeedSound();
    int64_t from = Out.queued - 4 * kMixFrames;
    EXPECT_EQ(Out.left[size_t(from)], 3277 + 1000);
    StopMusic();
    EXPECT_EQ(Out.queued - Out.played, 3 * kMixFrames);
    EXPECT_EQ(Out.left[size_t(Out.played)], 3277);
    StopAllSounds();
    Release(sound);

    // A loop starts again behind its end; until that is heard the position stays in the
    // pass before, then starts from 0.
    PlayMusic(tune_, true);
    int32_t before = 0;
    int32_t wraps = 0;
    for (int32_t tick = 0; tick < 100; ++tick) {                        // 5.5 s
        Out.played = std::min<int64_t>(Out.played + 1211, Out.queued);  // 55 ms a tick
        FeedSound();
        MusicTick();
        if (MusicPlayer.position_ms < before) {
            ++wraps;
            EXPECT_GE(before, 4000 - 60);
            EXPECT_LT(MusicPlayer.position_ms, 60);
        } else {
            EXPECT_LE(MusicPlayer.position_ms - before, 60) << tick;
        }
        before = MusicPlayer.position_ms;
    }
    EXPECT_EQ(wraps, 1);
    StopMusic();
    CurrentWaveDevice = &HeadlessWaveDevice;
    MusicSource = {nullptr, nullptr};
}

// A drive that plays a disc and counts what it is told to do.
int32_t CdCommands = 0;
const CdDrive kPlayingDrive = {
    "playing",
    [] { return true; },
    [] { ++CdCommands; },
    [](CdMode* m) {
        *m = CdMode::kPlaying;
        return true;
    },
    [](int32_t* ms) {
        *ms = 2000;
        return true;
    },
    [](uint32_t* tmsf) {
        *tmsf = 1;
        return true;
    },
    [](int32_t*) { return false; },
    [](int32_t*) { return false; },
    [](int32_t*) { return false; },
    [](int32_t, int32_t*) { return false; },
    [](int32_t) { return ++CdCommands, true; },
    [](uint32_t) { return ++CdCommands, true; },
    [](int32_t) { return ++CdCommands, true; },
    [](uint32_t) { return ++CdCommands, true; },
    [] { return ++CdCommands, true; },
    [] { return ++CdCommands, true; },
    [] { return ++CdCommands, true; },
    [](bool) { return ++CdCommands, true; },
};

// The run loop with the music and CD players: a program of an empty main function.
class MusicRunTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        F = Fake();
        SetMidiSynth(&kFakeSynth);
        ResetMusicPlayer();
        SetCdDrive(&kPlayingDrive);
        ResetCdPlayer();
        CdCommands = 0;
        Bytes bytes = Tune(8);
        tune_ = NewMusic(int32_t(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), tune_->data);
    }
    void TearDown() override {
        ResetMusicPlayer();
        ResetCdPlayer();
        SetCdDrive(nullptr);
        SetMidiSynth(nullptr);
        Release(tune_);
        EngineTest::TearDown();
    }
    MusicData* tune_ = nullptr;
};

TEST_F(MusicRunTest, EveryTickWatchesMusicAndCdAndTheEndOfTheRunStopsOnlyTheMusic) {
    F.open_ok = false;
    PlayMusic(tune_, false);  // refused: 90 ticks of countdown
    F.open_ok = true;
    ASSERT_TRUE(CdRefresh());
    Tick();
    EXPECT_EQ(MusicPlayer.retry_countdown, 89);
    EXPECT_EQ(CdPlayer.disc_position_ms, 55);  // one tick of a playing disc
    Paused = 1;                                // the program's pause stops sprites, not music or CD
    Tick();
    Paused = 0;
    EXPECT_EQ(MusicPlayer.retry_countdown, 88);
    EXPECT_EQ(CdPlayer.disc_position_ms, 110);

    MusicPlayer.retry_countdown = -1;
    PlayMusic(tune_, false);
    ASSERT_TRUE(F.playing);
    Body({});
    LoadAndCompile();
    RunProgram();
    EXPECT_EQ(MusicPlayer.open, 0);
    EXPECT_FALSE(F.is_open);
    EXPECT_EQ(CdCommands, 0);  // the disc plays on
    EXPECT_EQ(CdPlayer.device_open, 1);
}

}  // namespace
