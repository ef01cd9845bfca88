// Keyboard, mouse and joysticks as the language sees them: a table of keys held down, a
// queue of key codes and one of typed characters, four lock states; the pointer in map
// units with two buttons and latched clicks; four joysticks of three axes and four buttons.
// The input filter fills it from every event before the event is dispatched; the cursor
// areas give the pointer an icon's shape over parts of the frame.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct Icon;

// Virtual keys the filter and the translation name.
enum VirtualKey : int32_t {
    kVkBack = 8,
    kVkTab = 9,
    kVkClear = 12,
    kVkReturn = 13,
    kVkShift = 16,
    kVkControl = 17,
    kVkMenu = 18,  // Alt
    kVkPause = 19,
    kVkCapital = 20,
    kVkEscape = 27,
    kVkSpace = 32,
    kVkPrior = 33,
    kVkNext = 34,
    kVkEnd = 35,
    kVkHome = 36,
    kVkLeft = 37,
    kVkUp = 38,
    kVkRight = 39,
    kVkDown = 40,
    kVkInsert = 45,
    kVkDelete = 46,
    kVkNumpad0 = 96,
    kVkNumpad5 = 101,
    kVkF10 = 121,
    kVkNumLock = 144,
    kVkScroll = 145,
    kVkRShift = 161,
    kVkRControl = 163,
    kVkRMenu = 165,
    kKeyNumEnter = 173,  // Enter on the keypad: Enter with the extended flag
};
inline constexpr int32_t kRightShiftScanCode = 0x36;

// A ring of 20 entries: writing advances the write index, and when it then meets the read
// index the read index advances too, so the oldest entry is dropped and at most 19 wait.
inline constexpr int32_t kKeyRingEntries = 20;
struct KeyRing {
    int32_t entries[kKeyRingEntries];
    int32_t write;
    int32_t read;
};
void RingPush(KeyRing* ring, int32_t value);
bool RingPop(KeyRing* ring, int32_t* value);  // false when empty
inline bool RingEmpty(const KeyRing& ring) {
    return ring.read == ring.write;
}

// The lock keys in the order the pump applies the program's requests.
enum LockKey : int32_t { kLockNum, kLockCaps, kLockScroll, kLockInsert, kLockCount };
inline constexpr int32_t kLockVirtualKeys[kLockCount] = {kVkNumLock, kVkCapital, kVkScroll,
                                                         kVkInsert};

struct KeyboardState {
    uint8_t down[256];  // by key code
    int32_t held_count;
    KeyRing codes;
    KeyRing chars;  // each a character as a signed byte
    uint8_t locks[kLockCount];
    uint8_t lock_pending[kLockCount];  // set by the program, applied and cleared by the pump
    uint8_t control_was_down;          // Ctrl was already held when the last Ctrl key-down came
};
extern KeyboardState Keyboard;

struct MouseState {
    double client_x;  // the main window's client point; initially -100000
    double client_y;
    double x;  // map units: 32 frame pixels each, y upward from the frame's bottom edge
    double y;
    uint8_t left_down;
    uint8_t right_down;
    uint8_t left_click;  // latched until read
    uint8_t right_click;
    uint8_t left_dclick;
    uint8_t right_dclick;
};
extern MouseState Mouse;

inline constexpr int32_t kJoysticks = 4;
inline constexpr int32_t kJoystickButtons = 4;
inline constexpr int32_t kJoystickRetryTicks = 90;
// The first reading after the start is always accepted.
inline constexpr int32_t kJoystickNoReading = -2145386496;
struct JoystickState {
    double axis[kJoystickAxes];  // -1 … +1 in steps of 0.001; Y up is positive
    uint8_t buttons[kJoystickButtons];
    int32_t last_raw[kJoystickAxes];  // the last accepted readings
    int32_t retry;                    // ticks until the next try after an error; -1 none
    uint8_t read_this_tick;
};
extern JoystickState Joysticks[kJoysticks];

// The window whose controls take the keyboard: 0 while no program window is open over the
// main window (the controls' module sets it).
extern int32_t OwnerWindow;
// Control navigation while controls take the keyboard (Tab, Enter, Esc, arrows): true when
// the event was consumed. Set by the controls' module; null: nothing is consumed.
extern bool (*FilterControlInput)(const PlatformEvent& event);
// True while the keyboard goes to controls rather than to the key queues.
bool InputGoesToControls();

// The input filter: records the event's input state; true when it consumed the event, which
// is then neither translated nor dispatched.
bool FilterInput(const PlatformEvent& event);

// The key code of a key event: keys with two places on the keyboard told apart.
int32_t TranslateKey(int32_t virtual_key, int32_t key_data);
// The key data of a code made by TranslateKey, for a headless key event: the inverse.
void KeyEventForCode(int32_t code, int32_t* virtual_key, int32_t* key_data);

// The main window gained the focus: no key counts as held, and the lock states not awaiting
// a change are read from the system.
void InputFocusGained();
// The pump's first step: the program's lock-state requests go to the system.
void ApplyPendingLocks();
// The pump's last step: the pointer in map units from its client point.
void UpdateMouseMapPosition();
// Forgets the keys, pointer and clicks (the start of a run, and tests).
void ResetInput();

// The run's start: every joystick's first reading is accepted and none awaits a retry.
void ResetJoysticks();
// The tick's step for joysticks 3 … 0: a new reading may be taken; retries count down.
void JoystickTick();
// Refreshes joystick n (0 … 3) at most once per tick.
void ReadJoystick(int32_t n);
// The scaled value of a raw reading p of an axis of range min … max (Y: up positive).
double JoystickAxisValue(int32_t p, int32_t min, int32_t max, bool y_axis);

// Cursor areas: rectangles of frame pixels (rows counted up from the frame's bottom; left
// and bottom inclusive) over which the pointer shows an icon's two-colour cursor.
void SetCursorArea(Icon* icon, int32_t left, int32_t bottom, int32_t right, int32_t top);
// Sets the cursor of the newest area under the pointer; false when none applies (the arrow).
bool CursorForPoint();
void ClearCursorAreas();
int32_t CursorAreaCount();

// Binds the keyboard's, mouse's and joysticks' elements to their handlers.
void RegisterInputBindings();

// Key waits: the oldest queued code or character, waiting tick by tick while none is
// queued; 0 at once in console mode, in control mode or with a program window open, and
// when the run unwinds.
int32_t WaitForKeyCode();
// False when no character came.
bool WaitForCharacter(int32_t* character);
