// The run loop: ticks and the redraw countdown, the message pump's blocking and draining,
// waits, the headless virtual clock, and quit signals.
#include <csignal>
#include <deque>

#include "display/main_window.h"
#include "exec_test_support.h"
#include "system/console.h"

namespace {

// A platform driven by a script of queued events; it counts what the loop asks of it.
struct Script {
    std::deque<PlatformEventKind> queue;
    int blocking_waits = 0;
    int64_t presents_before = 0;
    int64_t Presents() const { return PresentCount - presents_before; }
};
Script script;

bool ScriptNext(bool block, PlatformEvent* e) {
    if (script.queue.empty()) {
        if (!block) return false;
        // Blocking on an empty queue: the next timer event arrives.
        ++script.blocking_waits;
        *e = MakeEvent(PlatformEventKind::kTimer);
        return true;
    }
    *e = MakeEvent(script.queue.front());
    script.queue.pop_front();
    return true;
}
Platform MakeScriptPlatform() {
    Platform p = HeadlessPlatform;
    p.name = "script";
    p.next_event = ScriptNext;
    p.timer_due = [] { return !script.queue.empty(); };
    return p;
}
const Platform kScriptPlatform = MakeScriptPlatform();

class RunLoopTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        script = Script{};
        script.presents_before = PresentCount;
        CurrentPlatform = &kScriptPlatform;
    }
    void TearDown() override {
        CurrentPlatform = &HeadlessPlatform;
        EngineTest::TearDown();
    }
};

TEST_F(RunLoopTest, EveryFourthTickPresentsUnlessPaused) {
    for (int k = 0; k < 8; ++k) Tick();
    EXPECT_EQ(script.Presents(), 2);
    EXPECT_EQ(RedrawCountdown, kRedrawTicks);
    Paused = 1;
    for (int k = 0; k < 8; ++k) Tick();
    EXPECT_EQ(script.Presents(), 2);
    EXPECT_EQ(RedrawCountdown, kRedrawTicks);
}

TEST_F(RunLoopTest, BlockingPumpTicksPresentsAndDrainsQueuedTimers) {
    using enum PlatformEventKind;
    script.queue = {kTimer, kOther, kTimer, kTimer};
    LoopPollCounter = 3;
    PumpMessages(true);
    // Its own tick and presentation; the first queued timer only ends the blocking, the
    // two behind it are ticks of their own (the presentation restarted the countdown).
    EXPECT_EQ(RedrawCountdown, kRedrawTicks - 2);
    EXPECT_EQ(script.Presents(), 1);
    EXPECT_EQ(LoopPollCounter, kLoopPollPasses);
    EXPECT_TRUE(script.queue.empty());
    EXPECT_EQ(script.blocking_waits, 0);
}

TEST_F(RunLoopTest, NonBlockingPumpOnlyHandlesWhatIsQueued) {
    PumpMessages(false);
    EXPECT_EQ(script.Presents(), 0);
    EXPECT_EQ(RedrawCountdown, kRedrawTicks);
    script.queue = {PlatformEventKind::kTimer};
    PumpMessages(false);
    EXPECT_EQ(RedrawCountdown, kRedrawTicks - 1);
}

TEST_F(RunLoopTest, QuitSetsTheQuitBitAndStopsThePump) {
    using enum PlatformEventKind;
    script.queue = {kQuit, kTimer};
    PumpMessages(false);
    EXPECT_EQ(UnwindFlags, kUnwindQuit);
    EXPECT_EQ(script.queue.size(), 1u);
}

TEST_F(RunLoopTest, WaitsCountTicksAndEndOnUnwind) {
    WaitTicks(0);
    EXPECT_EQ(script.blocking_waits, 0);
    WaitTicks(3);
    EXPECT_EQ(script.blocking_waits, 3);
    UnwindFlags = kUnwindBreak;
    WaitTicks(5);
    EXPECT_EQ(script.blocking_waits, 3);
}

TEST_F(RunLoopTest, HeadlessClockAdvancesOnBlockingAndQuitsAfterItsLimit) {
    UseHeadlessPlatform(5);
    CurrentPlatform->start_timer(60);
    EXPECT_FALSE(IsTimerDue());
    WaitTicks(3);
    EXPECT_EQ(HeadlessTicks(), 3);
    EXPECT_EQ(UnwindFlags, 0);
    WaitTicks(100);
    EXPECT_EQ(HeadlessTicks(), 5);
    EXPECT_EQ(UnwindFlags, kUnwindQuit);
    EXPECT_TRUE(IsTimerDue());
}

TEST_F(RunLoopTest, QuitSignalEndsAnEndlessLoopWithinOneCheck) {
    int32_t x = NumberVar(0);
    int32_t after = NumberVar(0);
    Node forever =
        Op(6, {Slot(20007, {N(65)}), Slot(20008, {Assign(x, Op(39, {Read(x), Lit("1")}))})});
    Body({forever, Assign(after, Lit("1"))});
    LoadAndCompile();
    UseHeadlessPlatform(0);
    InstallQuitSignals();
    std::raise(SIGTERM);
    ConsoleMode = 1;
    RunProgram();
    // The run tore down: console mode is over.
    EXPECT_EQ(ConsoleMode, 0);
    EXPECT_EQ(Global(x), kLoopPollPasses);
    EXPECT_EQ(Global(after), 0);
    EXPECT_EQ(UnwindFlags & kUnwindQuit, kUnwindQuit);
    ClearQuitRequest();
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

}  // namespace
