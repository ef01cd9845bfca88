// The mixer: what reaches the wave device frame by frame. A fake device records every
// buffer and plays exactly as far as the test says.
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/media/sound.h"
#include "audio/sound_convert.h"
#include "display/run_loop.h"
#include "platform/sound_decoder.h"
#include "platform/wave_device.h"
#include "startup/base/memory.h"

namespace {

struct Fake {
    bool fail_open = false;
    bool open = false;
    int32_t opens = 0;
    std::vector<int16_t> frames;  // everything queued since the open, interleaved
    int64_t played = 0;           // since the open
} Device;

const WaveDevice kFakeDevice = {
    "fake",
    [] {
        ++Device.opens;
        if (Device.fail_open) return false;
        Device.open = true;
        Device.frames.clear();
        Device.played = 0;
        return true;
    },
    [] { Device.open = false; },
    [] { Device.played = int64_t(Device.frames.size() / 2); },
    [](const int16_t* f, int32_t n) { Device.frames.insert(Device.frames.end(), f, f + 2 * n); },
    [] { return Device.played; },
};

// The music source of the tests: a constant on both sides while `music_on`.
bool music_on = false;
MixerSource NoMusic = {nullptr, nullptr};

class MixerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        CreateEmptySound();
    }
    void SetUp() override {
        Paused = 0;
        MusicSource = NoMusic;
        music_on = false;
        SetupMixer();
        CurrentWaveDevice = &kFakeDevice;
        Device = Fake{};
    }
    void TearDown() override {
        StopAllSounds();
        for (SoundData* s : sounds_) Release(s);
        MusicSource = NoMusic;
    }

    // A PCM sound of `frames` frames, every sample `value` (8 bits: the unsigned byte).
    SoundData* Constant(int32_t frames, int32_t value, int32_t bits = 16, int32_t channels = 1,
                        int32_t rate = 22050) {
        int32_t frame_bytes = bits / 8 * channels;
        SoundData* s = NewSound(frames * frame_bytes);
        for (int32_t i = 0; i < frames * channels; ++i) {
            if (bits == 16) {
                s->data[2 * i] = uint8_t(value), s->data[2 * i + 1] = uint8_t(value >> 8);
            } else {
                s->data[i] = uint8_t(value);
            }
        }
        s->bits_per_sample = bits, s->channels = channels, s->sample_rate = rate;
        sounds_.push_back(s);
        return s;
    }
    // Plays everything queued, then one tick.
    void PlayQueuedAndTick() {
        Device.played = int64_t(Device.frames.size() / 2);
        FeedSound();
    }
    int16_t Left(size_t frame) const { return Device.frames.at(2 * frame); }
    int16_t Right(size_t frame) const { return Device.frames.at(2 * frame + 1); }
    size_t QueuedFrames() const { return Device.frames.size() / 2; }

    std::vector<SoundData*> sounds_;
};

TEST_F(MixerTest, BalanceSetsTheGainsAndDelaysTheFartherSide) {
    // balance -1: left 1.0 x volume, right 0.6 x volume, 12 output frames later (6 source
    // frames at 11025 Hz, 24 at 44100 Hz).
    for (int32_t rate : {11025, 22050, 44100}) {
        SetUp();
        SoundData* s = Constant(2000, 10000, 16, 1, rate);
        PlaySound(s, 1, true, 1, -1);
        EXPECT_TRUE(WaveDeviceOpen());
        FeedSound();
        size_t out_frames = size_t(2000) * 22050 / size_t(rate);
        ASSERT_GE(QueuedFrames(), out_frames + 13) << rate;
        EXPECT_EQ(Left(0), 10000) << rate;
        EXPECT_EQ(Right(11), 0) << rate;
        EXPECT_EQ(Right(12), 6000) << rate;
        EXPECT_EQ(Left(11), 10000) << rate;
        // The sound lasts its own time; the delayed side ends 12 frames later.
        // (At 11025 Hz the last source frame has no next one to give its second frame.)
        size_t last = rate == 11025 ? out_frames - 2 : out_frames - 1;
        EXPECT_EQ(Left(last), 10000) << rate;
        EXPECT_EQ(Left(out_frames), 0) << rate;
        EXPECT_EQ(Right(last + 12), 6000) << rate;
        EXPECT_EQ(Right(out_frames + 12), 0) << rate;
        StopAllSounds();
    }
    // balance +1 delays the left side; the volume scales both; sums are limited.
    SetUp();
    SoundData* s = Constant(100, 20000);
    PlaySound(s, 1, true, 2, 1);
    SoundData* t = Constant(100, 30000);
    PlaySound(t, 1, true, 1, 0);
    FeedSound();
    EXPECT_EQ(Right(0), 32767);   // 40000 + 24000, limited
    EXPECT_EQ(Left(0), 24000);    // only t: 0.8 x 30000
    EXPECT_EQ(Left(12), 32767);   // s's left starts 12 frames later
    EXPECT_EQ(Left(100), 24000);  // t is over, s's delayed left goes on
    EXPECT_EQ(Left(112), 0);
}

