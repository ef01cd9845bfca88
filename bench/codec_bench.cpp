// Decode and encode throughput of the image codec on icon-, picture- and sprite-like images,
// and the cost of building the colour tables at start-up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/media/codec.h"
#include "graphics/media/colour.h"

namespace {

// Builds synthetic 8-bit images and times EncodeImage and DecodeImage on them, and
// BuildColourTables on its own. The codec benchmarks make their image and size their buffers
// before the timed loop, so that work stays out of the figures. DecodeBench encodes its image once
// and decodes the same bytes on each pass, while EncodeBench overwrites one output buffer.
enum class Content { kNoise, kCartoon, kFlat };

// Noise: every pixel a literal. Cartoon: runs and rows repeating the row above with a little
// noise, like drawn pictures. Flat: one colour.
std::vector<uint8_t> MakeImage(int32_t width, int32_t height, Content content) {
    std::vector<uint8_t> image(size_t(width) * size_t(height));
    // The fixed seed gives the same image on every run, so figures can be compared.
    std::mt19937 rng(42);
    for (size_t k = 0; k < image.size(); ++k) {
        const uint32_t roll = rng() % 100;
        if (content == Content::kFlat) {
            image[k] = 212;
        } else if (content == Content::kCartoon && k >= size_t(width) && roll < 55) {
            // Below the first row, rolls 0 to 54 copy the pixel above (55 %), 55 to 91 the pixel
            // before (37 %), and 92 to 99 draw a new value. The first row has nothing above it, so
            // there all rolls below 92 copy the pixel before.
            image[k] = image[k - size_t(width)];
        } else if (content == Content::kCartoon && k > 0 && roll < 92) {
            image[k] = image[k - 1];
        } else {
            image[k] = uint8_t(2 + rng() % 222);
        }
    }
    return image;
}

void DecodeBench(benchmark::State& state, int32_t width, int32_t height, Content content) {
    const std::vector<uint8_t> image = MakeImage(width, height, content);
    const int32_t size = int32_t(image.size());
    std::vector<uint8_t> packed(size_t(EncodedImageBoundBytes(size)));
    // Cuts the buffer from the bound to the length EncodeImage returned, because packed.size()
    // serves below as the decoder's input length and in bytes/pixel.
    packed.resize(size_t(EncodeImage(packed.data(), image.data(), size, width)));
    std::vector<uint8_t> out(image.size());
    for (auto _ : state) {
        DecodeImage(out.data(), packed.data(), int32_t(packed.size()), size, width);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // kIsRate divides by elapsed time; one 640 x 480 pass adds 0.3072 million pixels.
    state.counters["Mpixels/s"] = benchmark::Counter(
        double(size) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["bytes/pixel"] = double(packed.size()) / double(size);
}

void EncodeBench(benchmark::State& state, int32_t width, int32_t height, Content content) {
    const std::vector<uint8_t> image = MakeImage(width, height, content);
    const int32_t size = int32_t(image.size());
    std::vector<uint8_t> packed(size_t(EncodedImageBoundBytes(size)));
    for (auto _ : state) {
        // Consuming the returned length and clobbering memory keep the compiler from dropping the
        // encoder's work.
        benchmark::DoNotOptimize(EncodeImage(packed.data(), image.data(), size, width));
        benchmark::ClobberMemory();
    }
    state.counters["Mpixels/s"] = benchmark::Counter(
        double(size) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_BuildColourTables(benchmark::State& state) {
    for (auto _ : state) {
        BuildColourTables();
        benchmark::DoNotOptimize(NearestIndexTable[12345]);
    }
}

}  // namespace

BENCHMARK_CAPTURE(DecodeBench, icon_cartoon, 32, 32, Content::kCartoon);
BENCHMARK_CAPTURE(DecodeBench, icon_noise, 32, 32, Content::kNoise);
BENCHMARK_CAPTURE(DecodeBench, picture_640x480_cartoon, 640, 480, Content::kCartoon);
BENCHMARK_CAPTURE(DecodeBench, picture_640x480_noise, 640, 480, Content::kNoise);
BENCHMARK_CAPTURE(DecodeBench, picture_640x480_flat, 640, 480, Content::kFlat);
BENCHMARK_CAPTURE(EncodeBench, picture_640x480_cartoon, 640, 480, Content::kCartoon);
BENCHMARK_CAPTURE(EncodeBench, picture_640x480_noise, 640, 480, Content::kNoise);
BENCHMARK(BM_BuildColourTables)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
