#include "startup/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "display/main_window.h"
#include "display/run_loop.h"
#include "engine/exec.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "graphics/media/colour.h"
#include "platform/fpu.h"
#include "platform/platform.h"
#include "startup/base/exit.h"
#include "startup/base/memory.h"
#include "startup/base/random.h"
#include "startup/command_line.h"
#include "startup/element_bindings.h"
#include "startup/image.h"
#include "startup/image_location.h"
#include "values/factorial.h"
#include "values/text/codepage.h"

const char kUsageText[] =
    "Usage: wexel [OPTIONS] PROGRAM [ARGS...]\n"
    "Runs a program of the children's programming environment. PROGRAM is a program image\n"
    "(.wxl), a program text (.wxs, assembled first), an executable made by \"wexel-tool\n"
    "pack\", or a Windows executable made by the environment; ARGS go to the program's\n"
    "command line. An executable made by \"wexel-tool pack\" runs its own program and hands\n"
    "it every argument.\n"
    "\n"
    "Options:\n"
    "  --headless           run without a window, on a virtual clock\n"
    "  --max-ticks N        end the run after N timer ticks, as if the window were closed;\n"
    "                       a tick that never ends (a recursion that reaches no loop or\n"
    "                       wait) ends the run once it has lasted N ticks of real time\n"
    "  --seed N             start the random generator at state N (0 ... 4294967295)\n"
    "  --clock TIME         the local time at the start, YYYY-MM-DDTHH:MM:SS[.mmm]\n"
    "  --input FILE         headless: feed the input events of FILE (below)\n"
    "  --record FILE        write the input events of the run to FILE\n"
    "  --frames DIR         write every presented frame to DIR as PNG, named frame_TICK.png\n"
    "                       by its tick (frame_TICK_2.png for a second one)\n"
    "  --screenshot FILE    write the last presented frame to FILE as PNG\n"
    "  --audio FILE         headless: write everything played to FILE as WAV\n"
    "  --allow-set-clock    let the program set the clock\n"
    "  --check              do not run: list every item that will not compile where it\n"
    "                       stands, and why (exit 0 when there is none, else 1)\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "  --                   end of options: the next argument is PROGRAM\n"
    "\n"
    "Without a window (--headless) the clock is virtual: a wait passes at once, and a program\n"
    "that computes without waiting sees one tick every 100 checks of its loops (a check comes\n"
    "every 50 passes). The local time starts at --clock (else the real time) and advances by\n"
    "the 1/18.20648 s tick; --seed fixes the random numbers. Two runs with the same options\n"
    "and input give the same output, frames and exit code.\n"
    "\n"
    "Input scripts (--input; --record writes one): an event a line, TICK VERB ARGUMENTS, the\n"
    "ticks counting from 0 and never decreasing; a line starting with # is a comment.\n"
    "  down KEY, up KEY, key KEY   KEY: a key constant's name without key_ (a, f1, num_enter,\n"
    "                              right_shift ...) or #N for a code 1 ... 255\n"
    "  text \"TEXT\"                 typed characters (escapes \\\" \\\\ \\r \\n \\t \\xHH)\n"
    "  move X Y                    the pointer at frame pixel (X, Y) from the top left\n"
    "  press B, release B, click B, dclick B        B: left or right\n"
    "  joy N x|y|z P               joystick N (0 ... 3) reads P (-32768 ... 32767)\n"
    "  joy N button K down|up      its button K (1 ... 4)\n"
    "  lock num|caps|scroll|insert on|off\n"
    "  focus, close                the window gains the focus; the user closes it\n"
    "  click W                     a click on window or control W (the number the program\n"
    "                              got): a button pressed, a check box or radio button\n"
    "                              toggled, the focus moved\n"
    "  type W \"TEXT\"               the user replaces the text of text field or combo box W\n"
    "  select W \"TEXT\"             the user selects the first item equal to TEXT in list\n"
    "                              or combo box W\n"
    "  close W                     the close box of program window W (close 0: the main\n"
    "                              window's)\n"
    "  answer N, answer \"TEXT\", answer cancel   how the next dialog is answered\n"
    "  0 seed N, 0 clock TIME      as --seed and --clock\n"
    "The events of tick T come just before T's timer event.\n"
    "\n"
    "Exit status:\n"
    "  the program's return code (0 unless the program sets one)\n"
    "  2    usage error, or a program text that does not assemble\n"
    "  251  PROGRAM cannot be read or holds no valid program image\n"
    "  252  the main window cannot be created\n"
    "  253  out of memory\n"
    "SIGINT, SIGTERM and SIGHUP end the run as closing the window does, with the program's\n"
    "return code; a run still going a second after the signal ends with 128 + its number.\n";

