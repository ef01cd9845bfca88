// The run loop: ticks and the redraw countdown, the message pump's blocking and draining,
// waits, the headless virtual clock, and quit signals.
#include <csignal>
#include <deque>

#include "exec_test_support.h"
#include "system/console.h"

namespace {

// A platform driven by a script of queued events; it counts what the loop asks of it.
struct Script {
    std::deque<PlatformEventKind> queue;
    int presents = 0;
    int blocking_waits = 0;
};
Script script;

bool ScriptNext(bool block, PlatformEvent* e) {
    if (script.queue.empty()) {
        if (!block) return false;
        // Blocking on an empty queue: the next timer event arrives.
        ++script.blocking_waits;
        *e = {PlatformEventKind::kTimer, 0};
        return true;
    }
    *e = {script.queue.front(), 0};
    script.queue.pop_front();
    return true;
}
const Platform kScriptPlatform = {
    "script",
    0,
    [](int32_t) {},
    [] {},
    ScriptNext,
    [] { return !script.queue.empty(); },
    [] { ++script.presents; },
    [](bool) {},
};

class RunLoopTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        script = Script{};
        CurrentPlatform = &kScriptPlatform;
    }
    void TearDown() override {
        CurrentPlatform = &HeadlessPlatform;
        EngineTest::TearDown();
    }
};

TEST_F(RunLoopTest, EveryFourthTickPresentsUnlessPaused) {
    for (int k = 0; k < 8; ++k) Tick();
    EXPECT_EQ(script.presents, 2);
    EXPECT_EQ(RedrawCountdown, kRedrawTicks);
    Paused = 1;
    for (int k = 0; k < 8; ++k) Tick();
    EXPECT_EQ(script.presents, 2);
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
    EXPECT_EQ(script.presents, 1);
    EXPECT_EQ(LoopPollCounter, kLoopPollPasses);
    EXPECT_TRUE(script.queue.empty());
    EXPECT_EQ(script.blocking_waits, 0);
}

TEST_F(RunLoopTest, NonBlockingPumpOnlyHandlesWhatIsQueued) {
    PumpMessages(false);
    EXPECT_EQ(script.presents, 0);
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
