/*
 * Turns platform events into the keyboard, mouse and joystick state that the program reads, and
 * picks the pointer's shape over parts of the frame. FilterInput sees an event first: while
 * controls take the keyboard it passes it to their filter, otherwise it updates the key table, the
 * two rings or the mouse. Lock changes asked for by the program wait in a pending flag until
 * ApplyPendingLocks, and until then the system's state does not overwrite them. Joysticks are
 * polled instead, with JoystickTick opening each tick for one new reading. The key waits at the
 * end drain the rings, letting one tick pass between tries.
 */
#include "display/input.h"

#include <cmath>
#include <cstring>

#include "display/icon_handles.h"
#include "display/input_script.h"
#include "display/main_window.h"
#include "display/run_loop.h"
#include "engine/control.h"
#include "graphics/media/icon.h"
#include "startup/base/memory.h"
#include "system/console.h"

KeyboardState Keyboard = {};
MouseState Mouse = {-100000, -100000, 0, 0, 0, 0, 0, 0, 0, 0};
JoystickState Joysticks[kJoysticks] = {};
int32_t OwnerWindow = 0;
bool (*FilterControlInput)(const PlatformEvent& event) = nullptr;

namespace {

const PlatformInput& Devices() {
    return *CurrentPlatform->input;
}

// The system's lock state; a recording notes it when a replay would not know it.
uint8_t ReadLock(int32_t vk) {
    bool on = Devices().lock_state(vk);
    RecordLockRead(vk, on);
    return on ? 1 : 0;
}

// The count drops only for a key marked as down, so a repeated release or a code outside the table
// leaves it equal to the number of marked keys.
void ReleaseKey(int32_t code) {
    if (code >= 0 && code < 256 && Keyboard.down[code] != 0) {
        Keyboard.down[code] = 0;
        --Keyboard.held_count;
    }
}

int32_t LockSlotOfCode(int32_t code) {
    for (int32_t k = 0; k < kLockCount; ++k)
        if (kLockVirtualKeys[k] == code) return k;
    return -1;
}

bool KeyDown(int32_t code) {
    // Any key ends a pause, and only that.
    if (Paused != 0) {
        Paused = 0;
        return false;
    }
    // Must be read before the table is updated below: a fresh press stores 0, an automatic repeat
    // of a held Ctrl stores 1. The right Alt branch relies on it.
    if (code == kVkControl) Keyboard.control_was_down = Keyboard.down[kVkControl];
    if (code == kVkPause) {
        Paused = 1;
        return false;
    }
    int32_t lock = LockSlotOfCode(code);
    // While a request by the program is pending, the stored state is the requested one and must
    // not be replaced by the system's.
    if (lock >= 0 && Keyboard.lock_pending[lock] == 0) {
        Keyboard.locks[lock] = ReadLock(code);
    }
    if (code == kVkRMenu) {
        // A layout whose AltGr the system reports as Ctrl followed by right Alt: the Ctrl
        // was not pressed by the user, unless it was already held.
        KeyRing& ring = Keyboard.codes;
        int32_t newest = (ring.write + kKeyRingEntries - 1) % kKeyRingEntries;
        // Stepping the write index back takes the Ctrl just queued out of the ring. With write at
        // 0 the newest entry is (0 + 19) % 20 = 19, so the step also works across the wrap.
        if (!RingEmpty(ring) && ring.entries[newest] == kVkControl) ring.write = newest;
        if (Keyboard.control_was_down == 0 && Keyboard.down[kVkControl] != 0) {
            ReleaseKey(kVkControl);
        }
    }
    // Automatic repeat sends further key-downs for a held key: they are not counted again, but
    // each one still queues its code below.
    if (code >= 0 && code < 256 && Keyboard.down[code] == 0) {
        Keyboard.down[code] = 1;
        ++Keyboard.held_count;
    }
    RingPush(&Keyboard.codes, code);
    // Alt and F10 would open the system menu.
    return code == kVkMenu || code == kVkF10;
}

bool KeyUp(int32_t code) {
    ReleaseKey(code);
    // Releasing one of two held Shift keys may report only one key-up.
    if (code == kVkShift && Keyboard.down[kVkRShift] != 0 && !Devices().key_held(kVkShift)) {
        ReleaseKey(kVkRShift);
    }
    // The same repair for the other order of release; the system is asked whether either Shift is
    // still held before the second one is dropped.
    if (code == kVkRShift && Keyboard.down[kVkShift] != 0 && !Devices().key_held(kVkShift)) {
        ReleaseKey(kVkShift);
    }
    return code == kVkMenu || code == kVkF10;
}

// ---- cursor areas ----

struct CursorArea {
    int32_t left;  // frame pixels, rows up from the bottom; left and bottom inclusive
    int32_t bottom;
    int32_t right;
    int32_t top;
    void* cursor;  // null: the arrow
    Icon* icon;    // one reference: the cursor lives as long as its icon
};
CursorArea* Areas = nullptr;
int32_t AreaCount = 0;
int32_t AreaCapacity = 0;
constexpr int32_t kCursorAreaGrowth = 64;

// The pointer as a frame pixel (rows up from the bottom).
void PointerFramePixel(int32_t* x, int32_t* y) {
    // Client rows count down and frame rows count up, hence the subtraction from the displayed
    // bottom edge. With offset_y 0, height 400 and zoom 2, client row 300 gives (400 - 300) / 2 =
    // 50.
    const MainWindowState& w = MainWindow;
    *x = RoundHalfEven((Mouse.client_x - w.offset_x) / w.zoom);
    *y = RoundHalfEven((w.offset_y + w.displayed_height - Mouse.client_y) / w.zoom);
}

// The right and top edges are exclusive, so areas 0 to 32 and 32 to 64 share no pixel: 32 belongs
// to the second alone.
bool AreaContains(const CursorArea& a, int32_t x, int32_t y) {
    return x >= a.left && x < a.right && y >= a.bottom && y < a.top;
}

}  // namespace

