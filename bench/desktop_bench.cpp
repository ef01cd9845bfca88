// The desktop run loop and presentation, on an X server (run it under tests/with_xvfb.sh):
// the cost of presenting a whole 640 x 480 frame at zoom 2 and of presenting one changed
// cell; then the tick timer's period and jitter over 500 ticks, and the CPU share of a
// program that only waits.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "display/main_window.h"
#include "display/run_loop.h"
#include "engine/tables.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/media/map.h"
#include "platform/desktop_start.h"
#include "startup/base/memory.h"

namespace {

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double CpuMs() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

bool OpenWindow() {
    if (!CreateMemoryManager()) return false;
    BuildColourTables();
    CreateSharedValues();
    Icon* icon = NewIcon();
    for (int32_t k = 0; k < kIconPixelCount; ++k) icon->pixels[k] = uint8_t(2 + k % 200);
    Map* map = NewMap(20, 15, icon);  // 640 x 480 pixels
    MapTable.Append(map);
    Release(map);
    Release(icon);
    CurrentPlatform = StartDesktop(PlatformStart{});
    char error[256];
    if (!CreateMainWindow(error, int32_t(sizeof error))) {
        std::fprintf(stderr, "%s\n", error);
        return false;
    }
    SetupFrame();
    CurrentPlatform->start_timer(kNominalTick_ms);
    Present();
    // Zoom 2: a client of 1280 x 960.
    CurrentPlatform->window->set_window_rect({0, 0, 1280, 960});
    Relayout(0);
    for (int k = 0; k < 10; ++k) PumpMessages(true);
    return MainWindow.zoom == 2.0;
}

void BM_PresentWholeFrameAtZoom2(benchmark::State& state) {
    for (auto _ : state) {
        DirtyRect = {0, FrameWidth_pixels, 0, FrameHeight_pixels};
        Present();
    }
}
BENCHMARK(BM_PresentWholeFrameAtZoom2)->Unit(benchmark::kMillisecond);

void BM_PresentOneCellAtZoom2(benchmark::State& state) {
    int32_t k = 0;
    for (auto _ : state) {
        MarkCellsDirty(k % 20, k % 15, k % 20, k % 15);
        ++k;
        Present();
    }
}
BENCHMARK(BM_PresentOneCellAtZoom2)->Unit(benchmark::kMicrosecond);

void TickFigures() {
    constexpr int kTicks = 500;
    std::vector<double> at;
    PumpMessages(true);
    at.push_back(NowMs());
    for (int k = 0; k < kTicks; ++k) {
        // A blocking pump returns at the timer event that ends its wait.
        PumpMessages(true);
        at.push_back(NowMs());
    }
    std::vector<double> jitter;
    double sum = 0;
    for (int k = 1; k <= kTicks; ++k) {
        double interval = at[size_t(k)] - at[size_t(k - 1)];
        sum += interval;
        jitter.push_back(std::fabs(interval - kNominalTick_ms));
    }
    std::sort(jitter.begin(), jitter.end());
    double mean = sum / kTicks;
    std::printf(
        "tick period over %d ticks: mean %.3f ms (nominal %.3f ms, %+.2f %%), jitter "
        "median %.3f ms, 99th percentile %.3f ms, largest %.3f ms\n",
        kTicks, mean, kNominalTick_ms, (mean / kNominalTick_ms - 1) * 100,
        jitter[jitter.size() / 2], jitter[jitter.size() * 99 / 100], jitter.back());
}

void IdleFigures() {
    double wall = NowMs();
    double cpu = CpuMs();
    WaitTicks(182);  // ten seconds of a program that only waits
    wall = NowMs() - wall;
    cpu = CpuMs() - cpu;
    std::printf("a program that only waits: %.1f ms of CPU in %.0f ms, %.2f %% of one core\n", cpu,
                wall, cpu / wall * 100);
}

}  // namespace

int main(int argc, char** argv) {
    if (!OpenWindow()) {
        std::fprintf(stderr, "desktop_bench: no window at zoom 2 (run it under an X server)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    TickFigures();
    IdleFigures();
    DestroyMainWindow();
    return 0;
}
