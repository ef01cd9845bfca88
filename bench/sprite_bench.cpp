// The sprite engine's cost per tick: N visible sprites walking cell to cell on a 20 x 15 map
// (640 x 480 pixels) of grass inside walls, each with 2 phases of a figure with transparent
// and shadow pixels in 4 directions, 8 steps per cell. One tick is one SpriteTick plus the
// ComposeFrame it causes; beside it, a full recomposition of the same scene (every cell
// dirty), the upper bound of any composition. The second argument is the grass: 0 opaque,
// 1 see-through (its icons are then drawn pixel by pixel over the backdrop).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/tables.h"
#include "graphics/frame.h"
#include "graphics/media/codec.h"
#include "graphics/media/colour.h"
#include "graphics/sprite_engine.h"
#include "startup/base/memory.h"
#include "startup/image.h"
#include "tests/image_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kMapWidthCells = 20;
constexpr int32_t kMapHeightCells = 15;

Bytes Encode(const Bytes& pixels, int32_t width) {
    Bytes out(size_t(EncodedImageBoundBytes(int32_t(pixels.size()))));
    out.resize(size_t(EncodeImage(out.data(), pixels.data(), int32_t(pixels.size()), width)));
    return out;
}

// Grass: green, with transparent specks when see-through; wall: opaque brick red.
Bytes Icon(bool wall, bool see_through) {
    Bytes p(32 * 32);
    for (int32_t i = 0; i < 32 * 32; ++i) {
        const uint8_t speck = see_through ? 0 : 86;
        p[size_t(i)] =
            wall ? uint8_t((i / 32) % 8 == 0 ? 212 : 8) : uint8_t(i % 7 == 0 ? speck : 80);
    }
    return Encode(p, 32);
}

// A figure: a body of colour, a shadow at its feet, transparent around it.
Bytes Figure(int32_t phase, int32_t direction) {
    Bytes p(32 * 32, 0);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const int32_t dx = x - 16;
            if (y < 3 && dx * dx < 100) p[size_t(y * 32 + x)] = 1;
            if (y >= 3 && y < 28 && dx * dx < 36 + (phase + direction) % 3 * 8) {
                p[size_t(y * 32 + x)] = uint8_t(2 + 6 * (direction + 4 * phase));
            }
        }
    }
    return Encode(p, 32);
}

// An image with the map and one sprite record; then N slots shown at cells of their own.
void PrepareScene(int32_t sprites, bool see_through, std::mt19937* random) {
    static bool ready = false;
    if (!ready) {
        CreateMemoryManager();
        BuildColourTables();
        ready = true;
    }
    ResetLoadedImage();
    ResetSpriteEngine();
    ImageBuilder image;
    image.AddIcon(Icon(false, see_through));
    image.AddIcon(Icon(true, false));
    std::vector<std::pair<int32_t, uint32_t>> cells;
    for (int32_t y = 0; y < kMapHeightCells; ++y) {
        for (int32_t x = 0; x < kMapWidthCells; ++x) {
            const bool edge =
                x == 0 || y == 0 || x == kMapWidthCells - 1 || y == kMapHeightCells - 1;
            cells.push_back({edge ? 1 : 0, 0});
        }
    }
    image.AddMap(kMapWidthCells, kMapHeightCells, cells);
    std::vector<Bytes> pictures;
    for (int32_t d = 0; d < 4; ++d) {
        for (int32_t p = 0; p < 2; ++p) pictures.push_back(Figure(p, d));
    }
    image.AddSprite({.phases = 2, .directions = 4, .rest_phases = 1}, pictures);
    static Bytes bytes;
    bytes = image.Build();
    if (bytes.size() < size_t(kImageMinSizeBytes)) bytes.resize(kImageMinSizeBytes, 0);
    char error[200];
    if (!LoadImage(bytes.data(), uint32_t(bytes.size()), error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        std::abort();
    }
    SetupFrame();
    InstallSpriteEngine();
    // Slot 0 holds the figure; the others are copies of it.
    SpriteTable.AppendCopies(0, sprites - 1);
    std::uniform_int_distribution<int32_t> x_of(1, kMapWidthCells - 2);
    std::uniform_int_distribution<int32_t> y_of(1, kMapHeightCells - 2);
    for (int32_t s = 0; s < sprites; ++s) {
        SetSpritePosition(s, x_of(*random), y_of(*random));
        SetSpriteVisible(s, true);
    }
    MarkAllDirty();
    ComposeFrame();
}

// Every sprite that stands starts walking to a neighbouring cell inside the walls.
void KeepWalking(int32_t sprites, std::mt19937* random) {
    static constexpr int32_t kStep[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int32_t s = 0; s < sprites; ++s) {
        const Sprite& sp = SpriteTable.slots[s];
        if (sp.moving != 0) continue;
        const int32_t* step = kStep[(*random)() % 4];
        double x = sp.target_x + step[0];
        double y = sp.target_y + step[1];
        if (x < 1 || x > kMapWidthCells - 2) x = sp.target_x - step[0];
        if (y < 1 || y > kMapHeightCells - 2) y = sp.target_y - step[1];
        SetSpritePosition(s, x, y);
    }
}

void BM_SpriteTickAndCompose(benchmark::State& state) {
    const int32_t sprites = int32_t(state.range(0));
    std::mt19937 random(12345);
    PrepareScene(sprites, state.range(1) != 0, &random);
    int64_t dirty_cells = 0;
    for (auto _ : state) {
        KeepWalking(sprites, &random);
        SpriteTick();
        for (int32_t i = 0; i < kMapWidthCells * kMapHeightCells; ++i) dirty_cells += DirtyCells[i];
        ComposeFrame();
        ResetDirtyRect();
    }
    state.counters["dirty_cells_per_tick"] =
        benchmark::Counter(double(dirty_cells) / double(state.iterations()));
    benchmark::DoNotOptimize(Frame[0]);
}
BENCHMARK(BM_SpriteTickAndCompose)
    ->Args({64, 0})
    ->Args({512, 0})
    ->Args({64, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_FullRecomposition(benchmark::State& state) {
    const int32_t sprites = int32_t(state.range(0));
    std::mt19937 random(12345);
    PrepareScene(sprites, state.range(1) != 0, &random);
    for (int32_t t = 0; t < 5; ++t) {
        KeepWalking(sprites, &random);
        SpriteTick();
    }
    for (auto _ : state) {
        MarkAllDirty();
        ComposeFrame();
        ResetDirtyRect();
    }
    benchmark::DoNotOptimize(Frame[0]);
}
BENCHMARK(BM_FullRecomposition)
    ->Args({0, 0})
    ->Args({64, 0})
    ->Args({512, 0})
    ->Args({0, 1})
    ->Args({64, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
