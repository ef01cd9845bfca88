// Composition of the frame of a 20 x 15 main map (640 x 480 pixels): everything dirty and
// one changed cell, for icons of each opacity class (Mixed ones with and without shadow
// pixels), next to a plain memcpy of the frame's bytes in the same run (compare the
// bytes_per_second columns).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "engine/tables.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "startup/base/memory.h"

namespace {

constexpr int32_t kWidthCells = 20;
constexpr int32_t kHeightCells = 15;
constexpr int64_t kFrameBytes = int64_t(kWidthCells) * kHeightCells * 1024;

// The Mixed icons: a third of the pixels see-through, half of those shadow pixels (the
// pattern `mixed`), or all of them transparent (`mixed_holes`: the copy alone, no shading).
enum class SeeThrough { kShadowsAndHoles, kHolesOnly };

// A main map of 20 x 15 cells whose icons (eight different ones) all have the given pixels
// pattern; composed once so that their classes are known, as in a running program.
void PrepareMap(Opacity opacity, SeeThrough see_through = SeeThrough::kShadowsAndHoles) {
    static bool ready = false;
    if (!ready) {
        CreateMemoryManager();
        CreateSharedValues();
        BuildColourTables();
        ready = true;
    }
    ResetValueTables();
    CreateSharedValues();
    Icon* icons[8];
    for (int32_t k = 0; k < 8; ++k) {
        icons[k] = NewIcon();
        for (int32_t i = 0; i < kIconPixelCount; ++i) {
            uint8_t p = uint8_t(2 + (i * 7 + k * 13) % 222);
            if (opacity == kOpacityClear) p = 0;
            if (opacity == kOpacityMixed && i % 3 == 0) {
                p = i % 2 == 0 || see_through == SeeThrough::kHolesOnly ? 0 : 1;
            }
            icons[k]->pixels[i] = p;
        }
    }
    Map* map = NewMap(kWidthCells, kHeightCells, EmptyIcon);
    for (int32_t i = 0; i < kWidthCells * kHeightCells; ++i) {
        Release(map->cells[i].icon);
        map->cells[i].icon = icons[i % 8];
        AddRef(icons[i % 8]);
    }
    for (Icon* icon : icons) Release(icon);
    MapTable.Append(map);
    Release(map);
    SetupFrame();
    ComposeFrame();
    ResetDirtyRect();
}

void ComposeAll(benchmark::State& state, Opacity opacity,
                SeeThrough see_through = SeeThrough::kShadowsAndHoles) {
    PrepareMap(opacity, see_through);
    for (auto _ : state) {
        MarkAllDirty();
        ComposeFrame();
        benchmark::DoNotOptimize(Frame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrameBytes);
}

void ComposeOneCell(benchmark::State& state, Opacity opacity) {
    PrepareMap(opacity);
    int32_t k = 0;
    for (auto _ : state) {
        int32_t x = k % kWidthCells;
        int32_t y = (k / kWidthCells) % kHeightCells;
        MarkCellsDirty(x, y, x, y);
        ComposeFrame();
        benchmark::DoNotOptimize(Frame);
        benchmark::ClobberMemory();
        ++k;
    }
}

// The yardstick: the backdrop copied into the frame by one memcpy, the same bytes in the same
// buffers that composition writes.
void MemcpyFrameBytes(benchmark::State& state) {
    PrepareMap(kOpacityOpaque);
    for (auto _ : state) {
        std::memcpy(Frame, Backdrop, size_t(kFrameBytes));
        benchmark::DoNotOptimize(Frame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrameBytes);
}

BENCHMARK(MemcpyFrameBytes);
BENCHMARK_CAPTURE(ComposeAll, opaque, kOpacityOpaque);
BENCHMARK_CAPTURE(ComposeAll, mixed, kOpacityMixed);
BENCHMARK_CAPTURE(ComposeAll, mixed_holes, kOpacityMixed, SeeThrough::kHolesOnly);
BENCHMARK_CAPTURE(ComposeAll, clear, kOpacityClear);
BENCHMARK_CAPTURE(ComposeOneCell, opaque, kOpacityOpaque);
BENCHMARK_CAPTURE(ComposeOneCell, mixed, kOpacityMixed);
BENCHMARK_CAPTURE(ComposeOneCell, clear, kOpacityClear);

}  // namespace

BENCHMARK_MAIN();