TEST_F(MixerTest, SampleFormatsAndRateClassesMix) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int32_t bits, channels, rate;
        std::vector<int16_t> expected;  // interleaved output frames
    };
    const Case cases[] = {
        {"8-bit mono", {128, 192, 64}, 8, 1, 22050, {0, 0, 16384, 16384, -16384, -16384}},
        {"8-bit stereo", {128, 192, 64, 0}, 8, 2, 22050, {0, 16384, -16384, -32767}},
        {"16-bit stereo", {1, 0, 2, 0, 3, 0, 4, 0}, 16, 2, 22050, {1, 2, 3, 4}},
        // Fast: the left side plays the even source frames, the right side the odd ones.
        {"16-bit mono fast", {1, 0, 2, 0, 3, 0, 4, 0}, 16, 1, 44100, {1, 2, 3, 4}},
        {"8-bit stereo fast", {130, 131, 132, 133}, 8, 2, 44100, {512, 1280}},
        // Slow: each source frame gives two output frames, the second the mean with the
        // next sample when there is one.
        {"16-bit mono slow", {10, 0, 20, 0}, 16, 1, 11025, {10, 10, 15, 15, 20, 20, 0, 0}},
        {"8-bit mono slow", {130, 132}, 8, 1, 11025, {512, 512, 768, 768, 1024, 1024, 0, 0}},
    };
    for (const Case& c : cases) {
        SoundData* s = NewSound(int32_t(c.data.size()));
        std::memcpy(s->data, c.data.data(), c.data.size());
        s->bits_per_sample = c.bits, s->channels = c.channels, s->sample_rate = c.rate;
        sounds_.push_back(s);
        MixerChannel ch{};
        LoadChannel(&ch, s);
        ch.left_gain = ch.right_gain = 1;
        std::vector<int16_t> out(16, 0);
        int32_t frames = MixChannel(&ch, out.data(), 8);
        out.resize(size_t(2 * frames));
        std::vector<int16_t> expected = c.expected;
        while (expected.size() < out.size()) expected.push_back(0);
        EXPECT_EQ(out, expected) << c.what;
        Release(ch.sound);
        Release(ch.playing);
    }
}

TEST_F(MixerTest, RatesBetweenTheClassesPlayAtTheirOwnSpeed) {
    // 16000 Hz is mixed in the slow class (as 11025 Hz): converted first, it still lasts
    // its own time.
    SoundData* s = Constant(1600, 1000, 16, 1, 16000);
    PlaySound(s, 1, true, 1, 0);
    FeedSound();
    size_t end = 0;
    for (size_t f = 0; f < QueuedFrames(); ++f)
        if (Left(f) != 0) end = f + 1;
    EXPECT_NEAR(double(end), 1600.0 * 22050 / 16000, 2);
}