void RingPush(KeyRing* ring, int32_t value) {
    ring->entries[ring->write] = value;
    ring->write = (ring->write + 1) % kKeyRingEntries;
    // Equal indices mean an empty ring, so a full one must give up its oldest entry. With read 5
    // and write 4 the value goes into slot 4, write becomes 5 and read moves on to 6.
    if (ring->write == ring->read) ring->read = (ring->read + 1) % kKeyRingEntries;
}

bool RingPop(KeyRing* ring, int32_t* value) {
    if (RingEmpty(*ring)) return false;
    *value = ring->entries[ring->read];
    ring->read = (ring->read + 1) % kKeyRingEntries;
    return true;
}

bool InputGoesToControls() {
    return MainWindow.control_mode != 0 || OwnerWindow != 0;
}

int32_t TranslateKey(int32_t virtual_key, int32_t key_data) {
    int32_t code = virtual_key;
    // The extended flag tells twin keys apart: Home with it is the grey key and stays 36, without
    // it the key is on the keypad and becomes 103, which is kVkNumpad0 + 7.
    if ((key_data & kKeyExtended) != 0) {
        if (virtual_key == kVkReturn) code = kKeyNumEnter;
        if (virtual_key == kVkControl) code = kVkRControl;
        if (virtual_key == kVkMenu) code = kVkRMenu;
    } else {
        // The keypad's keys without NumLock: the codes of its digits.
        switch (virtual_key) {
            case kVkClear:
                code = kVkNumpad5;
                break;
            case kVkPrior:
                code = 105;
                break;
            case kVkNext:
                code = 99;
                break;
            case kVkEnd:
                code = 97;
                break;
            case kVkHome:
                code = 103;
                break;
            case kVkLeft:
                code = 100;
                break;
            case kVkUp:
                code = 104;
                break;
            case kVkRight:
                code = 102;
                break;
            case kVkDown:
                code = 98;
                break;
            case kVkInsert:
                code = 96;
                break;
            case kVkDelete:
                code = 110;
                break;
            default:
                break;
        }
    }
    // The two Shift keys are told apart by the scan code within key_data, whatever the extended
    // flag says.
    if (virtual_key == kVkShift) {
        code = ((key_data >> kKeyScanShift) & 0xFF) == kRightShiftScanCode ? kVkRShift : kVkShift;
    }
    return code;
}

