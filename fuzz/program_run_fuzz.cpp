// A whole program on arbitrary bytes: the image is loaded, compiled and run headless for
// about 10 000 steps (calls and loop passes; waits take virtual ticks), then torn down, and the
// next input starts from nothing. Whatever the bytes say, the loader refuses them, the
// compiler leaves items out or refuses a nesting too deep, and the run ends without reading
// or writing outside its values.
//
// Elements that reach outside the process are left out here (they do not compile): files,
// directories and disks, the data files, child processes and the console's input. Everything
// else runs as in `wexel --headless` (the console's output goes nowhere, its error stream is
// the fuzzer's own and left out as well).
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/controls.h"
#include "display/input.h"
#include "display/main_window.h"
#include "display/run_loop.h"
#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/control.h"
#include "engine/elements.h"
#include "engine/exec.h"
#include "engine/run_guard.h"
#include "engine/tables.h"
#include "fuzz/image_filters.h"
#include "graphics/draw.h"
#include "graphics/media/colour.h"
#include "graphics/sprite_engine.h"
#include "platform/fpu.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "startup/base/exit.h"
#include "startup/base/memory.h"
#include "startup/base/process.h"
#include "startup/command_line.h"
#include "startup/element_bindings.h"
#include "startup/image.h"
#include "startup/startup.h"
#include "system/console.h"
#include "system/data_files.h"
#include "values/factorial.h"

namespace {

// Two virtual ticks: 10 000 loop passes of a program that never waits.
constexpr int64_t kRunTicks = 2;
// Slow checks of the calls: about 10 000 calls.
constexpr int32_t kRunChecks = 10;

CompileResult LeftOut(int32_t) {
    return CompileResult::kFailed;
}

// Every context of the elements whose owner reaches outside the process, and the console's
// input (it would wait for a line) and error stream.
void LeaveOutOutsideElements() {
    static ElementBinding left_out[256];
    int32_t n = 0;
    for (const ElementInfo& e : AllElements()) {
        bool outside =
            std::strcmp(e.owner, "files") == 0 ||
            (std::strcmp(e.owner, "system") == 0 && e.function_id != 576 && e.function_id != 577);
        if (!outside) continue;
        for (const ElementShape& shape : e.shapes) {
            if (n < int32_t(sizeof left_out / sizeof left_out[0])) {
                left_out[n++] = BindCompile(e.function_id, shape.context, LeftOut);
            }
        }
    }
    RegisterBindings(std::span<const ElementBinding>(left_out, size_t(n)), "fuzz");
}

bool SetUpOnce() {
    if (!CreateMemoryManager()) return false;

    // The console's output goes nowhere, and nothing is read from the terminal. (The working
    // directory stays: the fuzzer reads its corpus through relative names.)
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    PlatformVersion = kLinuxPlatformVersion;
    TimerInterval_ms = TimerIntervalForVersion(PlatformVersion);
    SetNumberEvaluationMode();
    CreateSharedValues();
    static const char* const kArgs[] = {"prog.exe", "a", "b c"};
    StoreProgramFileName("/tmp/prog.exe");
    StoreCommandLine(kArgs, 3);
    BuildColourTables();
    BuildFactorialTable();
    RegisterElementBindings();
    LeaveOutOutsideElements();
    Options.headless = true;
    Options.max_ticks = kRunTicks;
    return true;
}

// The run installs the quit signals and the forced end's alarm; the fuzzer's own handlers
// (its timeout is an alarm) come back after it.
constexpr int kRunSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGALRM};
struct sigaction SavedActions[4];

void SaveSignals() {
    for (int k = 0; k < 4; ++k) sigaction(kRunSignals[k], nullptr, &SavedActions[k]);
}
void RestoreSignals() {
    for (int k = 0; k < 4; ++k) sigaction(kRunSignals[k], &SavedActions[k], nullptr);
}

void ResetRun() {
    ResetExecCode();
    ResetLoadedImage();
    ResetSpriteEngine();
    ResetPen();
    ResetControls();
    ResetInput();
    ResetMainWindowState();
    ResetConsoleInput();
    ResetDataFiles();
    UnwindFlags = 0;
    ExitCode = 0;
    LoopPollCounter = kLoopPollPasses;
    RedrawCountdown = kRedrawTicks;
    Paused = 0;
    CallDepthBudget = kCallDepthLimit;
    RunChecksLeft = -1;
    ClearQuitRequest();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = SetUpOnce();
    if (!ready || size > (1u << 17) || image_filters::TooManyListSizes(data, size) ||
        image_filters::HugeEmptySprites(data, size))
        return 0;
    // A copy of exactly the input's size, so that reads past its end are caught.
    uint8_t* image = new uint8_t[size == 0 ? 1 : size];
    std::memcpy(image, data, size);
    char error[256];
    if (LoadProgram(image, uint32_t(size), error, sizeof(error))) {
        CompileProgram();
        if (!CompileFailure(error, int32_t(sizeof error))) {
            UseHeadlessPlatform(kRunTicks);
            RunChecksLeft = kRunChecks;
            char window_error[256];
            if (CreateMainWindow(window_error, int32_t(sizeof window_error))) {
                SaveSignals();
                RunProgram();
                RestoreSignals();
            }
        }
    }
    ResetRun();
    delete[] image;
    return 0;
}