namespace {

// A fatal condition shown as the platform shows it (ShowFatalMessage, startup/base/exit.h):
// caption and text in UTF-8, converted on the stack, since memory may have run out.
void ShowFatalMessageBox(const char* caption, const char* text) {
    constexpr int32_t kCaptionBytes = 128;
    constexpr int32_t kTextBytes = 256;
    char caption_utf8[kCaptionBytes * kMaxUtf8BytesPerChar + 1];
    char text_utf8[kTextBytes * kMaxUtf8BytesPerChar + 1];
    int32_t caption_bytes = int32_t(strnlen(caption, kCaptionBytes));
    int32_t text_bytes = int32_t(strnlen(text, kTextBytes));
    caption_utf8[CodePageToUtf8(caption, caption_bytes, caption_utf8)] = 0;
    text_utf8[CodePageToUtf8(text, text_bytes, text_utf8)] = 0;
    CurrentPlatform->dialogs->fatal_message(caption_utf8, text_utf8);
}

bool ParseTickCount(const char* text, int64_t* ticks) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != 0) return false;
    *ticks = int64_t(value);
    return true;
}

bool ParseSeed(const char* text, uint32_t* seed) {
    int64_t value = 0;
    if (!ParseTickCount(text, &value) || value > int64_t(UINT32_MAX)) return false;
    *seed = uint32_t(value);
    return true;
}

// "YYYY-MM-DDTHH:MM:SS" with an optional ".mmm": digits where the form has them, and each
// field in its calendar range (the day is checked against the month by the clock itself).
bool IsClockText(const char* text) {
    const char* form = "dddd-dd-ddTdd:dd:dd";
    size_t n = std::strlen(text);
    if (n != 19 && n != 23) return false;
    for (size_t i = 0; i < 19; ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (form[i] == 'd' ? !digit : text[i] != form[i]) return false;
    }
    if (n == 23) {
        if (text[19] != '.') return false;
        for (size_t i = 20; i < 23; ++i)
            if (text[i] < '0' || text[i] > '9') return false;
    }
    auto field = [&](int at, int width) {
        int v = 0;
        for (int k = 0; k < width; ++k) v = v * 10 + (text[at + k] - '0');
        return v;
    };
    int month = field(5, 2), day = field(8, 2);
    return field(0, 4) >= 1601 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
           field(11, 2) <= 23 && field(14, 2) <= 59 && field(17, 2) <= 59;
}

ArgumentsOutcome UsageError(char* error, size_t error_size, const char* format,
                            const char* detail) {
    std::snprintf(error, error_size, format, detail);
    return ArgumentsOutcome::kUsageError;
}

// Fatal start-up conditions: one line saying why, then the exit procedure.
[[noreturn]] void Fatal(uint32_t code, const char* file, const char* reason) {
    if (file) {
        std::fprintf(stderr, "%s: %s: %s\n", DiagnosticName, file, reason);
    } else {
        std::fprintf(stderr, "%s: %s\n", DiagnosticName, reason);
    }
    ExitProgram(code);
}

// Finds, maps and validates the program image, or ends the process with 251.
void LocateImage(const StartupRequest& request) {
    char reason[kImageReasonSizeBytes];
    MappedFile file;
    ImageSearch search;
    if (request.image_bytes) {
        if (!ValidateImage(request.image_bytes, request.image_size_bytes, reason, sizeof reason)) {
            Fatal(kExitBadImage, request.program_path, reason);
        }
        ImageStart = request.image_bytes;
        ImageSize_bytes = request.image_size_bytes;
        ImageEnd = ImageStart + ImageSize_bytes;
        return;
    }
    if (request.program_path) {
        if (!MapFileReadOnly(request.program_path, &file, reason, sizeof reason)) {
            Fatal(kExitBadImage, request.program_path, reason);
        }
        if (!FindProgramImage(file.bytes, file.size_bytes, &search)) {
            Fatal(kExitBadImage, request.program_path, search.reason);
        }
    } else {
        if (!MapFileReadOnly("/proc/self/exe", &file, reason, sizeof reason)) {
            Fatal(kExitBadImage, "/proc/self/exe", reason);
        }
        if (!FindOwnImage(ReadOwnImageLocation(), file.bytes, file.size_bytes, &search)) {
            Fatal(kExitBadImage, nullptr, search.reason);
        }
    }
    ImageStart = file.bytes + search.offset_bytes;
    ImageSize_bytes = search.size_bytes;
    ImageEnd = ImageStart + ImageSize_bytes;
    DitherPictures = search.dither;
}

}  // namespace

