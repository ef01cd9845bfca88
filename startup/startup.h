// The process from its arguments to the run: option parsing of the run-time and the
// start-up sequence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "startup/base/process.h"

// What the start-up sequence is to run.
struct StartupRequest {
    // The file holding the image as the user named it; null for the image our own executable
    // carries.
    const char* program_path;
    // The program's command line before quoting: its path as typed, then its arguments.
    const char* const* command_args;
    int32_t command_arg_count;
    RunOptions options;
    // An image already in memory (a program text assembled by the entry point), used in place
    // of reading program_path; it stays unchanged until the process ends.
    const uint8_t* image_bytes = nullptr;
    uint32_t image_size_bytes = 0;
};

enum class ArgumentsOutcome : int32_t {
    kRun,         // the request is filled
    kHelp,        // print the usage on standard output, exit 0
    kVersion,     // print the version on standard output, exit 0
    kUsageError,  // the error text says what is wrong; exit 2
};

inline constexpr int kExitUsage = 2;

// Parses `wexel [OPTIONS] PROGRAM [ARGS...]`. Options end at PROGRAM or at "--"; everything
// after PROGRAM belongs to the program.
ArgumentsOutcome ParseArguments(int argc, const char* const* argv, StartupRequest* request,
                                char* error, size_t error_size);

// The request of our own executable when it carries an image: every argument is the
// program's, none is an option of the run-time.
StartupRequest OwnImageRequest(int argc, const char* const* argv);

// The usage text of --help.
extern const char kUsageText[];

// Step 8 of the start-up sequence: RandomSeed is the platform's fixed seed (--seed), else
// taken from its local time (startup/base/random.h).
void SeedRandomFromLocalTime();

// Step 16 of the start-up sequence: the image's sections into the value tables (LoadImage),
// then the program tree from its tree sections. False with one line in `error` naming the
// section and the record or item; everything is then left reset.
bool LoadProgram(const uint8_t* image, uint32_t size_bytes, char* error, size_t error_size);

// The start-up sequence, the run and the exit procedure; ends the process.
[[noreturn]] void RunStartupSequence(const StartupRequest& request);
