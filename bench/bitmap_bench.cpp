// Reading 640 x 480 bitmap files into pictures: 8-bit run-length encoded files as the picture
// writer makes them (drawn pictures of runs, flat areas, noise), with and without error
// diffusion, and uncompressed 8- and 24-bit files for comparison. The figure is millions of
// pixels read per second, the whole reader included (header, colour map, expansion, colours).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/tables.h"
#include "graphics/file_bytes.h"
#include "graphics/media/colour.h"
#include "graphics/picture_file.h"
#include "startup/base/memory.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

enum class Content { kCartoon, kFlat, kNoise };

// Cartoon: runs of 1 to 40 pixels, a fifth of them single pixels, like drawn pictures.
Picture* MakePicture(Content content) {
    Picture* picture = NewPicture(kWidth, kHeight);
    std::mt19937 rng(42);
    int32_t left = 0;
    uint8_t colour = 2;
    for (int32_t i = 0; i < kWidth * kHeight; ++i) {
        if (content == Content::kFlat) {
            picture->pixels[i] = kIndexWhite;
        } else if (content == Content::kNoise) {
            picture->pixels[i] = uint8_t(rng() % 224);
        } else {
            if (left == 0) {
                colour = uint8_t(2 + rng() % 222);
                left = rng() % 5 == 0 ? 1 : int32_t(1 + rng() % 40);
            }
            picture->pixels[i] = colour;
            --left;
        }
    }
    return picture;
}

void Setup() {
    static bool ready = [] {
        CreateMemoryManager();
        CreateSharedValues();
        BuildColourTables();
        return true;
    }();
    (void)ready;
}

void ReadBench(benchmark::State& state, const std::vector<uint8_t>& file, bool dither) {
    Picture* result = EmptyPicture;
    AddRef(result);
    for (auto _ : state) {
        int64_t end = ReadPictureFile(file.data(), int64_t(file.size()), &result, dither);
        benchmark::DoNotOptimize(end);
        benchmark::DoNotOptimize(result->pixels);
        benchmark::ClobberMemory();
    }
    Release(result);
    state.counters["Mpx"] = benchmark::Counter(
        double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = double(file.size());
}

void RunLengthBench(benchmark::State& state, Content content, bool dither) {
    Setup();
    Picture* picture = MakePicture(content);
    int64_t size = 0;
    uint8_t* bytes = WritePictureFile(picture, &size);
    std::vector<uint8_t> file(bytes, bytes + size);
    Free(bytes);
    Release(picture);
    ReadBench(state, file, dither);
}

// An uncompressed file of the depth: 8 bits with the writer's palette, 24 bits of the same
// pixels' colours.
void UncompressedBench(benchmark::State& state, uint16_t bits) {
    Setup();
    Picture* picture = MakePicture(Content::kCartoon);
    const int64_t stride = (int64_t(kWidth) * bits + 31) / 32 * 4;
    const int64_t table = bits == 8 ? 4 * 224 : 0;
    std::vector<uint8_t> file(size_t(54 + table + stride * kHeight), 0);
    file[0] = 'B';
    file[1] = 'M';
    StoreLe32(&file[2], uint32_t(file.size()));
    StoreLe32(&file[14], 40);
    StoreLe32(&file[18], kWidth);
    StoreLe32(&file[22], kHeight);
    StoreLe16(&file[26], 1);
    StoreLe16(&file[28], bits);
    if (bits == 8) StoreLe32(&file[46], 224);
    for (int32_t k = 0; k < 224 && bits == 8; ++k) {
        StoreLe32(&file[size_t(54 + 4 * k)], DisplayHeader.colours[k]);
    }
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = &file[size_t(54 + table + y * stride)];
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint8_t p = picture->pixels[y * kWidth + x];
            if (bits == 8) {
                row[x] = p;
            } else {
                const uint32_t c = DisplayHeader.colours[p];
                row[3 * x] = uint8_t(c), row[3 * x + 1] = uint8_t(c >> 8);
                row[3 * x + 2] = uint8_t(c >> 16);
            }
        }
    }
    Release(picture);
    ReadBench(state, file, false);
}

BENCHMARK_CAPTURE(RunLengthBench, rle8_cartoon, Content::kCartoon, false);
BENCHMARK_CAPTURE(RunLengthBench, rle8_flat, Content::kFlat, false);
BENCHMARK_CAPTURE(RunLengthBench, rle8_noise, Content::kNoise, false);
BENCHMARK_CAPTURE(RunLengthBench, rle8_cartoon_dithered, Content::kCartoon, true);
BENCHMARK_CAPTURE(UncompressedBench, bits8, uint16_t(8));
BENCHMARK_CAPTURE(UncompressedBench, bits24, uint16_t(24));

}  // namespace

BENCHMARK_MAIN();
