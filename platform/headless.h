// The headless platform: no window, and a virtual clock. A blocking wait for an event
// advances the clock by one tick at once, so waits take no real time; a program that
// computes without waiting sees ticks at the real interval. After a tick limit the next
// event is a quit, as if the main window had been closed.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern const Platform HeadlessPlatform;

// What a presentation of the headless platform does: the frame writer above the subsystems
// (platform/headless/frame_png.h) installs it, through the run loop; null: nothing.
extern void (*HeadlessPresenter)();

// Makes the headless platform current. max_ticks <= 0: no limit.
void UseHeadlessPlatform(int64_t max_ticks);

// Ticks the virtual clock has delivered since UseHeadlessPlatform.
int64_t HeadlessTicks();
