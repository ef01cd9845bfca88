#include "platform/headless.h"

#include <ctime>

void (*HeadlessPresenter)() = nullptr;

namespace {

struct HeadlessClock {
    bool running;
    int32_t interval_ms;
    int64_t ticks;         // timer events delivered
    int64_t max_ticks;     // <= 0: no limit
    int64_t last_tick_ns;  // real time of the last delivered tick
};
HeadlessClock Clock = {false, 60, 0, 0, 0};

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool MustQuit() {
    return QuitSignalled() || (Clock.max_ticks > 0 && Clock.ticks >= Clock.max_ticks);
}

// A computing program sees ticks at the real interval; only blocking skips the wait.
bool RealTickDue() {
    return Clock.running && NowNs() - Clock.last_tick_ns >= int64_t(Clock.interval_ms) * 1000000;
}

void StartTimer(int32_t interval_ms) {
    Clock.running = true;
    Clock.interval_ms = interval_ms > 0 ? interval_ms : 1;
    Clock.last_tick_ns = NowNs();
}

void StopTimer() {
    Clock.running = false;
}

bool NextEvent(bool block, PlatformEvent* event) {
    if (MustQuit()) {
        *event = {PlatformEventKind::kQuit, 0};
        return true;
    }
    if (block || RealTickDue()) {
        // Blocking would only wait for the next tick: the virtual clock jumps to it.
        ++Clock.ticks;
        Clock.last_tick_ns = NowNs();
        *event = {PlatformEventKind::kTimer, 0};
        return true;
    }
    return false;
}

bool TimerDue() {
    return MustQuit() || RealTickDue();
}

void Present() {
    if (HeadlessPresenter != nullptr) HeadlessPresenter();
}

void ShowMainWindow(bool) {}

}  // namespace

const Platform HeadlessPlatform = {
    "headless", kFeatureVirtualClock, StartTimer, StopTimer, NextEvent, TimerDue,
    Present,    ShowMainWindow,
};

void UseHeadlessPlatform(int64_t max_ticks) {
    Clock = {false, 60, 0, max_ticks, NowNs()};
    CurrentPlatform = &HeadlessPlatform;
}

int64_t HeadlessTicks() {
    return Clock.ticks;
}