void KeyEventForCode(int32_t code, int32_t* virtual_key, int32_t* key_data) {
    *key_data = 0;
    switch (code) {
        case kKeyNumEnter:
            *virtual_key = kVkReturn, *key_data = kKeyExtended;
            return;
        case kVkRControl:
            *virtual_key = kVkControl, *key_data = kKeyExtended;
            return;
        case kVkRMenu:
            *virtual_key = kVkMenu, *key_data = kKeyExtended;
            return;
        case kVkRShift:
            *virtual_key = kVkShift, *key_data = kRightShiftScanCode << kKeyScanShift;
            return;
        case kVkShift:
            *virtual_key = kVkShift, *key_data = 0x2A << kKeyScanShift;
            return;
        // Without the flag TranslateKey would take these for keypad keys, and kVkHome would come
        // back as 103 instead of 36.
        case kVkPrior:
        case kVkNext:
        case kVkEnd:
        case kVkHome:
        case kVkLeft:
        case kVkUp:
        case kVkRight:
        case kVkDown:
        case kVkInsert:
        case kVkDelete:
            // The grey keys, not the keypad's.
            *virtual_key = code, *key_data = kKeyExtended;
            return;
        default:
            *virtual_key = code;
            return;
    }
}

bool FilterInput(const PlatformEvent& e) {
    using Kind = PlatformEventKind;
    if (InputGoesToControls()) {
        // Only control navigation: no input state is recorded.
        return FilterControlInput != nullptr && FilterControlInput(e);
    }
    switch (e.kind) {
        case Kind::kKeyUp:
        case Kind::kSysKeyUp:
            return KeyUp(TranslateKey(e.code, e.data));
        // The cast keeps the low byte as a signed value, so character 228 is queued as -28.
        case Kind::kChar:
            RingPush(&Keyboard.chars, int8_t(e.code));
            return false;
        case Kind::kSysKeyDown:
            // Handled before KeyDown, so the Enter of this combination is neither queued nor
            // marked as held.
            if (e.code == kVkReturn) {  // Alt+Enter
                SetFullScreen(MainWindow.full_screen == 0);
                return true;
            }
            return KeyDown(TranslateKey(e.code, e.data));
        case Kind::kKeyDown:
            return KeyDown(TranslateKey(e.code, e.data));
        case Kind::kLeftDown:
        case Kind::kLeftDouble:
        case Kind::kRightDown:
        case Kind::kRightDouble:
        case Kind::kLeftUp:
        case Kind::kRightUp:
        case Kind::kMouseMove:
            // A double click latches only its own byte; the first press of the pair has already
            // latched the single click.
            if (e.kind == Kind::kLeftDown) Mouse.left_click = 1;
            if (e.kind == Kind::kLeftDouble) Mouse.left_dclick = 1;
            if (e.kind == Kind::kRightDown) Mouse.right_click = 1;
            if (e.kind == Kind::kRightDouble) Mouse.right_dclick = 1;
            // Both buttons are taken afresh from the flags of each mouse event, so a release that
            // was not reported here is made good by the next event.
            Mouse.left_down = (e.data & kMouseLeftButton) != 0 ? 1 : 0;
            Mouse.right_down = (e.data & kMouseRightButton) != 0 ? 1 : 0;
            Mouse.client_x = e.x;
            Mouse.client_y = e.y;
            MouseEventSeen = 1;
            return false;
        default:
            return false;
    }
}

void InputFocusGained() {
    // Keys released while another window had the focus send no key-up here and would otherwise
    // stay marked as held.
    std::memset(Keyboard.down, 0, sizeof Keyboard.down);
    Keyboard.held_count = 0;
    for (int32_t k = 0; k < kLockCount; ++k) {
        if (Keyboard.lock_pending[k] == 0) {
            Keyboard.locks[k] = ReadLock(kLockVirtualKeys[k]);
        }
    }
}

