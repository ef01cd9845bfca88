// Start-up state: process-wide values that the start-up sequence sets once and the rest of
// the run-time reads.
#pragma once

#include <cstddef>
#include <cstdint>

// The platform version word in the form the program's system calls report it: major version
// in the low byte, minor in the next, build number in the high 16 bits, the top bit set only
// on the Windows 95 family. The Linux run-time presents itself as the NT family (NT 5.1, build
// 2600), which decides the timer interval and the command interpreter of `run`.
inline constexpr uint32_t kLinuxPlatformVersion = 0x0A280105;
extern uint32_t PlatformVersion;

// 30 ms on the Windows 95 family (the word read as int32 is zero or negative), else 60 ms.
int32_t TimerIntervalForVersion(uint32_t version_word);
extern int32_t TimerInterval_ms;

// The fixed screen of the headless platform (platform/headless.h), which the process starts
// with.
inline constexpr int32_t kHeadlessScreenWidth_pixels = 1920;
inline constexpr int32_t kHeadlessScreenHeight_pixels = 1080;
// The screen area a window may use; start-up takes it from the platform (a run without a
// window has a fixed one), and full screen replaces it with the whole screen.
extern int32_t ScreenWidth_pixels;
extern int32_t ScreenHeight_pixels;

// The point the main window keeps its centre on.
struct WindowCentrePoint {
    int32_t x_pixels;
    int32_t y_pixels;
};
extern WindowCentrePoint WindowCentre;

// Sets the screen size and puts the window centre in its middle (halves truncated toward 0).
void SetScreenSize(int32_t width_pixels, int32_t height_pixels);

// Options of the run-time itself, given as `wexel [OPTIONS] PROGRAM`; a packed executable
// takes none.
struct RunOptions {
    bool headless = false;    // run without a window, on the virtual clock
    int64_t max_ticks = -1;   // quit after this many timer ticks; -1: no limit
    bool seed_given = false;  // --seed: the random generator's state is `seed`
    uint32_t seed = 0;
    // --clock: the local time at the start, "YYYY-MM-DDTHH:MM:SS" with optional ".mmm"
    // (checked by the parser); null when not given.
    const char* clock_start = nullptr;
    const char* input_file = nullptr;       // --input: the headless input script; null: none
    const char* record_file = nullptr;      // --record: where a desktop run writes its input script
    const char* frames_dir = nullptr;       // --frames: every presented frame as a PNG file
    const char* screenshot_file = nullptr;  // --screenshot: the last presented frame as a PNG file
    const char* audio_file = nullptr;  // --audio: everything the mixer and the music played, WAV
    bool allow_set_clock = false;      // --allow-set-clock: time_now may set the clock
    bool check = false;  // --check: report the items that will not compile instead of running
};
extern RunOptions Options;

// The name the process calls itself by in diagnostics: the base name of argv[0].
extern const char* DiagnosticName;
void SetDiagnosticName(const char* argv0);

// Full path of the program the user ran (the executable, or the image file given to the
// run-time) and the command line as the program sees it. Both are zero-terminated Windows-1250
// bytes from the memory manager, stored by the start-up sequence (startup/command_line.h);
// the text functions wrap them as Texts.
extern const char* ProgramFileName;
extern int32_t ProgramFileNameLength;
extern const char* CommandLine;
extern int32_t CommandLineLength;

// Builds the command line a Windows program would have seen: the arguments (program path
// first) joined by single spaces, each one quoted with double quotes when it is empty or holds
// a space, a control character or a double quote, and every double quote inside it doubled,
// so that `command_param` gives back each argument unchanged; the one exception is an empty
// argument, which its rule reads back from `""` as a single quote. Writes at most out_size bytes
// including a zero byte; returns the length of the whole line.
size_t FormatCommandLine(const char* const* args, int32_t arg_count, char* out, size_t out_size);

// The program image: first byte, size, one past the last byte. Mapped read-only and
// unchanged for the whole run.
extern const uint8_t* ImageStart;
extern uint32_t ImageSize_bytes;
extern const uint8_t* ImageEnd;
// The dithering switch of the image location record the image came with: 1 dithers the
// pictures read from bitmap and video files. 1 until start-up finds the image.
extern uint8_t DitherPictures;
