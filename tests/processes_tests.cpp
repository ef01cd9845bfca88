// Running programs, the console title that follows each run, and setting the clock (always
// through a fake or the headless clock: no test sets the machine's clock).
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/control.h"
#include "file_test_support.h"
#include "platform/clock_setting.h"
#include "platform/console_title.h"
#include "platform/headless.h"
#include "startup/base/process.h"
#include "system/clock.h"
#include "system/console.h"
#include "system/console_title.h"
#include "system/processes.h"
#include "values/time/time_number.h"

namespace {

using namespace file_test;

class Processes : public DataFilesTest {
protected:
    void SetUp() override {
        DataFilesTest::SetUp();
        UseHeadlessPlatform(0);
        ClearQuitRequest();
        UnwindFlags = 0;
        fs::current_path(ScratchDir("processes_tests"));
    }
    void TearDown() override {
        ClearQuitRequest();
        UnwindFlags = 0;
        ConsoleMode = 0;
        DataFilesTest::TearDown();
    }
};

std::vector<std::string> Split(const char* line) {
    Text out;
    int32_t n = SplitCommandLine(line, int32_t(strlen(line)), &out);
    std::vector<std::string> args;
    const char* p = out.Bytes();
    for (int32_t k = 0; k < n; ++k) {
        args.emplace_back(p);
        p += args.back().size() + 1;
    }
    return args;
}

TEST_F(Processes, ArgumentsSplitByTheWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"  \"two words\"  x ", {"two words", "x"}},
        {"C:\\dir\\file.txt", {"C:\\dir\\file.txt"}},  // backslashes stay
        {"a\\\"b", {"a\"b"}},                          // \" is a quote
        {"a\\\\\"b c\"", {"a\\b c"}},                  // \\" is a backslash, then a quote
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},        // "" inside quotes is a quote
        {"x\"\"y", {"xy"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.args) << c.line;
}

TEST_F(Processes, AProgramRunWithoutWaitingIsDetachedAndNeverLeftAZombie) {
    fs::remove("marker.txt");
    EXPECT_EQ(RunCommand(Text::FromCString("sh -c \"ls -l /proc/self/fd/2 > marker.txt\""), false),
              0);
    // The only process this one started has ended and was reaped already.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    for (int k = 0; k < 200 && ReadBytes("marker.txt").empty(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Bytes listing = ReadBytes("marker.txt");
    EXPECT_NE(std::string(listing.begin(), listing.end()).find("/dev/null"), std::string::npos);
    EXPECT_EQ(FileError, 0);
}

TEST_F(Processes, AQuitEndsTheWaitAndTheProgramRunsOn) {
    RequestQuit();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunCommand(Text::FromCString("sleep 1"), true), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_NE(UnwindFlags & kUnwindQuit, 0);
    EXPECT_EQ(FileError, 0);
    // The program it left behind still runs; this test reaps it.
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), 0);
    EXPECT_GT(waitpid(-1, &status, 0), 0);
}

std::vector<std::string> Titles;
void RememberTitle(const char* title, int32_t n) {
    Titles.emplace_back(title, size_t(n));
}
const ConsoleTitleOutput kFakeTitle = {RememberTitle};
Text FakeCaption() {
    return Text::FromCString(
        "Game \x1b]0;x\x07"
        "over\rsecond part");
}

TEST_F(Processes, TheConsoleTitleFollowsTheCaptionAtTheStartAndAfterEveryRun) {
    SetConsoleTitleOutput(&kFakeTitle);
    SetCaptionSource(FakeCaption);
    Titles.clear();
    UpdateConsoleTitle();
    RunCommand(Text::FromCString("true"), true);
    EXPECT_TRUE(Titles.empty()) << "outside console mode";
    ConsoleMode = 1;
    UpdateConsoleTitle();
    RunCommand(Text::FromCString("true"), true);
    RunCommand(Text::FromCString("cd ."), true);
    // Control bytes are dropped and the caption ends at its carriage return.
    EXPECT_EQ(Titles, std::vector<std::string>(3, "Game ]0;xover"));
    SetCaptionSource(nullptr);
    SetConsoleTitleOutput(nullptr);
}

struct FakeClock {
    std::vector<int64_t> set;
} Clock;
bool FakeSetLocalTime(int64_t local_file_time) {
    Clock.set.push_back(local_file_time);
    return false;
}
const ClockSetting kFakeClock = {FakeSetLocalTime};

TEST_F(Processes, TheClockIsSetOnlyWhenAllowedAndOnlyThroughItsEntry) {
    SetClockSetting(&kFakeClock);
    Clock.set.clear();
    Options.allow_set_clock = false;
    SetLocalTime(123456789);
    EXPECT_TRUE(Clock.set.empty());
    Options.allow_set_clock = true;
    SetLocalTime(123456789);
    EXPECT_EQ(Clock.set, std::vector<int64_t>{123456789});
    Options.allow_set_clock = false;
    SetClockSetting(nullptr);

    // Without a fake: a virtual clock moves its own clock; a desktop platform would set the
    // machine's (only compared here, never called), unless its clock started at --clock.
    EXPECT_EQ(CurrentClockSetting(), &RunClockSetting);
    Platform desktop_like = HeadlessPlatform;
    desktop_like.features = 0;
    CurrentPlatform = &desktop_like;
    EXPECT_EQ(CurrentClockSetting(), &SystemClockSetting);
    EXPECT_FALSE(RunKeepsOwnClock());
    Options.clock_start = "2026-01-02T03:04:05";
    EXPECT_EQ(CurrentClockSetting(), &RunClockSetting);
    EXPECT_TRUE(RunKeepsOwnClock());
    Options.clock_start = nullptr;
    UseHeadlessPlatform(0);

    CalendarRecord c = {2100, 5, 0, 6, 7, 8, 9, 0};
    int64_t target;
    ASSERT_TRUE(CalendarToFileTime(c, &target));
    ASSERT_TRUE(RunClockSetting.set_local_time(target));
    int64_t now = LocalFileTimeNow();
    EXPECT_GE(now, target);
    EXPECT_LT(now - target, 5 * kFileTimeUnitsPerSecond);
    RunClockShift_units = 0;
}

}  // namespace
