// The mixer's cost: one tick's buffer of 3584 frames with all 32 channels busy (sounds at
// 11025, 22050, 44100 and 16000 Hz, 8 and 16 bits, mono and stereo, each with its own
// volume and balance), fed as the tick feeds it. Printed as the share of one core that
// mixing in real time takes, and the cost of one channel for one second of sound.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/mixer.h"
#include "platform/wave_device.h"
#include "startup/base/memory.h"

namespace {

int64_t Queued = 0;
int64_t Played = 0;
// A device that plays everything at once.
const WaveDevice kNullDevice = {
    "null",
    [] { return true; },
    [] {},
    [] { Played = Queued; },
    [](const int16_t*, int32_t n) { Queued += n; },
    [] { return Played; },
};

SoundData* MakeSound(int32_t rate, int32_t bits, int32_t channels, double seconds, int32_t seed) {
    int32_t frame_bytes = bits / 8 * channels;
    int32_t frames = int32_t(rate * seconds);
    SoundData* s = NewSound(frames * frame_bytes);
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    for (int32_t i = 0; i < frames * frame_bytes; ++i) {
        x = x * 1664525u + 1013904223u;
        s->data[i] = uint8_t(x >> 24);
    }
    s->sample_rate = rate, s->bits_per_sample = bits, s->channels = channels;
    return s;
}

void SetUp32Channels(std::vector<SoundData*>* sounds) {
    CreateMemoryManager();
    CreateEmptySound();
    SetupMixer();
    CurrentWaveDevice = &kNullDevice;
    const int32_t rates[] = {11025, 22050, 44100, 16000};
    for (int32_t i = 0; i < kMixerChannels; ++i) {
        SoundData* s = MakeSound(rates[i % 4], i % 3 == 0 ? 8 : 16, i % 2 + 1, 2.0, i);
        sounds->push_back(s);
        PlaySound(s, 0, true, 0.2 + 0.025 * i, -1 + i / 16.0);
    }
}

void BM_MixOneTickBuffer32Channels(benchmark::State& state) {
    std::vector<SoundData*> sounds;
    SetUp32Channels(&sounds);
    FeedSound();  // the four buffers queued
    int64_t buffers = 0;
    for (auto _ : state) {
        Played += kMixFrames;  // one buffer done: the next tick mixes one
        FeedSound();
        ++buffers;
    }
    if (BusyChannels() != kMixerChannels) state.SkipWithError("channels ended");
    double audio_s = double(buffers) * kMixFrames / 22050;
    // CPU seconds per second of sound, as a percentage of one core.
    state.counters["core_percent"] = benchmark::Counter(
        audio_s / 100, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // CPU nanoseconds for one channel and one second of sound.
    state.counters["ns_per_channel_s"] = benchmark::Counter(
        audio_s * kMixerChannels / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    StopAllSounds();
    for (SoundData* s : sounds) Release(s);
}
BENCHMARK(BM_MixOneTickBuffer32Channels);

// One channel by sample format and rate class, one buffer at a time.
void BM_MixChannel(benchmark::State& state) {
    CreateMemoryManager();
    CreateEmptySound();
    int32_t rate = int32_t(state.range(0));
    int32_t bits = int32_t(state.range(1));
    int32_t channels = int32_t(state.range(2));
    SoundData* s = MakeSound(rate, bits, channels, 30, 7);
    MixerChannel ch{};
    LoadChannel(&ch, s);
    ch.left_gain = 0.8, ch.right_gain = 0.6;
    std::vector<int16_t> out(2 * kMixFrames);
    int64_t buffers = 0;
    for (auto _ : state) {
        if (MixChannel(&ch, out.data(), kMixFrames) < kMixFrames) ch.left = ch.right = 0;
        benchmark::DoNotOptimize(out.data());
        ++buffers;
    }
    state.counters["ns_per_channel_s"] =
        benchmark::Counter(double(buffers) * kMixFrames / 22050 / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Release(ch.sound);
    Release(ch.playing);
    Release(s);
}
BENCHMARK(BM_MixChannel)
    ->Args({11025, 8, 1})
    ->Args({22050, 16, 1})
    ->Args({22050, 16, 2})
    ->Args({44100, 16, 2})
    ->ArgNames({"rate", "bits", "channels"});

}  // namespace

BENCHMARK_MAIN();