TEST_F(MixerTest, TheSameSoundAgainKeepsItsChannel) {
    SoundData* s = Constant(20000, 1000);
    PlaySound(s, 1, true, 1, 0);
    FeedSound();  // 4 buffers mixed: the channel is 14336 frames in
    ASSERT_EQ(BusyChannels(), 1);
    EXPECT_EQ(MixerChannelAt(0).left, 2 * 4 * kMixFrames);
    // Without restart: only volume, balance and plays change.
    PlaySound(s, 3, false, 0.5, -1);
    EXPECT_EQ(BusyChannels(), 1);
    EXPECT_EQ(MixerChannelAt(0).left, 2 * 4 * kMixFrames);
    EXPECT_EQ(MixerChannelAt(0).right, 2 * 4 * kMixFrames - 24);
    EXPECT_DOUBLE_EQ(MixerChannelAt(0).left_gain, 0.5);
    EXPECT_DOUBLE_EQ(MixerChannelAt(0).right_gain, 0.3);
    EXPECT_EQ(MixerChannelAt(0).plays, 3);
    // With restart: from the start.
    PlaySound(s, 1, true, 1, 0);
    EXPECT_EQ(BusyChannels(), 1);
    EXPECT_EQ(MixerChannelAt(0).left, 0);
    EXPECT_EQ(MixerChannelAt(0).right, 0);
    // A converted copy is another sound.
    SoundData* copy = s;
    AddRef(copy);
    SoundTo8Bits(&copy);
    sounds_.push_back(copy);
    EXPECT_FALSE(IsSoundPlaying(copy));
    EXPECT_TRUE(IsSoundPlaying(s));
}

TEST_F(MixerTest, AThirtyThirdSoundReplacesTheOneClosestToItsEnd) {
    std::vector<SoundData*> playing;
    for (int32_t i = 0; i < kMixerChannels; ++i) {
        // Channel 7 has the least left to play.
        playing.push_back(Constant(i == 7 ? 50 : 1000 + i, 100));
        PlaySound(playing.back(), 1, true, 1, 0);
    }
    ASSERT_EQ(BusyChannels(), 32);
    SoundData* extra = Constant(500, 100);
    PlaySound(extra, 1, true, 1, 0);
    EXPECT_EQ(BusyChannels(), 32);
    EXPECT_EQ(MixerChannelAt(7).sound, extra);
    EXPECT_FALSE(IsSoundPlaying(playing[7]));
    EXPECT_TRUE(IsSoundPlaying(playing[8]));
    // A freed channel is taken again while free ones remain, never a busy one.
    StopSound(playing[3]);
    EXPECT_EQ(BusyChannels(), 31);
    SoundData* next = Constant(10, 100);
    PlaySound(next, 1, true, 1, 0);
    EXPECT_EQ(MixerChannelAt(3).sound, next);
}

TEST_F(MixerTest, PlaysCountAndZeroOrNegativeLoopsUntilStopped) {
    SoundData* s = Constant(1000, 100);
    PlaySound(s, 2, true, 1, 0);
    FeedSound();
    // Played twice back to back, then silence; the channel is free.
    EXPECT_EQ(Left(1999), 80);
    EXPECT_EQ(Left(2000), 0);
    EXPECT_EQ(BusyChannels(), 0);
    for (int32_t plays : {0, -5}) {
        StopAllSounds();
        PlaySound(s, plays, true, 1, 0);
        EXPECT_EQ(MixerChannelAt(0).plays, kEndlessPlays);
        for (int32_t tick = 0; tick < 50; ++tick) PlayQueuedAndTick();
        EXPECT_TRUE(IsSoundPlaying(s)) << plays;
    }
}

TEST_F(MixerTest, AShortLoopingSoundSoundsAtMostTwiceInEachBuffer) {
    // 100 frames: each buffer gets two plays back to back and is silent behind them, as
    // long as plays are left; the third of three plays opens the second buffer, and no
    // buffer follows the last play.
    struct Case {
        int32_t plays;
        size_t buffers;
        int32_t sounding_in_second_buffer;
    };
    for (Case c : {Case{0, 4, 200}, Case{3, 2, 100}, Case{2, 1, 0}}) {
        StopAllSounds();
        SoundData* s = Constant(100, 1000);
        PlaySound(s, c.plays, true, 1, 0);
        FeedSound();
        ASSERT_EQ(QueuedFrames(), c.buffers * kMixFrames) << c.plays;
        for (size_t f = 0; f < QueuedFrames() && f < size_t(2 * kMixFrames); ++f) {
            size_t in_buffer = f % kMixFrames;
            int32_t sounding = f < size_t(kMixFrames) ? 200 : c.sounding_in_second_buffer;
            ASSERT_EQ(Left(f), in_buffer < size_t(sounding) ? 800 : 0) << c.plays << " " << f;
        }
        EXPECT_EQ(IsSoundPlaying(s), c.plays == 0) << c.plays;
    }
}

