#include "display/run_loop.h"

#include "audio/mixer.h"
#include "audio/music_player.h"
#include "display/controls.h"
#include "display/input.h"
#include "display/input_script.h"
#include "display/main_window.h"
#include "engine/control.h"
#include "engine/exec.h"
#include "engine/run_guard.h"
#include "graphics/frame.h"
#include "graphics/sprite_engine.h"
#include "platform/headless.h"
#include "platform/headless/frame_png.h"
#include "platform/platform.h"
#include "startup/base/random.h"
#include "system/console.h"
#include "system/data_files.h"

uint8_t MouseEventSeen = 0;
int64_t ElapsedTicks = 0;

void PresentFrame() {
    Present();
}

void Tick() {
    NoteTickStarted();
    MouseEventSeen = 0;
    JoystickTick();
    FeedSound();
    // The music and CD watch steps come after the wave device is fed.
    MusicAndCdTick();
    DataFilesTick();
    // While paused, sprites stand still and the tick does not refresh the screen.
    if (Paused != 0) return;
    SpriteTick();
    // Every fourth tick: the countdown was 1 or less before this tick.
    if (RedrawCountdown-- <= 1) Present();
}

namespace {

// What the system does with an event the input filter left: a key types its characters
// (each of which passes the filter in turn), and the window procedure sees the event.
void TranslateAndDispatch(const PlatformEvent& event) {
    if (event.kind == PlatformEventKind::kKeyDown || event.kind == PlatformEventKind::kSysKeyDown) {
        if (event.text_bytes > 0) RecordTypedText(event);
        for (int32_t k = 0; k < event.text_bytes; ++k) {
            PlatformEvent c = MakeEvent(PlatformEventKind::kChar, uint8_t(event.text[k]));
            c.window = event.window;
            c.tick = event.tick;
            if (!FilterInput(c)) DispatchWindowEvent(c);
        }
    }
    DispatchWindowEvent(event);
}

}  // namespace

void PumpMessages(bool block) {
    ApplyPendingLocks();
    if (block) {
        Tick();
        Present();
    }
    PlatformEvent event;
    while (CurrentPlatform->next_event(block, &event)) {
        switch (event.kind) {
            case PlatformEventKind::kTimer:
                ++ElapsedTicks;
                // The first timer event only ends the blocking; each further one queued
                // behind it is a tick of its own.
                if (!block) Tick();
                LoopPollCounter = kLoopPollPasses;
                block = false;
                break;
            case PlatformEventKind::kQuit:
                RecordEvent(event);
                UnwindFlags |= kUnwindQuit;
                return;
            default:
                RecordEvent(event);
                if (!FilterInput(event)) TranslateAndDispatch(event);
                break;
        }
    }
    // The platform reports the pointer whenever it moved, outside the window as well, so
    // its position is current here.
    UpdateMouseMapPosition();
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

void InstallRunLoop() {
    RunLoop = {IsTimerDue, PumpMessages, WaitTicks, PresentFrame};
}

void RunProgram() {
    InstallRunLoop();
    BeforeForcedEnd = WriteOutFilesAtForcedEnd;
    InstallQuitSignals();
    NoteTickStarted();
    ElapsedTicks = 0;
    // A recording begins with what makes the replay draw the same numbers and see the
    // same clock.
    BeginRecording(RandomSeed, CurrentPlatform->local_time());
    SetupFrame();
    SetupMixer();
    ResetJoysticks();
    StartSprites();
    MarkAllDirty();
    // Mended: the original's interval (60 ms on the NT family, 30 ms otherwise) made a wait
    // of one second last 1.09 s; the timer runs at the nominal tick the waits count in.
    CurrentPlatform->start_timer(kNominalTick_ms);
    if (ExecCode.count > 0) EnterCode(MainEntry);
    // Tear-down in order: the data files first (every buffered byte reaches its file), the
    // console last before the window goes. A playing CD plays on.
    CloseFiles();
    EndSoundOutput();
    StopMusic();
    SetFullScreen(false);
    EndConsoleMode();
    CloseAllProgramWindows();
    DestroyMainWindow();
    CurrentPlatform->stop_timer();
    StopRecording();
    WriteScreenshot();
}
