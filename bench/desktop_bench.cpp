// The desktop run loop and presentation, on an X server (run it under tests/with_xvfb.sh):
// the cost of presenting a whole 640 x 480 frame at zoom 2 and of presenting one changed
// cell; then the tick timer's period and jitter over 500 ticks, next to two bare Qt timer
// loops taking turns with it in the same run (a repeating precise QTimer, and a single-shot
// one re-armed for the same fixed schedule), which tell the machine's and Qt's share of the
// jitter from the run loop's; and the CPU share of a program that only waits.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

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

// The tick figures come in blocks that take turns, so that the run loop and the bare
// loops meet the same load on the machine: 20 blocks of 25 intervals each.
constexpr int kBlocks = 20;
constexpr int kBlockTicks = 25;

struct Intervals {
    const char* what;
    double nominal_ms;
    std::vector<double> ms;
};

void PrintIntervals(const Intervals& in) {
    std::vector<double> jitter;
    double sum = 0;
    for (double interval : in.ms) {
        sum += interval;
        jitter.push_back(std::fabs(interval - in.nominal_ms));
    }
    std::sort(jitter.begin(), jitter.end());
    double mean = sum / double(in.ms.size());
    std::printf(
        "%s over %zu ticks: mean %.3f ms (nominal %.3f ms, %+.2f %%), jitter median %.3f ms, "
        "99th percentile %.3f ms, largest %.3f ms\n",
        in.what, in.ms.size(), mean, in.nominal_ms, (mean / in.nominal_ms - 1) * 100,
        jitter[jitter.size() / 2], jitter[jitter.size() * 99 / 100], jitter.back());
}

// The run loop: a blocking pump returns at the timer event that ends its wait.
void RunLoopBlock(Intervals* out) {
    CurrentPlatform->start_timer(kNominalTick_ms);
    PumpMessages(true);
    double last = NowMs();
    for (int k = 0; k < kBlockTicks; ++k) {
        PumpMessages(true);
        double now = NowMs();
        out->ms.push_back(now - last);
        last = now;
    }
    CurrentPlatform->stop_timer();
}

// Runs Qt's event loop until `count` more timeouts of `timer` were seen, recording the
// intervals between them (the first timeout only starts the count).
void TimeoutsBlock(QTimer* timer, const std::function<void()>& on_timeout, Intervals* out) {
    double last = -1;
    int seen = 0;
    QMetaObject::Connection c = QObject::connect(timer, &QTimer::timeout, [&] {
        on_timeout();
        double now = NowMs();
        if (last >= 0) out->ms.push_back(now - last);
        last = now;
        ++seen;
    });
    while (seen <= kBlockTicks) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    timer->stop();
}

// A repeating precise QTimer at the nominal tick in whole milliseconds (55), nothing else.
void BareRepeatingBlock(Intervals* out) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(int(out->nominal_ms));
    TimeoutsBlock(
        &timer, [] {}, out);
}

// A single-shot precise QTimer re-armed for fixed deadlines of the nominal tick, up to a
// millisecond early with the rest slept: the run loop's timer schedule, nothing else.
void BareScheduledBlock(Intervals* out) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    const double start = NowMs();
    int64_t next = 1;
    auto arm = [&] {
        double now = NowMs();
        while (start + double(next) * kNominalTick_ms <= now) ++next;
        timer.start(int(start + double(next) * kNominalTick_ms - now));
    };
    arm();
    TimeoutsBlock(
        &timer,
        [&] {
            double early = start + double(next) * kNominalTick_ms - NowMs();
            if (early > 0 && early < 2) {
                timespec pause = {0, long(early * 1e6)};
                nanosleep(&pause, nullptr);
            }
            arm();
        },
        out);
}

void TickFigures() {
    Intervals run_loop = {"tick period", kNominalTick_ms, {}};
    Intervals scheduled = {"bare scheduled QTimer", kNominalTick_ms, {}};
    Intervals repeating = {"bare repeating QTimer", std::round(kNominalTick_ms), {}};
    for (int block = 0; block < kBlocks; ++block) {
        RunLoopBlock(&run_loop);
        BareScheduledBlock(&scheduled);
        BareRepeatingBlock(&repeating);
    }
    PrintIntervals(run_loop);
    PrintIntervals(scheduled);
    PrintIntervals(repeating);
    CurrentPlatform->start_timer(kNominalTick_ms);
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