TEST_F(MixerTest, TheDeviceClosesWhenIdleAndOnStopAll) {
    SoundData* s = Constant(100, 1000);
    PlaySound(s, 1, true, 1, 0);
    EXPECT_TRUE(IsSoundPlaying(nullptr));
    FeedSound();
    EXPECT_EQ(BusyChannels(), 0);  // mixed to its end in the first buffer
    EXPECT_TRUE(WaveOpen());       // but not played yet
    EXPECT_EQ(QueuedFrames(), size_t(kMixFrames));
    PlayQueuedAndTick();
    EXPECT_FALSE(WaveOpen());
    EXPECT_FALSE(Device.open);
    EXPECT_FALSE(IsSoundPlaying(nullptr));

    PlaySound(s, 0, true, 1, 0);
    EXPECT_EQ(Device.opens, 2);
    FeedSound();
    StopAllSounds();  // at once: the device is closed
    EXPECT_FALSE(Device.open);
    EXPECT_FALSE(IsSoundPlaying(s));
    PlaySound(s, 1, true, 1, 0);  // and opened again by the next sound
    EXPECT_TRUE(Device.open);
    EXPECT_EQ(Device.opens, 3);
}

TEST_F(MixerTest, AFailedOpenHoldsStartsFor36Ticks) {
    Device.fail_open = true;
    SoundData* s = Constant(100, 1000);
    PlaySound(s, 1, true, 1, 0);
    EXPECT_EQ(BusyChannels(), 0);
    EXPECT_EQ(OpenRetryCountdown(), 36);
    Device.fail_open = false;
    for (int32_t tick = 1; tick < 36; ++tick) {
        FeedSound();
        PlaySound(s, 1, true, 1, 0);
        ASSERT_FALSE(IsSoundPlaying(nullptr)) << tick;
    }
    EXPECT_EQ(Device.opens, 1);
    FeedSound();
    PlaySound(s, 1, true, 1, 0);
    EXPECT_TRUE(IsSoundPlaying(s));
}

TEST_F(MixerTest, PositionsFollowTheCurrentSound) {
    EXPECT_EQ(SoundPosition(), 0);  // no device
    SoundData* s = Constant(44100, 1000);
    PlaySound(s, 1, true, 1, 0);
    EXPECT_DOUBLE_EQ(SoundPosition(), 0);
    SetSoundPosition(1.5);
    EXPECT_DOUBLE_EQ(SoundPosition(), 1.5);
    SetSoundPosition(10);  // limited to the end
    EXPECT_DOUBLE_EQ(SoundPosition(), 2);
    SetSoundPosition(-1);
    EXPECT_DOUBLE_EQ(SoundPosition(), 0);
    FeedSound();
    EXPECT_DOUBLE_EQ(SoundPosition(), 4.0 * kMixFrames / 22050);
    // The delay between the sides stays when the position moves.
    PlaySound(s, 1, false, 1, 1);
    SetSoundPosition(1);
    EXPECT_EQ(MixerChannelAt(0).left - MixerChannelAt(0).right, -24);
}

