#include "platform/headless.h"

#include <cstdio>
#include <cstring>

#include "platform/clock_setting.h"
#include "platform/controls.h"
#include "startup/base/memory.h"

namespace {

// Virtual keys the headless keyboard treats specially.
constexpr int32_t kVkShift = 16;
constexpr int32_t kVkControl = 17;
constexpr int32_t kVkMenu = 18;
constexpr int32_t kVkCapital = 20;
constexpr int32_t kVkInsert = 45;
constexpr int32_t kVkNumLock = 144;
constexpr int32_t kVkScroll = 145;
constexpr int32_t kVkLShift = 160;  // the two Shift keys held apart
constexpr int32_t kVkRShift = 161;
constexpr int32_t kRightShiftScan = 0x36;

struct HeadlessClock {
    bool configured;  // by UseHeadlessPlatform; before it the clock is the system's
    bool running;
    int64_t ticks;      // timer events delivered
    int64_t max_ticks;  // <= 0: no limit
    int32_t checks;     // loop checks since the last tick
    bool timer_pending;
    int64_t clock_start;
    bool seed_given;
    uint32_t seed;
};
HeadlessClock Clock = {};

// The input script and how far it has been applied.
const ScriptLine* Script = nullptr;
int32_t ScriptLines = 0;
int32_t ScriptNext = 0;  // the first line not yet applied
uint8_t* AnswerUsed = nullptr;

// The code of the queue's stand-in for a control action of the script (its line in data).
constexpr int32_t kScriptControlEvent = 0x57434C;

// Events waiting in the queue: a ring that grows in the memory manager.
PlatformEvent* Queue = nullptr;
int32_t QueueCapacity = 0;
int32_t QueueHead = 0;
int32_t QueueCount = 0;

// The headless machine's keyboard, pointer and joysticks.
struct Devices {
    uint8_t held[256];  // physically held, by virtual key (160/161 for the two Shifts)
    bool locks[4];      // CapsLock, Insert, NumLock, ScrollLock
    double pointer_x;   // frame pixels from the frame's top-left corner
    double pointer_y;
    int32_t buttons;  // kMouseLeftButton | kMouseRightButton
    bool joystick_present[4];
    PlatformJoystick joystick[4];
};
Devices Input = {};

HeadlessWindowState Window = {};

int32_t LockSlot(int32_t vk) {
    switch (vk) {
        case kVkCapital:
            return 0;
        case kVkInsert:
            return 1;
        case kVkNumLock:
            return 2;
        case kVkScroll:
            return 3;
        default:
            return -1;
    }
}

void Enqueue(const PlatformEvent& e) {
    if (QueueCount == QueueCapacity) {
        int32_t capacity = QueueCapacity == 0 ? 64 : QueueCapacity * 2;
        auto* grown = static_cast<PlatformEvent*>(
            Allocate(int32_t(size_t(capacity) * sizeof(PlatformEvent))));
        for (int32_t k = 0; k < QueueCount; ++k) grown[k] = Queue[(QueueHead + k) % QueueCapacity];
        if (Queue) Free(Queue);
        Queue = grown;
        QueueCapacity = capacity;
        QueueHead = 0;
    }
    Queue[(QueueHead + QueueCount) % QueueCapacity] = e;
    ++QueueCount;
}

PlatformEvent Dequeue() {
    PlatformEvent e = Queue[QueueHead];
    QueueHead = (QueueHead + 1) % QueueCapacity;
    --QueueCount;
    return e;
}

// The pointer as a client point of the main window: the frame pixel scaled by the zoom
// from the displayed frame's corner (at zoom 1, the frame pixel itself).
void PointerClientPoint(double* x, double* y) {
    const FrameLayout& l = Window.layout;
    double zoom = l.zoom > 0 ? l.zoom : 1.0;
    *x = l.offset_x + Input.pointer_x * zoom;
    *y = l.offset_y + Input.pointer_y * zoom;
}

// A joystick is present from its first line on, with the range of the device API.
PlatformJoystick& PlugJoystick(int32_t n) {
    if (!Input.joystick_present[n]) {
        Input.joystick_present[n] = true;
        for (int32_t a = 0; a < kJoystickAxes; ++a) {
            Input.joystick[n].min[a] = -32768;
            Input.joystick[n].max[a] = 32767;
            Input.joystick[n].position[a] = 0;
        }
        Input.joystick[n].buttons = 0;
    }
    return Input.joystick[n];
}

// Applies the script's lines of `tick`: device states change at once, events enter the
// queue in file order.
void ApplyScript(int64_t tick) {
    while (ScriptNext < ScriptLines && Script[ScriptNext].tick <= tick) {
        const ScriptLine& line = Script[ScriptNext++];
        switch (line.verb) {
            case ScriptVerb::kEvent:
                Enqueue(line.event);
                break;
            case ScriptVerb::kControl: {
                // The action happens when its place in the queue comes.
                PlatformEvent e =
                    MakeEvent(PlatformEventKind::kOther, kScriptControlEvent, ScriptNext - 1);
                e.tick = line.tick;
                Enqueue(e);
                break;
            }
            case ScriptVerb::kJoyAxis:
                PlugJoystick(line.number).position[line.index] = line.value;
                break;
            case ScriptVerb::kJoyButton: {
                PlatformJoystick& joystick = PlugJoystick(line.number);
                uint32_t bit = 1u << line.index;
                joystick.buttons =
                    line.value ? (joystick.buttons | bit) : (joystick.buttons & ~bit);
                break;
            }
            case ScriptVerb::kLock:
                Input.locks[LockSlot(line.index)] = line.value != 0;
                break;
            case ScriptVerb::kAnswerNumber:
            case ScriptVerb::kAnswerText:
            case ScriptVerb::kAnswerCancel:
                break;  // taken by the dialogs
        }
    }
}

bool MustQuit() {
    return QuitSignalled() || (Clock.max_ticks > 0 && Clock.ticks >= Clock.max_ticks);
}

bool AltHeld() {
    return Input.held[kVkMenu] != 0;
}

// What the keyboard does as an event leaves the queue: keys become held or released, lock
// keys toggle, keys pressed with Alt held arrive as system keys; a mouse event takes the
// pointer's place and buttons.
void Deliver(PlatformEvent* e) {
    switch (e->kind) {
        case PlatformEventKind::kKeyDown:
        case PlatformEventKind::kKeyUp: {
            bool down = e->kind == PlatformEventKind::kKeyDown;
            int32_t vk = e->code;
            int32_t slot = vk;
            if (vk == kVkShift) {
                slot =
                    ((e->data >> kKeyScanShift) & 0xFF) == kRightShiftScan ? kVkRShift : kVkLShift;
            } else if (vk == kVkControl || vk == kVkMenu) {
                slot = vk;  // left and right alike: the key counts as held
            }
            if (down && Input.held[slot] == 0 && LockSlot(vk) >= 0) {
                Input.locks[LockSlot(vk)] = !Input.locks[LockSlot(vk)];
            }
            bool system = AltHeld() || (down && vk == kVkMenu);
            if (slot >= 0 && slot < 256) Input.held[slot] = down ? 1 : 0;
            if (system) {
                e->kind = down ? PlatformEventKind::kSysKeyDown : PlatformEventKind::kSysKeyUp;
            }
            break;
        }
        case PlatformEventKind::kMouseMove:
            // The script gives the frame pixel; the window reports its client point.
            Input.pointer_x = e->x;
            Input.pointer_y = e->y;
            PointerClientPoint(&e->x, &e->y);
            e->data = Input.buttons;
            break;
        case PlatformEventKind::kLeftDown:
        case PlatformEventKind::kLeftDouble:
        case PlatformEventKind::kLeftUp:
        case PlatformEventKind::kRightDown:
        case PlatformEventKind::kRightDouble:
        case PlatformEventKind::kRightUp: {
            bool left = e->kind == PlatformEventKind::kLeftDown ||
                        e->kind == PlatformEventKind::kLeftDouble ||
                        e->kind == PlatformEventKind::kLeftUp;
            bool up =
                e->kind == PlatformEventKind::kLeftUp || e->kind == PlatformEventKind::kRightUp;
            int32_t bit = left ? kMouseLeftButton : kMouseRightButton;
            Input.buttons = up ? (Input.buttons & ~bit) : (Input.buttons | bit);
            PointerClientPoint(&e->x, &e->y);
            e->data = Input.buttons;
            break;
        }
        case PlatformEventKind::kFocus:
            Window.focused = true;
            break;
        case PlatformEventKind::kOther:
            if (e->code == kScriptControlEvent && e->data >= 0 && e->data < ScriptLines) {
                const ScriptLine& line = Script[e->data];
                HeadlessControlAction(ControlAction(line.index), line.number, line.text,
                                      line.text_bytes);
            }
            break;
        default:
            break;
    }
}

// The clock advances to the next tick: the script's lines of that tick enter the queue,
// then the tick's timer event.
void AdvanceClock() {
    ++Clock.ticks;
    Clock.checks = 0;
    Clock.timer_pending = false;
    ApplyScript(Clock.ticks);
    Enqueue(MakeEvent(PlatformEventKind::kTimer));
}

int64_t LocalTime() {
    if (!Clock.configured) return SystemLocalTime();
    return Clock.clock_start + FileTimeUnitsOfTicks(Clock.ticks);
}

bool FixedSeed(uint32_t* seed) {
    if (!Clock.seed_given) return false;
    *seed = Clock.seed;
    return true;
}

void StartTimer(double) {
    Clock.running = true;
}

void StopTimer() {
    Clock.running = false;
}

bool NextEvent(bool block, PlatformEvent* event) {
    if (QueueCount == 0) {
        if (MustQuit()) {
            *event = MakeEvent(PlatformEventKind::kQuit);
            return true;
        }
        // Blocking would only wait for the next tick: the virtual clock jumps to it.
        if (!block && !Clock.timer_pending) return false;
        AdvanceClock();
    }
    *event = Dequeue();
    Deliver(event);
    return true;
}

bool TimerDue() {
    if (MustQuit() || Clock.timer_pending) return true;
    // The fixed rule of a computing program: a tick is due every kHeadlessChecksPerTick
    // checks, whatever the speed of the machine.
    if (++Clock.checks >= kHeadlessChecksPerTick) {
        Clock.checks = 0;
        Clock.timer_pending = true;
        return true;
    }
    return false;
}

// ---- the main window as state ----

void CopyText(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

bool WindowCreate(const char* caption, const uint32_t*, char*, int32_t) {
    Window.created = true;
    CopyText(Window.caption, sizeof Window.caption, caption);
    return true;
}
void WindowDestroy() {
    Window.created = false;
    Window.shown = false;
}
void WindowShow(bool show) {
    Window.shown = show;
}
void WindowSetFocus() {
    HeadlessMainWindowFocused();
    // The window takes the focus as the system would announce it.
    PlatformEvent e = MakeEvent(PlatformEventKind::kFocus, kFocusRequested);
    e.tick = Clock.ticks;
    Enqueue(e);
}
void WindowSetCaption(const char* caption) {
    CopyText(Window.caption, sizeof Window.caption, caption);
}
void WindowSetStatus(const char* text) {
    CopyText(Window.status, sizeof Window.status, text);
}
void WindowShowStatusBar(bool show) {
    Window.status_bar_shown = show;
}
int32_t WindowStatusBarHeight() {
    return kHeadlessStatusBarHeight_pixels;
}
void WindowScreenSize(bool, int32_t* width, int32_t* height) {
    *width = kHeadlessScreenWidth_pixels;
    *height = kHeadlessScreenHeight_pixels;
}
PlatformRect WindowFrameMargins() {
    return {0, 0, 0, 0};
}
PlatformRect WindowRect() {
    return Window.rect;
}
void WindowClientSize(int32_t* width, int32_t* height) {
    *width = Window.rect.width;
    *height = Window.rect.height;
}
void WindowSetRect(PlatformRect outer) {
    Window.rect = outer;
}
bool WindowMaximized() {
    return false;
}
bool WindowMinimized() {
    return false;
}
void WindowSetFullScreen(bool on) {
    Window.full_screen = on;
    if (on) Window.rect = {0, 0, kHeadlessScreenWidth_pixels, kHeadlessScreenHeight_pixels};
}
void WindowSetSizeSteps(int32_t, int32_t) {}
void WindowSetLayout(const FrameLayout& layout) {
    Window.layout = layout;
}
void WindowPresent(const PresentBand& band) {
    ++Window.presents;
    Window.last_band = band;
}
void* WindowMakeCursor(const uint8_t*, const uint8_t*, int32_t, int32_t) {
    // A handle that names nothing but is told apart from the arrow (null).
    static uint8_t cursor_tokens[1];
    return cursor_tokens;
}
void WindowReleaseCursor(void*) {}
void WindowSetCursor(void* cursor) {
    Window.cursor = cursor;
}

const PlatformWindow kHeadlessWindow = {
    WindowCreate,        WindowDestroy,      WindowShow,          WindowSetFocus,
    WindowSetCaption,    WindowSetStatus,    WindowShowStatusBar, WindowStatusBarHeight,
    WindowScreenSize,    WindowFrameMargins, WindowRect,          WindowClientSize,
    WindowSetRect,       WindowMaximized,    WindowMinimized,     WindowSetFullScreen,
    WindowSetSizeSteps,  WindowSetLayout,    WindowPresent,       WindowMakeCursor,
    WindowReleaseCursor, WindowSetCursor,
};

// ---- keyboard state and joysticks ----

bool KeyHeld(int32_t vk) {
    if (vk == kVkShift) return Input.held[kVkLShift] != 0 || Input.held[kVkRShift] != 0;
    return vk >= 0 && vk < 256 && Input.held[vk] != 0;
}
bool LockState(int32_t vk) {
    int32_t slot = LockSlot(vk);
    return slot >= 0 && Input.locks[slot];
}
void SetLockState(int32_t vk, bool on) {
    int32_t slot = LockSlot(vk);
    if (slot >= 0) Input.locks[slot] = on;
}
bool ReadJoystick(int32_t n, PlatformJoystick* out) {
    if (n < 0 || n > 3 || !Input.joystick_present[n]) return false;
    *out = Input.joystick[n];
    return true;
}

const PlatformInput kHeadlessInput = {KeyHeld, LockState, SetLockState, ReadJoystick};

// ---- dialogs: the script answers, or the default button ----

// The first unused answer whose tick has come; null when there is none.
const ScriptLine* TakeAnswer() {
    for (int32_t k = 0; k < ScriptLines; ++k) {
        const ScriptLine& line = Script[k];
        if (line.tick > Clock.ticks) break;
        bool answer = line.verb == ScriptVerb::kAnswerNumber ||
                      line.verb == ScriptVerb::kAnswerText ||
                      line.verb == ScriptVerb::kAnswerCancel;
        if (answer && AnswerUsed[k] == 0) {
            AnswerUsed[k] = 1;
            return &line;
        }
    }
    return nullptr;
}

// The results of each button set, in button order.
constexpr int32_t kButtonSets[6][3] = {{1, 0, 0}, {1, 2, 0}, {3, 4, 5},
                                       {6, 7, 2}, {6, 7, 0}, {4, 2, 0}};

int32_t MessageBox(const MessageBoxRequest& request) {
    ++Window.message_boxes;
    Window.last_message_box = request;
    const int32_t* set = kButtonSets[request.buttons];
    int32_t chosen = set[request.default_button - 1];
    const ScriptLine* answer = TakeAnswer();
    if (answer == nullptr) return chosen;
    if (answer->verb == ScriptVerb::kAnswerNumber) {
        // A button the box does not have cannot be pressed: the default one stands.
        for (int32_t k = 0; k < 3; ++k)
            if (set[k] != 0 && set[k] == answer->value) return answer->value;
    } else if (answer->verb == ScriptVerb::kAnswerCancel) {
        // Esc or the close box: Cancel where the box has it, OK in a box of OK alone.
        for (int32_t k = 0; k < 3; ++k)
            if (set[k] == 2) return 2;
        if (request.buttons == 0) return 1;
    }
    return chosen;
}

char AnswerText[32768];

const char* InputBox(const InputBoxRequest& request, int32_t* length) {
    ++Window.message_boxes;
    const ScriptLine* answer = TakeAnswer();
    const char* text = request.initial;
    int32_t n = int32_t(std::strlen(text));
    if (answer != nullptr) {
        if (answer->verb == ScriptVerb::kAnswerCancel ||
            (answer->verb == ScriptVerb::kAnswerNumber && answer->value == 2)) {
            return nullptr;
        }
        if (answer->verb == ScriptVerb::kAnswerText) {
            text = answer->text;
            n = answer->text_bytes;
        }
    }
    if (n > int32_t(sizeof AnswerText)) n = int32_t(sizeof AnswerText);
    std::memcpy(AnswerText, text, size_t(n));
    *length = n;
    return AnswerText;
}

void FatalMessage(const char*, const char*) {}  // standard error says it already

const PlatformDialogs kHeadlessDialogs = {MessageBox, InputBox, FatalMessage};

}  // namespace

const Platform HeadlessPlatform = {
    "headless",       kFeatureVirtualClock, LocalTime,         FixedSeed,         PosixWriteStream,
    PosixReadInput,   StartTimer,           StopTimer,         NextEvent,         TimerDue,
    &kHeadlessWindow, &kHeadlessInput,      &kHeadlessDialogs, &HeadlessControls,
};

void UseHeadlessPlatform(const HeadlessConfig& config) {
    Clock = {};
    Clock.configured = true;
    Clock.max_ticks = config.start.max_ticks;
    Clock.clock_start = config.start.clock_given ? config.start.clock_start : SystemLocalTime();
    Clock.seed_given = config.start.seed_given;
    Clock.seed = config.start.seed;
    RunClockShift_units = 0;  // the program has not set the clock yet
    if (AnswerUsed) Free(AnswerUsed);
    AnswerUsed = nullptr;
    Script = config.script;
    ScriptLines = config.script_lines;
    ScriptNext = 0;
    if (ScriptLines > 0) {
        AnswerUsed = static_cast<uint8_t*>(Allocate(ScriptLines));
        std::memset(AnswerUsed, 0, size_t(ScriptLines));
    }
    QueueHead = QueueCount = 0;
    Input = {};
    Window = {};
    ResetHeadlessControls();
    Window.layout.zoom = 1.0;
    CurrentPlatform = &HeadlessPlatform;
    ApplyScript(0);
}

void UseHeadlessPlatform(int64_t max_ticks) {
    HeadlessConfig config;
    config.start.max_ticks = max_ticks;
    UseHeadlessPlatform(config);
}

int64_t HeadlessTicks() {
    return Clock.ticks;
}

const HeadlessWindowState& HeadlessWindow() {
    return Window;
}
