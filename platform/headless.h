// The headless platform: no window on any screen, and a virtual clock. A blocking wait for
// an event advances the clock by one tick at once; a program that computes without waiting
// sees a tick every kHeadlessChecksPerTick loop checks, so a run never depends on the speed
// of the machine. The local time starts at --clock (or the real time at the start) and
// advances by the nominal tick with each tick. Input comes from an input script: its lines
// for tick T enter the event queue when the clock advances to T, ahead of T's timer event.
// The main window exists as state only, on a fixed screen of 1920 x 1080 pixels without
// window frames, so its geometry is the same on every machine. After a tick limit the next
// event is a quit, as if the main window had been closed.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "startup/base/process.h"  // kHeadlessScreenWidth_pixels, kHeadlessScreenHeight_pixels

extern const Platform HeadlessPlatform;

inline constexpr int32_t kHeadlessStatusBarHeight_pixels = 20;
// Loop checks (every 50 passes of a loop) per tick while the program does not wait.
inline constexpr int32_t kHeadlessChecksPerTick = 100;

// One line of an input script, as display/input_script.cpp reads it.
enum class ScriptVerb : int32_t {
    // `event` enters the queue: keys, characters, focus, close, and mouse events (a move
    // carries the frame pixel; a button event takes the pointer's point when delivered).
    kEvent,
    kJoyAxis,       // joystick `number`, axis `index` (0 x, 1 y, 2 z) reads `value`
    kJoyButton,     // joystick `number`, button `index` (0 … 3) is down when `value` is 1
    kLock,          // lock key `index` (20, 45, 144, 145) is on when `value` is 1
    kAnswerNumber,  // the next dialog's button `value`
    kAnswerText,    // the next dialog's text `text` (UTF-8)
    kAnswerCancel,  // the next dialog is cancelled
    // A user's action on window or control `number` (platform/controls.h): ControlAction
    // `index`, with the text `text` (UTF-8) for type and select. Applied in its place in the
    // event queue.
    kControl,
};

struct ScriptLine {
    int64_t tick;
    ScriptVerb verb;
    int32_t number;
    int32_t index;
    int32_t value;
    PlatformEvent event;
    const char* text;  // kAnswerText: UTF-8 bytes owned by the script, text_bytes long
    int32_t text_bytes;
};

struct HeadlessConfig {
    PlatformStart start;                 // without --clock the clock starts at the real local time
    const ScriptLine* script = nullptr;  // in file order, ticks never decreasing
    int32_t script_lines = 0;
};

// Makes the headless platform current, its clock at tick 0 and the lines of tick 0 applied.
void UseHeadlessPlatform(const HeadlessConfig& config);
// The same without a script, clock or seed. max_ticks <= 0: no limit.
void UseHeadlessPlatform(int64_t max_ticks);

// Ticks the virtual clock has delivered since UseHeadlessPlatform.
int64_t HeadlessTicks();

// What the headless main window shows, for tests.
struct HeadlessWindowState {
    bool created;
    bool shown;
    bool status_bar_shown;
    bool full_screen;
    bool focused;
    PlatformRect rect;
    FrameLayout layout;
    char caption[256];  // UTF-8, cut to fit
    char status[256];
    int32_t presents;                    // bands presented
    PresentBand last_band;               // the last one
    void* cursor;                        // the cursor set over the client area; null: the arrow
    int32_t message_boxes;               // dialogs shown
    MessageBoxRequest last_message_box;  // its pointers are valid only during the call
};
const HeadlessWindowState& HeadlessWindow();
