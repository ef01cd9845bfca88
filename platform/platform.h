// The one interface through which the run-time core reaches the outside world: the clock,
// the random seed and the standard streams; the tick timer and the event stream; the main
// window and its presentation; keyboard state, lock keys and joysticks; the standard
// dialogs. Two realisations: the desktop one (Qt 6 Widgets and SDL2 joysticks; their types
// stay behind this interface) and the headless one on a virtual clock, fed by an input
// script. The core never asks which one runs, except through HasFeature.
#pragma once

#include <cstdint>

// ---- events ----

enum class PlatformEventKind : int32_t {
    kNone,
    kTimer,       // the tick timer fired
    kQuit,        // the program must end: the main window was closed or a quit signal came
    kKeyDown,     // code: virtual key; data: key data (below)
    kKeyUp,       // code, data as kKeyDown
    kSysKeyDown,  // a key pressed while Alt is held (Alt+Enter toggles full screen)
    kSysKeyUp,
    kChar,       // code: one typed character, a code-page byte
    kMouseMove,  // x, y: the point in the main window's client area; data: buttons
    kLeftDown,   // x, y, data as kMouseMove (the buttons after the change)
    kLeftUp,
    kLeftDouble,  // the second press of a double click
    kRightDown,
    kRightUp,
    kRightDouble,
    kFocus,   // the window gained the keyboard focus; code: kFocusRequested when the
              // run-time asked for it
    kSize,    // the window's size or state changed other than by the run-time's own request
    kSizing,  // the user drags a border: code = edge (1 left … 8 bottom-right), rect proposed
    kMove,    // the window moved other than by the run-time's own request
    kOther,   // an event the core does not look at
};

// Key data of key events, laid out as the original system's key messages carry it.
inline constexpr int32_t kKeyScanShift = 16;      // bits 16-23: the scan code
inline constexpr int32_t kKeyExtended = 1 << 24;  // a key of the extended (grey) block
inline constexpr int32_t kMouseLeftButton = 1;    // buttons of mouse events
inline constexpr int32_t kMouseRightButton = 2;

inline constexpr int32_t kFocusRequested = 1;

// Edge codes of kSizing.
enum SizingEdge : int32_t {
    kEdgeLeft = 1,
    kEdgeRight = 2,
    kEdgeTop = 3,
    kEdgeTopLeft = 4,
    kEdgeTopRight = 5,
    kEdgeBottom = 6,
    kEdgeBottomLeft = 7,
    kEdgeBottomRight = 8,
};

// A rectangle in pixels: screen coordinates for windows.
struct PlatformRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

inline constexpr int32_t kMaxEventTextBytes = 8;

struct PlatformEvent {
    PlatformEventKind kind;
    int32_t window;  // number of the receiving window in the window table; 0 the main window
    // Input events: the tick whose timer event they come before (the input script's tick).
    int64_t tick;
    int32_t code;
    int32_t data;
    double x;  // mouse events: client point
    double y;
    PlatformRect rect;  // kSizing: the proposed window rectangle
    // kKeyDown, kSysKeyDown: the characters the key types (code-page bytes), which become
    // kChar events unless the input filter consumes the key.
    int32_t text_bytes;
    char text[kMaxEventTextBytes];
};

inline PlatformEvent MakeEvent(PlatformEventKind kind, int32_t code = 0, int32_t data = 0) {
    PlatformEvent e{};
    e.kind = kind;
    e.code = code;
    e.data = data;
    return e;
}

// ---- the main window ----

// Where the displayed frame lies in the client area, and what surrounds it.
struct FrameLayout {
    int32_t client_width;  // the client area without the status bar
    int32_t client_height;
    int32_t offset_x;  // top-left corner of the displayed frame; negative when it overlaps
    int32_t offset_y;
    int32_t displayed_width;  // the frame scaled by the zoom
    int32_t displayed_height;
    int32_t frame_width;  // the frame itself
    int32_t frame_height;
    double zoom;        // frame pixels to client pixels, a multiple of 1/16
    bool black_margin;  // full screen; grey otherwise
    bool frame_shown;   // false in control mode: the whole client area is margin
};

