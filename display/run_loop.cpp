#include "display/run_loop.h"

#include "audio/mixer.h"
#include "audio/music_player.h"
#include "engine/control.h"
#include "engine/exec.h"
#include "graphics/frame.h"
#include "graphics/sprite_engine.h"
#include "platform/headless.h"
#include "platform/headless/frame_png.h"
#include "platform/platform.h"
#include "startup/base/process.h"
#include "system/console.h"
#include "system/data_files.h"

uint8_t MouseEventSeen = 0;

void PresentFrame() {
    CurrentPlatform->present();
    RedrawCountdown = kRedrawTicks;
}

void Tick() {
    MouseEventSeen = 0;
    FeedSound();
    // The music and CD watch steps come after the wave device is fed.
    MusicAndCdTick();
    DataFilesTick();
    // While paused, sprites stand still and the tick does not refresh the screen.
    if (Paused != 0) return;
    SpriteTick();
    // Every fourth tick: the countdown was 1 or less before this tick.
    if (RedrawCountdown-- <= 1) PresentFrame();
}

void PumpMessages(bool block) {
    if (block) {
        Tick();
        PresentFrame();
    }
    PlatformEvent event;
    while (CurrentPlatform->next_event(block, &event)) {
        switch (event.kind) {
            case PlatformEventKind::kTimer:
                // The first timer event only ends the blocking; each further one queued
                // behind it is a tick of its own.
                if (!block) Tick();
                LoopPollCounter = kLoopPollPasses;
                block = false;
                break;
            case PlatformEventKind::kQuit:
                UnwindFlags |= kUnwindQuit;
                return;
            case PlatformEventKind::kNone:
            case PlatformEventKind::kOther:
                break;
        }
    }
}

void WaitTicks(int32_t n) {
    while (true) {
        if (n < 1 && Paused == 0) return;
        if (UnwindFlags != 0) return;
        PumpMessages(true);
        --n;
    }
}

bool IsTimerDue() {
    return CurrentPlatform->timer_due();
}

void SelectPlatform(const RunOptions& options) {
    UseHeadlessPlatform(options.max_ticks);
}

void InstallRunLoop() {
    RunLoop = {IsTimerDue, PumpMessages, WaitTicks, PresentFrame};
    HeadlessPresenter = PresentHeadlessFrame;
}

void RunProgram() {
    InstallRunLoop();
    InstallQuitSignals();
    SetupFrame();
    SetupMixer();
    StartSprites();
    CurrentPlatform->start_timer(TimerInterval_ms);
    if (ExecCode.count > 0) EnterCode(MainEntry);
    // Tear-down in order: the data files first (every buffered byte reaches its file), the
    // console last before the window goes. A playing CD plays on.
    CloseFiles();
    EndSoundOutput();
    StopMusic();
    EndConsoleMode();
    CurrentPlatform->show_main_window(false);
    CurrentPlatform->stop_timer();
    WriteScreenshot();
}