void ApplyPendingLocks() {
    for (int32_t k = 0; k < kLockCount; ++k) {
        if (Keyboard.lock_pending[k] != 0) {
            Keyboard.lock_pending[k] = 0;
            Devices().set_lock_state(kLockVirtualKeys[k], Keyboard.locks[k] != 0);
            RecordLockSet(kLockVirtualKeys[k], Keyboard.locks[k] != 0);
        }
    }
}

void UpdateMouseMapPosition() {
    const MainWindowState& w = MainWindow;
    // The same conversion as PointerFramePixel but unrounded, so fractions of a map unit remain.
    // With offset_y 0, height 480 and zoom 2, client row 160 gives 320 / 2 / 32 = 5.
    Mouse.x = (Mouse.client_x - w.offset_x) / w.zoom / 32;
    Mouse.y = (w.offset_y + w.displayed_height - Mouse.client_y) / w.zoom / 32;
}

void ResetInput() {
    Keyboard = {};
    Mouse = {-100000, -100000, 0, 0, 0, 0, 0, 0, 0, 0};
    OwnerWindow = 0;
    ClearCursorAreas();
    ResetJoysticks();
}

// ---- joysticks ----

void ResetJoysticks() {
    for (JoystickState& j : Joysticks) {
        j = {};
        for (int32_t a = 0; a < kJoystickAxes; ++a) j.last_raw[a] = kJoystickNoReading;
        // Zero would still count as a running retry, and ReadJoystick would skip the joystick
        // until the next tick.
        j.retry = -1;
    }
}

void JoystickTick() {
    for (int32_t n = kJoysticks - 1; n >= 0; --n) {
        Joysticks[n].read_this_tick = 0;
        // Counting on below -1 would change nothing but the risk of wrapping.
        if (Joysticks[n].retry >= 0) --Joysticks[n].retry;
    }
}

// Maps the range to -1 … +1 around its middle, in 64 bits so that wide ranges do not overflow. For
// 0 … 65535, 0 gives -1, 32768 gives 0 and 65535 gives 999.97, rounded to 1000 and so to 1. The Y
// formula is the exact negative.
double JoystickAxisValue(int32_t p, int32_t min, int32_t max, bool y_axis) {
    double r = double(int64_t(max) - min + 1);
    double centred = y_axis ? double(int64_t(min) + max - 2 * int64_t(p) + 1)
                            : double(2 * int64_t(p) - min - max - 1);
    return RoundHalfEven(centred / r * 1000) * 0.001;
}

void ReadJoystick(int32_t n) {
    if (n < 0 || n >= kJoysticks) return;
    JoystickState& j = Joysticks[n];
    if (j.read_this_tick != 0 || j.retry >= 0) return;
    j.read_this_tick = 1;
    PlatformJoystick raw{};
    bool present = Devices().read_joystick(n, &raw);
    RecordJoystick(n, present, raw);
    if (!present) {
        for (double& v : j.axis) v = 0;
        for (uint8_t& b : j.buttons) b = 0;
        // JoystickTick has to bring this from 90 down to -1, which takes 91 ticks; until then the
        // axes and buttons read 0 without asking the device.
        j.retry = kJoystickRetryTicks;
        return;
    }
    for (int32_t a = 0; a < kJoystickAxes; ++a) {
        int64_t min = raw.min[a];
        int64_t max = raw.max[a];
        int64_t r = max - min + 1;
        // A range of at most two values, or an inverted one, gives no usable position; leaving
        // here also keeps a zero range out of the division.
        if (r <= 2) {
            j.axis[a] = 0;
            continue;
        }
        int64_t p = raw.position[a];
        if (p < min) p = min;
        if (p > max) p = max;
        // A movement within 1/512 of the range is noise: the value stays.
        int64_t moved = p - j.last_raw[a];
        if (moved < 0) moved = -moved;
        // The distance is measured from the last accepted reading, not the last one seen, so a
        // slow drift adds up until it counts. With a range of 65536 a movement of 128 is ignored
        // and one of 129 is taken.
        if (moved > r / 512) {
            j.last_raw[a] = int32_t(p);
            j.axis[a] = JoystickAxisValue(int32_t(p), int32_t(min), int32_t(max), a == 1);
        }
    }
    for (int32_t b = 0; b < kJoystickButtons; ++b) j.buttons[b] = (raw.buttons >> b) & 1;
}