// One presentation: a band of the frame and the client rectangle it scales to.
struct PresentBand {
    const uint8_t* frame;  // palette indexes, bottom row first, `frame_width` bytes a row
    int32_t frame_width;
    int32_t frame_height;
    int32_t left;  // the band in frame pixels, rows counted from the top; right and bottom
    int32_t top;   // exclusive
    int32_t right;
    int32_t bottom;
    PlatformRect client;  // where the band lands in the client area
};

struct PlatformWindow {
    // Opens the display and creates the main window hidden, with its status bar hidden;
    // set_window_rect places it. `colours` are the 256 colour entries of the frame's palette
    // (blue, green, red, 0 read as one little-endian word); caption and texts below are
    // UTF-8. False with one line in `error` when there is no display or no window.
    bool (*create)(const char* caption, const uint32_t* colours, char* error, int32_t error_size);
    void (*destroy)();
    void (*show)(bool show);
    void (*set_focus)();
    void (*set_caption)(const char* caption);
    void (*set_status_text)(const char* text);
    void (*show_status_bar)(bool show);
    int32_t (*status_bar_height)();
    // The usable screen area for a window (windowed), or the whole screen (full screen).
    void (*screen_size)(bool full_screen, int32_t* width, int32_t* height);
    // The window frame's widths around the client area, as a rectangle inset: x left,
    // y top, width right, height bottom.
    PlatformRect (*frame_margins)();
    PlatformRect (*window_rect)();  // the outer rectangle as last requested or reported
    // The client area, the status bar included when it is shown.
    void (*client_size)(int32_t* width, int32_t* height);
    // Moves and sizes the window by its outer rectangle. No kSize or kMove follows for it.
    void (*set_window_rect)(PlatformRect outer);
    bool (*maximized)();
    bool (*minimized)();
    // Covers the current screen with the client area (status bar and frame hidden by the
    // caller), or returns to the windowed state.
    void (*set_full_screen)(bool on);
    // The window's size steps while the user drags a border (0: none), a hint to the window
    // system; the run-time snaps the result itself.
    void (*set_size_steps)(int32_t width, int32_t height);
    // The displayed frame's place; the margins are repainted.
    void (*set_layout)(const FrameLayout& layout);
    // Scales the band nearest-neighbour and shows it.
    void (*present)(const PresentBand& band);
    // A two-colour cursor from 32 x 32 AND and XOR planes (4 bytes a row, rows top-down,
    // most significant bit leftmost); null when it cannot be made.
    void* (*make_cursor)(const uint8_t* and_plane, const uint8_t* xor_plane, int32_t hot_x,
                         int32_t hot_y);
    void (*release_cursor)(void* cursor);
    // The cursor over the main window's client area; null: the arrow.
    void (*set_cursor)(void* cursor);
};

// ---- keyboard state, lock keys and joysticks ----

inline constexpr int32_t kJoystickAxes = 3;  // X, Y, Z

struct PlatformJoystick {
    int32_t min[kJoystickAxes];
    int32_t max[kJoystickAxes];
    int32_t position[kJoystickAxes];
    uint32_t buttons;  // bit 0 button 1 …
};

struct PlatformInput {
    // True while the key of virtual key `vk` is physically held (16: either Shift key).
    bool (*key_held)(int32_t vk);
    // The toggle state of CapsLock (20), Insert (45), NumLock (144) and ScrollLock (145).
    bool (*lock_state)(int32_t vk);
    void (*set_lock_state)(int32_t vk, bool on);
    // Joystick n (0 … 3) now; false when it is absent or cannot be read.
    bool (*read_joystick)(int32_t n, PlatformJoystick* out);
};

// ---- the standard dialogs ----

struct MessageBoxRequest {
    const char* caption;  // UTF-8
    const char* text;
    int32_t icon;            // 0 none, 1 stop, 2 question, 3 exclamation, 4 information
    int32_t buttons;         // 0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel,
                             // 4 Yes/No, 5 Retry/Cancel
    int32_t default_button;  // 1-based, within the set
};

struct InputBoxRequest {
    const char* caption;  // UTF-8
    const char* lines[3];
    const char* initial;
};

struct PlatformDialogs {
    // Modal over the main window; the pressed button: 1 OK, 2 Cancel, 3 Abort, 4 Retry,
    // 5 Ignore, 6 Yes, 7 No.
    int32_t (*message_box)(const MessageBoxRequest& request);
    // Modal over the main window; the typed text (UTF-8, valid until the next call) and its
    // length, or null when cancelled.
    const char* (*input_box)(const InputBoxRequest& request, int32_t* length);
    // Tells the user of a fatal condition before the process ends (UTF-8).
    void (*fatal_message)(const char* caption, const char* text);
};

