// Which realisation of the platform a run uses, and what it is started with.
#include <cstdio>

#include "display/input_script.h"
#include "display/run_loop.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "startup/base/exit.h"
#include "startup/base/process.h"

namespace {

// The exit code of a bad option or input script.
constexpr uint32_t kExitBadOption = 2;

[[noreturn]] void Stop(uint32_t code, const char* message) {
    std::fprintf(stderr, "%s: %s\n", DiagnosticName, message);
    ExitProgram(code);
}

void StartRecordingFile(const RunOptions& options) {
    char error[512];
    if (options.record_file != nullptr &&
        !OpenRecording(options.record_file, error, int32_t(sizeof error))) {
        Stop(kExitBadOption, error);
    }
}

}  // namespace

void SelectPlatform(const RunOptions& options) {
    char error[512];
    PlatformStart start;
    start.max_ticks = options.max_ticks;
    if (options.seed_given) {
        start.seed_given = true;
        start.seed = options.seed;
    }
    if (options.clock_start != nullptr) {
        if (!ParseClockText(options.clock_start, &start.clock_start)) {
            std::snprintf(error, sizeof error, "invalid time '%s' (no such day)",
                          options.clock_start);
            Stop(kExitBadOption, error);
        }
        start.clock_given = true;
    }
    if (!options.headless) {
        if (options.input_file != nullptr) {
            Stop(kExitBadOption, "option '--input' needs --headless");
        }
        StartRecordingFile(options);
        if (StartDesktopPlatform == nullptr) {
            Stop(kExitNoWindow,
                 "cannot open the main window: this build has no desktop; run with --headless");
        }
        CurrentPlatform = StartDesktopPlatform(start);
        return;
    }
    HeadlessConfig config;
    config.start = start;
    if (options.input_file != nullptr) {
        InputScript script;
        if (!ReadInputScript(options.input_file, &script, error, int32_t(sizeof error))) {
            Stop(kExitBadOption, error);
        }
        // A recording's first lines stand where the command line does not say otherwise.
        if (!start.seed_given && script.seed_given) {
            config.start.seed_given = true;
            config.start.seed = script.seed;
        }
        if (!start.clock_given && script.clock_given) {
            config.start.clock_given = true;
            config.start.clock_start = script.clock_start;
        }
        config.script = script.lines;
        config.script_lines = script.count;
    }
    // After the script is read: a recording may replace the file it came from.
    StartRecordingFile(options);
    UseHeadlessPlatform(config);
}