// ---- cursor areas ----

void SetCursorArea(Icon* icon, int32_t left, int32_t bottom, int32_t right, int32_t top) {
    if (!(left < right && bottom < top)) return;
    // Areas the new one covers completely can never show again.
    int32_t kept = 0;
    for (int32_t k = 0; k < AreaCount; ++k) {
        CursorArea& a = Areas[k];
        if (a.left >= left && a.bottom >= bottom && a.right <= right && a.top <= top) {
            Release(a.icon);
        } else {
            // Closing the gaps keeps the areas in order of age, which CursorForPoint needs to find
            // the newest one first.
            Areas[kept++] = a;
        }
    }
    AreaCount = kept;
    if (AreaCount == AreaCapacity) {
        AreaCapacity += kCursorAreaGrowth;
        Areas = static_cast<CursorArea*>(
            Reallocate(Areas, int32_t(size_t(AreaCapacity) * sizeof(CursorArea))));
    }
    AddRef(icon);
    CursorArea area = {left, bottom, right, top, IconToCursor(icon), icon};
    Areas[AreaCount++] = area;
    int32_t x = 0;
    int32_t y = 0;
    PointerFramePixel(&x, &y);
    // Applied at once, so that a resting pointer changes shape without waiting for a mouse
    // movement.
    if (AreaContains(area, x, y)) CurrentPlatform->window->set_cursor(area.cursor);
}

bool CursorForPoint() {
    const MainWindowState& w = MainWindow;
    double cx = Mouse.client_x;
    double cy = Mouse.client_y;
    if (cx < w.offset_x || cx >= w.offset_x + w.displayed_width || cy < w.offset_y ||
        cy >= w.offset_y + w.displayed_height) {
        return false;
    }
    int32_t x = 0;
    int32_t y = 0;
    PointerFramePixel(&x, &y);
    for (int32_t k = AreaCount - 1; k >= 0; --k) {
        if (!AreaContains(Areas[k], x, y)) continue;
        // The newest area decides alone: one without a cursor gives the arrow and hides older
        // areas beneath it.
        if (Areas[k].cursor == nullptr) return false;
        CurrentPlatform->window->set_cursor(Areas[k].cursor);
        return true;
    }
    return false;
}

void ClearCursorAreas() {
    for (int32_t k = 0; k < AreaCount; ++k) Release(Areas[k].icon);
    // The array and its capacity are kept for the next areas; only the icon references are given
    // up.
    AreaCount = 0;
}

int32_t CursorAreaCount() {
    return AreaCount;
}

// ---- key waits ----

namespace {

// The keyboard cannot reach the key queues: waiting would never end.
bool KeyWaitReturnsAtOnce() {
    return ConsoleMode != 0 || InputGoesToControls();
}

}  // namespace

int32_t WaitForKeyCode() {
    int32_t code = 0;
    while (true) {
        // The ring is tried before the stop conditions, so a code already queued is delivered even
        // while the run unwinds.
        if (RingPop(&Keyboard.codes, &code)) return code;
        if (UnwindFlags != 0 || KeyWaitReturnsAtOnce()) return 0;
        WaitTicks(1);
    }
}

bool WaitForCharacter(int32_t* character) {
    while (true) {
        if (RingPop(&Keyboard.chars, character)) return true;
        // The separate result is needed because a queued character may itself be 0; on false the
        // caller's variable is left as it was.
        if (UnwindFlags != 0 || KeyWaitReturnsAtOnce()) return false;
        WaitTicks(1);
    }
}