// ---- the realisation ----

enum PlatformFeature : uint32_t {
    kFeatureWindow = 1u << 0,        // a visible main window
    kFeatureVirtualClock = 1u << 1,  // ticks advance at once when the program blocks
};

struct Platform {
    const char* name;
    uint32_t features;  // PlatformFeature bits

    // The local wall-clock time: 100-ns units since 1601-01-01 in local time.
    int64_t (*local_time)();
    // The random generator's state at start when it is fixed (--seed); false: start-up takes
    // it from local_time.
    bool (*fixed_seed)(uint32_t* seed);
    // Standard output (stream 1) or error (2): writes all n bytes unless the stream fails.
    void (*write_stream)(int32_t stream, const char* bytes, int32_t n);
    // Standard input: up to n bytes; 0 at its end; -1 when interrupted by a quit signal.
    int32_t (*read_input)(char* bytes, int32_t n);

    // Starts the periodic tick timer; one tick every interval_ms milliseconds.
    void (*start_timer)(double interval_ms);
    void (*stop_timer)();
    // Takes the next event. With block set waits until there is one; without, returns
    // false at once when none is queued.
    bool (*next_event)(bool block, PlatformEvent* event);
    // True when a timer event is queued (without taking it); also true once the program
    // must end, so that a running loop reaches the pump promptly.
    bool (*timer_due)();

    const PlatformWindow* window;
    const PlatformInput* input;
    const PlatformDialogs* dialogs;
    // The program's windows and controls (platform/controls.h); null: the headless ones.
    const struct PlatformControls* controls;
};

// The realisation in use; the headless one until start-up selects another.
extern const Platform* CurrentPlatform;

inline bool HasFeature(PlatformFeature feature) {
    return (CurrentPlatform->features & feature) != 0;
}

// What a realisation is started with, from the run-time's options.
struct PlatformStart {
    int64_t max_ticks = 0;     // the run ends after this many ticks; <= 0: no limit
    bool clock_given = false;  // --clock: the local time at the start
    int64_t clock_start = 0;   // 100-ns units since 1601-01-01, local time
    bool seed_given = false;   // --seed
    uint32_t seed = 0;
};

// Starts the desktop realisation and returns it; its display opens when the main window is
// created. Set by the run-time's entry when the desktop realisation is linked in; null
// otherwise (the core's tests).
extern const Platform* (*StartDesktopPlatform)(const PlatformStart& start);

// SIGINT, SIGTERM and SIGHUP act as closing the main window: the next event of every
// realisation is then a quit event, so the run unwinds and tears down in order. A run that
// has not ended a second after the first signal (blocked where nothing looks at the quit)
// is ended: BeforeForcedEnd runs, then the process exits with 128 + the signal number, as
// shells expect of a program a signal ended.
void InstallQuitSignals();
// What must happen before a forced end (the data files write what they hold); it runs in
// a signal handler, so it may only make async-signal-safe calls. Null: nothing.
extern void (*BeforeForcedEnd)();
// True once a quit signal arrived.
bool QuitSignalled();
// Marks a quit as requested (what the signal handler does); for the realisations and tests.
void RequestQuit();
// Forgets the quit signal and the forced end it armed.
void ClearQuitRequest();

// ---- pieces both realisations share ----

// The nominal tick: 1/18.20648 s.
inline constexpr double kNominalTick_ms = 1000.0 / 18.20648;
inline constexpr int64_t kFileTimeUnitsPerTickNumerator = 1000000000000;  // / 1820648
// 100-ns units of `ticks` nominal ticks.
int64_t FileTimeUnitsOfTicks(int64_t ticks);
// The system's local time now, in 100-ns units since 1601-01-01.
int64_t SystemLocalTime();
// Parses "YYYY-MM-DDTHH:MM:SS[.mmm]" (a year from 1601) into 100-ns units since
// 1601-01-01; false for any other form, a field out of range or a day the month lacks.
bool ParseClockText(const char* text, int64_t* local_time);
void PosixWriteStream(int32_t stream, const char* bytes, int32_t n);
int32_t PosixReadInput(char* bytes, int32_t n);