ArgumentsOutcome ParseArguments(int argc, const char* const* argv, StartupRequest* request,
                                char* error, size_t error_size) {
    request->program_path = nullptr;
    request->command_args = nullptr;
    request->command_arg_count = 0;
    request->options = RunOptions{};
    request->image_bytes = nullptr;
    request->image_size_bytes = 0;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == 0) break;  // PROGRAM; "-" alone is a file name too
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            return ArgumentsOutcome::kHelp;
        }
        if (std::strcmp(arg, "--version") == 0) return ArgumentsOutcome::kVersion;
        if (std::strcmp(arg, "--headless") == 0) {
            request->options.headless = true;
            continue;
        }
        if (std::strcmp(arg, "--allow-set-clock") == 0) {
            request->options.allow_set_clock = true;
            continue;
        }
        if (std::strcmp(arg, "--check") == 0) {
            request->options.check = true;
            continue;
        }
        // Options with a value, given as "--name VALUE" or "--name=VALUE".
        struct ValueOption {
            const char* name;
            const char* what;  // for "option '--name' needs WHAT"
        };
        static constexpr ValueOption kValueOptions[] = {
            {"--max-ticks", "a tick count"}, {"--seed", "a number"}, {"--clock", "a time"},
            {"--input", "a file"},           {"--record", "a file"}, {"--frames", "a directory"},
            {"--screenshot", "a file"},      {"--audio", "a file"},
        };
        const ValueOption* option = nullptr;
        const char* value = nullptr;
        for (const ValueOption& o : kValueOptions) {
            size_t n = std::strlen(o.name);
            if (std::strncmp(arg, o.name, n) == 0 && (arg[n] == 0 || arg[n] == '=')) {
                option = &o;
                value = arg[n] == '=' ? arg + n + 1 : nullptr;
                break;
            }
        }
        if (option == nullptr) return UsageError(error, error_size, "unknown option '%s'", arg);
        if (value == nullptr) {
            if (i + 1 >= argc) {
                char what[64];
                std::snprintf(what, sizeof what, "%s' needs %s", option->name, option->what);
                return UsageError(error, error_size, "option '%s", what);
            }
            value = argv[++i];
        }
        RunOptions& o = request->options;
        if (std::strcmp(option->name, "--max-ticks") == 0) {
            if (!ParseTickCount(value, &o.max_ticks)) {
                return UsageError(error, error_size,
                                  "invalid tick count '%s' (expected a whole number >= 0)", value);
            }
        } else if (std::strcmp(option->name, "--seed") == 0) {
            if (!ParseSeed(value, &o.seed)) {
                return UsageError(error, error_size,
                                  "invalid seed '%s' (expected a whole number 0 ... 4294967295)",
                                  value);
            }
            o.seed_given = true;
        } else if (std::strcmp(option->name, "--clock") == 0) {
            if (!IsClockText(value)) {
                return UsageError(error, error_size,
                                  "invalid time '%s' (expected YYYY-MM-DDTHH:MM:SS[.mmm])", value);
            }
            o.clock_start = value;
        } else if (value[0] == 0) {
            return UsageError(error, error_size, "option '%s' needs a non-empty name",
                              option->name);
        } else if (std::strcmp(option->name, "--input") == 0) {
            o.input_file = value;
        } else if (std::strcmp(option->name, "--record") == 0) {
            o.record_file = value;
        } else if (std::strcmp(option->name, "--frames") == 0) {
            o.frames_dir = value;
        } else if (std::strcmp(option->name, "--screenshot") == 0) {
            o.screenshot_file = value;
        } else {
            o.audio_file = value;
        }
    }
    if (i >= argc) return UsageError(error, error_size, "%s", "no PROGRAM given");
    request->program_path = argv[i];
    request->command_args = argv + i;
    request->command_arg_count = argc - i;
    return ArgumentsOutcome::kRun;
}