TEST_F(MixerTest, PauseHoldsTheQueuedSoundUntilResumed) {
    SoundData* s = Constant(40000, 1000);
    PlaySound(s, 1, true, 1, 0);
    FeedSound();
    Device.played = 1000;  // 1000 frames heard
    PauseSound(true);
    EXPECT_TRUE(SoundPausedFlag());
    EXPECT_EQ(Device.played, int64_t(QueuedFrames()));  // the device dropped the rest
    size_t at_pause = QueuedFrames();
    PlayQueuedAndTick();
    EXPECT_EQ(QueuedFrames(), at_pause);  // nothing while paused
    SetSoundPosition(0);                  // ignored while paused
    PauseSound(false);
    PlayQueuedAndTick();
    // The held part first, then the mixing goes on: 40000 frames in all.
    size_t sounding = 1000;
    for (size_t f = at_pause; f < QueuedFrames(); ++f)
        if (Left(f) != 0) ++sounding;
    for (int32_t tick = 0; tick < 20; ++tick) PlayQueuedAndTick();
    sounding = 1000;
    for (size_t f = at_pause; f < QueuedFrames(); ++f)
        if (Left(f) != 0) ++sounding;
    EXPECT_EQ(sounding, 40000u);
}

TEST_F(MixerTest, MusicIsMixedInAndSurvivesStoppingTheSounds) {
    music_on = true;
    MusicSource = {[] { return music_on; },
                   [](int16_t* f, int32_t n) {
                       for (int32_t k = 0; k < 2 * n; ++k) f[k] = int16_t(f[k] + 7);
                   }};
    FeedSound();  // music alone opens the device
    EXPECT_TRUE(Device.open);
    EXPECT_FALSE(IsSoundPlaying(nullptr));  // the program's sounds are not playing
    EXPECT_EQ(QueuedFrames(), size_t(4 * kMixFrames));
    PlayQueuedAndTick();
    SoundData* s = Constant(50000, 1000);
    PlaySound(s, 1, true, 1, 0);
    PlayQueuedAndTick();
    size_t start = 8 * kMixFrames;
    EXPECT_EQ(Left(start), 807);
    Device.played = int64_t(start) + 100;
    StopAllSounds();
    EXPECT_TRUE(Device.open);  // the music goes on
    // The music of the dropped part was queued again, without the sound (the fake keeps
    // the dropped frames in its record).
    size_t dropped_at = start + 4 * kMixFrames;
    EXPECT_EQ(QueuedFrames(), dropped_at + 4 * kMixFrames - 100);
    EXPECT_EQ(Left(dropped_at), 7);
    EXPECT_EQ(Left(QueuedFrames() - 1), 7);
    music_on = false;
    PlayQueuedAndTick();
    EXPECT_FALSE(Device.open);
}

// A decoder of the tests: tag 0x7777 carries 16-bit mono 22050 Hz samples as they are.
struct RawStream {
    const uint8_t* data;
    int64_t bytes;
    int64_t at;
};
const SoundDecoder kRawDecoder = {
    [](const uint8_t* header, int32_t, const uint8_t* data, int64_t bytes) {
        if (header[0] != 0x77 || header[1] != 0x77) return (SoundDecoderStream*)nullptr;
        return reinterpret_cast<SoundDecoderStream*>(new RawStream{data, bytes, 0});
    },
    [](SoundDecoderStream*, int32_t* rate, int32_t* channels) { *rate = 22050, *channels = 1; },
    [](SoundDecoderStream* s, int16_t* out, int32_t n) {
        RawStream* r = reinterpret_cast<RawStream*>(s);
        int32_t k = 0;
        for (; k < n && r->at + 2 <= r->bytes; ++k, r->at += 2)
            out[k] = int16_t(r->data[r->at] | r->data[r->at + 1] << 8);
        return k;
    },
    [](SoundDecoderStream* s) { delete reinterpret_cast<RawStream*>(s); },
};

