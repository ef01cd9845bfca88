// The desktop's sound: compressed files decoded through libmpg123 and libsndfile and
// streamed by the mixer, and the SDL2 device playing what the mixer queues (through SDL's
// disk driver, whose output file shows exactly what reached SDL).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer.h"
#include "audio/sound_file.h"
#include "platform/desktop/audio.h"
#include "startup/base/memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string TempDir() {
    const char* dir = getenv("WEXEL_TEST_TMP");
    std::string d = dir != nullptr ? dir : "/tmp";
    mkdir(d.c_str(), 0755);
    return d;
}

class DesktopAudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        CreateEmptySound();
    }
};

SoundData* ReadSound(const std::string& name) {
    Bytes file = ReadFile(std::string(WEXEL_SOURCE_DIR) + "/tests/data/" + name);
    EXPECT_FALSE(file.empty()) << name;
    SoundData* s = EmptySound;
    AddRef(s);
    int64_t end = 0;
    EXPECT_TRUE(ReadSoundFromBytes(file.data(), int64_t(file.size()), &s, &end)) << name;
    return s;
}

// The dominant frequency of a mono signal, by its rising zero crossings (after a trough,
// so that noise around zero does not count).
double Frequency(const std::vector<int16_t>& samples, int32_t rate) {
    int32_t first = -1, last = -1, crossings = 0;
    bool armed = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] < -4000) armed = true;
        if (armed && samples[i] >= 0) {
            armed = false;
            if (first < 0) first = int32_t(i);
            last = int32_t(i);
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return double(crossings - 1) * rate / (last - first);
}

TEST_F(DesktopAudioTest, CompressedFilesDecodeToTheirTone) {
    // Half a second of 440 Hz at 22050 Hz, as MPEG Layer-3 and as two ADPCM wave formats.
    for (const char* name : {"tone.mp3", "tone_ima.wav", "tone_ms.wav"}) {
        SoundData* s = ReadSound(name);
        ASSERT_NE(s->format_tag, 1) << name;
        ASSERT_GE(s->header_size_bytes, 18) << name;
        SoundDecoderStream* stream =
            LibrarySoundDecoder.open(s->data, s->header_size_bytes, s->data + s->header_size_bytes,
                                     s->size_bytes - s->header_size_bytes);
        ASSERT_NE(stream, nullptr) << name;
        int32_t rate = 0, channels = 0;
        LibrarySoundDecoder.format(stream, &rate, &channels);
        EXPECT_EQ(rate, 22050) << name;
        EXPECT_EQ(channels, 1) << name;
        std::vector<int16_t> pcm;
        int16_t piece[1000];
        int32_t got;
        while ((got = LibrarySoundDecoder.read(stream, piece, 1000)) > 0) {
            pcm.insert(pcm.end(), piece, piece + got);
        }
        LibrarySoundDecoder.close(stream);
        // The encoder's delay and padding add a few frames to MPEG.
        EXPECT_GE(pcm.size(), 11025u) << name;
        EXPECT_LE(pcm.size(), 11025u + 3000) << name;
        EXPECT_NEAR(Frequency(pcm, 22050), 440, 3) << name;
        int16_t peak = 0;
        for (int16_t v : pcm) peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
        EXPECT_NEAR(peak, 16000, 1500) << name;
        Release(s);
    }
    // Bytes that are no format the libraries know fail to open.
    uint8_t header[18] = {0x34, 0x12, 1, 0};
    uint8_t junk[100] = {1, 2, 3};
    EXPECT_EQ(LibrarySoundDecoder.open(header, 18, junk, sizeof junk), nullptr);
}

TEST_F(DesktopAudioTest, MpegStreamsThroughTheMixerWithPositions) {
    CurrentSoundDecoder = &LibrarySoundDecoder;
    SetupMixer();
    std::vector<int16_t> heard;
    int64_t played = 0;
    static std::vector<int16_t>* record = &heard;
    static int64_t* played_now = &played;
    static const WaveDevice kRecorder = {
        "recorder",
        [] { return true; },
        [] {},
        [] { *played_now = int64_t(record->size() / 2); },
        [](const int16_t* f, int32_t n) { record->insert(record->end(), f, f + 2 * n); },
        [] { return *played_now; },
    };
    CurrentWaveDevice = &kRecorder;
    SoundData* s = ReadSound("tone.mp3");
    PlaySound(s, 1, true, 1, 0);
    EXPECT_TRUE(IsSoundPlaying(s));
    FeedSound();
    std::vector<int16_t> left;
    for (size_t k = 0; k < heard.size(); k += 2) left.push_back(heard[k]);
    EXPECT_NEAR(Frequency(left, 22050), 440, 3);
    played = 11025;
    EXPECT_NEAR(SoundPosition(), 0.5, 1e-9);
    // A new position: the stream starts again at the block of that time by the header's
    // byte rate (8000 bytes per second, blocks of 104 bytes).
    SetSoundPosition(0.1);
    EXPECT_TRUE(IsSoundPlaying(s));
    EXPECT_DOUBLE_EQ(SoundPosition(), 728.0 / 8000);
    // Beyond the end: the last whole block (2080 of 2161 bytes), where nothing is left to
    // decode; the stream is there until the next tick finds it played.
    SetSoundPosition(5);
    EXPECT_TRUE(IsSoundPlaying(s));
    EXPECT_DOUBLE_EQ(SoundPosition(), 2080.0 / 8000);
    played = int64_t(heard.size() / 2);
    FeedSound();
    EXPECT_FALSE(IsSoundPlaying(nullptr));
    EXPECT_FALSE(IsSoundPlaying(nullptr));
    Release(s);
    CurrentSoundDecoder = nullptr;
}

TEST_F(DesktopAudioTest, SdlPlaysWhatIsQueued) {
    // The disk driver writes what SDL plays to a file, in real time.
    std::string out = TempDir() + "/sdl_disk_audio.raw";
    unlink(out.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    ASSERT_TRUE(SdlWaveDevice.open());
    std::vector<int16_t> frames(2 * 2205);
    for (size_t k = 0; k < frames.size(); ++k) frames[k] = int16_t(100 + k);
    SdlWaveDevice.queue(frames.data(), 2205);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SdlWaveDevice.played_frames() < 2205 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(SdlWaveDevice.played_frames(), 2205);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SdlWaveDevice.close();
    Bytes raw = ReadFile(out);
    std::vector<int16_t> written(raw.size() / 2);
    std::memcpy(written.data(), raw.data(), written.size() * 2);
    // Silence, then the frames exactly as queued.
    size_t start = 0;
    while (start < written.size() && written[start] == 0) ++start;
    ASSERT_LE(start + frames.size(), written.size());
    EXPECT_EQ(std::vector<int16_t>(written.begin() + long(start),
                                   written.begin() + long(start + frames.size())),
              frames);

    // A dropped queue counts as played, and the device opens again.
    ASSERT_TRUE(SdlWaveDevice.open());
    SdlWaveDevice.queue(frames.data(), 2205);
    SdlWaveDevice.reset();
    EXPECT_EQ(SdlWaveDevice.played_frames(), 2205);
    SdlWaveDevice.close();
}

}  // namespace