void SeedRandomFromLocalTime() {
    if (CurrentPlatform->fixed_seed(&RandomSeed)) return;
    // The platform's local time, split into its calendar fields (taken as UTC, which adds no
    // zone to a time that is already local).
    constexpr int64_t kUnixEpochSeconds = 11644473600;  // seconds from 1601 to 1970
    int64_t units = CurrentPlatform->local_time();
    int64_t seconds = units / 10000000 - kUnixEpochSeconds;
    uint32_t milliseconds = uint32_t(units / 10000 % 1000);
    time_t t = time_t(seconds);
    tm fields{};
    gmtime_r(&t, &fields);
    RandomSeed = RandomSeedForTime(uint32_t(fields.tm_mday), uint32_t(fields.tm_min),
                                   uint32_t(fields.tm_sec), milliseconds);
}

bool LoadProgram(const uint8_t* image, uint32_t size_bytes, char* error, size_t error_size) {
    if (!LoadImage(image, size_bytes, error, error_size)) return false;
    if (!BuildProgramTree(error, error_size)) {
        ResetLoadedImage();
        return false;
    }
    return true;
}

StartupRequest OwnImageRequest(int argc, const char* const* argv) {
    return StartupRequest{nullptr, argv, argc, RunOptions{}};
}

[[noreturn]] void RunStartupSequence(const StartupRequest& request) {
    Options = request.options;

    // 1. Platform version: the run-time presents itself as the NT family. The executable is
    //    reached through its file in step 15, not through a module handle.
    PlatformVersion = kLinuxPlatformVersion;

    // 2. Free disk space: statvfs answers it on every Linux, so there is no entry point to
    //    look up.

    // 3. Exclusive full screen: there is no display mode to change; full screen is a window
    //    that covers the screen, so there is nothing to look up.

    // 4. Foreground window: the window system gives the focus back when the run ends.

    // 5. Memory manager; without it nothing else can be built.
    if (!CreateMemoryManager()) Fatal(kExitNoMemory, nullptr, "cannot set up the memory manager");

    // 6. The platform the options chose, with its clock and seed (2 and one line for a bad
    //    input script). Its screen gives the screen size and window centre when the main
    //    window is created.
    SelectPlatform(Options);
    ShowFatalMessage = ShowFatalMessageBox;

    // 7. Timer interval from the version word.
    TimerInterval_ms = TimerIntervalForVersion(PlatformVersion);

    // 8. Random seed from the platform's local time, or the one --seed fixes.
    SeedRandomFromLocalTime();

    // 9. Evaluation mode of numbers: round to nearest, 64-bit mantissa, exceptions masked.
    SetNumberEvaluationMode();

    // 10.-11. The shared empty values (sprite, map, icon, picture, sound, music, text) and the
    //     value tables, which start empty and are filled by the load.
    CreateSharedValues();

    // 12. Program file name.
    StoreProgramFileName(request.program_path ? request.program_path : "/proc/self/exe");

    // 13. Colour tables (computed by their rule, so there is no look-up resource to miss)
    //     and the factorial table.
    BuildColourTables();
    BuildFactorialTable();

    // 14. Command line.
    StoreCommandLine(request.command_args, request.command_arg_count);

    // 15. Image location and validation (251 and one line saying why).
    LocateImage(request);

    // 16. The image sections into the value tables, and the program tree (251 and the
    //     loader's line when the image is inconsistent).
    char load_error[256];
    if (!LoadProgram(ImageStart, ImageSize_bytes, load_error, sizeof load_error)) {
        Fatal(kExitBadImage, request.program_path, load_error);
    }

    // 17. Every function body into execution code, through the handlers every subsystem
    //     binds to the elements.
    RegisterElementBindings();
    CompileProgram();
    char compile_error[256];
    if (CompileFailure(compile_error, int32_t(sizeof compile_error))) {
        Fatal(kExitBadImage, request.program_path, compile_error);
    }

    // 18. Main window, hidden until the first presentation (252 and one line naming
    //     --headless when there is no display).
    char window_error[256];
    if (!CreateMainWindow(window_error, int32_t(sizeof window_error))) {
        Fatal(kExitNoWindow, nullptr, window_error);
    }

    // 19. The run.
    RunProgram();

    // 20. The exit procedure with the program's exit code.
    ExitProgram(ExitCode);
}