TEST_F(MixerTest, CompressedSoundsStreamAloneAndLoop) {
    CurrentSoundDecoder = &kRawDecoder;
    SoundData* pcm = Constant(100000, 500);
    PlaySound(pcm, 1, true, 1, 0);
    SoundData* s = NewSound(18 + 2000);
    sounds_.push_back(s);
    std::memset(s->data, 0, 18);
    s->data[0] = s->data[1] = 0x77;
    for (int32_t i = 0; i < 1000; ++i) s->data[18 + 2 * i] = uint8_t(i % 200 + 1);
    s->format_tag = 0x7777, s->header_size_bytes = 18, s->bits_per_sample = 16;
    PlaySound(s, 3, true, 1, 0);
    EXPECT_FALSE(IsSoundPlaying(pcm));  // the stream stopped the mixer
    EXPECT_TRUE(IsSoundPlaying(s));
    EXPECT_EQ(BusyChannels(), 0);
    FeedSound();
    for (size_t f = 0; f < 3000; ++f) {
        ASSERT_EQ(Left(f), f % 1000 % 200 + 1) << f;
        ASSERT_EQ(Right(f), Left(f));
    }
    EXPECT_EQ(Left(3000), 0);
    Device.played = 1500;
    EXPECT_NEAR(SoundPosition(), 1500.0 / 22050, 1e-12);
    SetSoundPosition(0.01);  // not a format with positions: nothing
    EXPECT_NEAR(SoundPosition(), 1500.0 / 22050, 1e-12);
    PlayQueuedAndTick();
    PlayQueuedAndTick();
    EXPECT_FALSE(IsSoundPlaying(nullptr));  // played out: the device closed
    // A format the decoder cannot read fails like a device that cannot open.
    s->data[0] = 0;
    PlaySound(s, 1, true, 1, 0);
    EXPECT_FALSE(IsSoundPlaying(nullptr));
    EXPECT_EQ(OpenRetryCountdown(), 36);
    CurrentSoundDecoder = nullptr;
}

TEST_F(MixerTest, StreamPositionsMoveByWholeBlocksOfTheirFormat) {
    // A decoder of the tests that reads every format as 16-bit mono 22050 Hz samples.
    static const SoundDecoder kAnyDecoder = {
        [](const uint8_t*, int32_t, const uint8_t* data, int64_t bytes) {
            return reinterpret_cast<SoundDecoderStream*>(new RawStream{data, bytes, 0});
        },
        kRawDecoder.format, kRawDecoder.read, kRawDecoder.close};
    CurrentSoundDecoder = &kAnyDecoder;
    struct Case {
        int32_t tag, channels, rate, header_bytes, data_bytes;
        double seconds, position;
    };
    const Case cases[] = {
        // ADPCM: channels x rate / 2 bytes a second (11025 / 2 = 5512), blocks of 1024.
        {2, 1, 11025, 50, 20000, 1, 5120.0 / 5512},
        {2, 1, 11025, 50, 20000, 100, 19456.0 / 5512},  // the end: the last whole block
        {2, 2, 22050, 50, 100000, 0.5, 10240.0 / 22050},
        // MPEG: the header's average byte rate (16000) and block size (417).
        {85, 2, 44100, 30, 40000, 1, 15846.0 / 16000},
        {85, 2, 44100, 30, 40000, -3, 0},
        // Other formats have no positions.
        {17, 1, 8000, 20, 20000, 1, -1},
    };
    for (const Case& c : cases) {
        SoundData* s = NewSound(c.header_bytes + c.data_bytes);
        sounds_.push_back(s);
        std::memset(s->data, 0, size_t(s->size_bytes));
        s->data[0] = uint8_t(c.tag);
        s->data[8] = 0x80, s->data[9] = 0x3E;  // 16000 bytes a second
        s->data[24] = 417 & 0xFF, s->data[25] = 417 >> 8;
        s->format_tag = c.tag, s->channels = c.channels, s->sample_rate = c.rate;
        s->header_size_bytes = c.header_bytes, s->bits_per_sample = 4;
        PlaySound(s, 1, true, 1, 0);
        ASSERT_TRUE(IsSoundPlaying(s)) << c.tag;
        FeedSound();
        Device.played = 1000;
        SetSoundPosition(c.seconds);
        double expected = c.position >= 0 ? c.position : 1000.0 / 22050;
        EXPECT_DOUBLE_EQ(SoundPosition(), expected) << c.tag << " at " << c.seconds;
        StopAllSounds();
    }
    CurrentSoundDecoder = nullptr;
}

}  // namespace
