// The keyboard's, mouse's and joysticks' elements.
#include "display/input.h"
#include "display/run_loop.h"
#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/number.h"
#include "graphics/media/icon.h"
#include "values/text/text.h"

namespace {

uint8_t KeyPressed(const ExecItem*) {  // 19: paused; 0: nothing held; else the key table
    int32_t code = FetchInt();
    if (code == kVkPause) return Paused;
    if (code == 0) return Keyboard.held_count == 0 && Paused == 0 ? 1 : 0;
    if (code > 0 && code < 256) return Keyboard.down[code];
    return 0;
}

template <int32_t kLock>
uint8_t LockState(const ExecItem*) {
    return Keyboard.locks[kLock];
}  // the lock state
template <int32_t kLock>
void LockSet(const ExecItem*) {  // stored at once; the pump tells the system
    Keyboard.locks[kLock] = RunNextBool() != 0 ? 1 : 0;
    Keyboard.lock_pending[kLock] = 1;
}

long double KeyCode(const ExecItem*) {
    int32_t code = 0;
    return RingPop(&Keyboard.codes, &code) ? code : 0;
}  // the oldest queued key code, or 0
long double KeyWaitCode(const ExecItem*) {
    return WaitForKeyCode();
}  // waits for a key code
void KeyWaitDrop(const ExecItem*) {
    WaitForKeyCode();
}  // waits for a key code and drops it
void KeyChar(const ExecItem*, Text* result) {  // the oldest queued character, or empty
    int32_t c = 0;
    *result =
        RingPop(&Keyboard.chars, &c) ? Text::FromBytes(reinterpret_cast<char*>(&c), 1) : Text();
}
void KeyCharWait(const ExecItem*, Text* result) {  // waits for a character
    int32_t c = 0;
    *result = WaitForCharacter(&c) ? Text::FromBytes(reinterpret_cast<char*>(&c), 1) : Text();
}
void KeyCharWaitDrop(const ExecItem*) {
    int32_t c = 0;
    WaitForCharacter(&c);
}  // waits for a character and drops it
void KeyClear(const ExecItem*) {  // empties both queues
    Keyboard.codes.read = Keyboard.codes.write;
    Keyboard.chars.read = Keyboard.chars.write;
}

long double MouseX(const ExecItem*) {
    return Mouse.x;
}  // map units
long double MouseY(const ExecItem*) {
    return Mouse.y;
}  // map units, upward
uint8_t MouseLeft(const ExecItem*) {
    return Mouse.left_down;
}  // held
uint8_t MouseRight(const ExecItem*) {
    return Mouse.right_down;
}  // held
uint8_t Latched(uint8_t* flag) {
    uint8_t v = *flag;
    *flag = 0;
    return v;
}
uint8_t MouseLeftClick(const ExecItem*) {
    return Latched(&Mouse.left_click);
}  // since the last read
uint8_t MouseRightClick(const ExecItem*) {
    return Latched(&Mouse.right_click);
}  // since the last read
uint8_t MouseLeftDouble(const ExecItem*) {
    return Latched(&Mouse.left_dclick);
}  // since the last read
uint8_t MouseRightDouble(const ExecItem*) {
    return Latched(&Mouse.right_dclick);
}  // since the last read
uint8_t MouseInRect(const ExecItem*) {  // x <= mouse x < x + width, the same for y
    long double x = RunNextNum();
    long double y = RunNextNum();
    long double width = RunNextNum();
    long double height = RunNextNum();
    return x <= Mouse.x && Mouse.x < x + width && y <= Mouse.y && Mouse.y < y + height ? 1 : 0;
}

void CursorAreaSet(const ExecItem*) {  // an icon's cursor over a rectangle of map units
    StoredValue<Icon> icon;
    RunNextStore(icon.Place());
    int32_t left = FetchPixels();
    int32_t bottom = FetchPixels();
    int32_t width = FetchPixels();
    int32_t height = FetchPixels();
    SetCursorArea(icon.value, left, bottom, int32_t(int64_t(left) + width),
                  int32_t(int64_t(bottom) + height));
}

template <int32_t kAxis>
long double JoyAxis(const ExecItem*) {  // -1 … +1; 0 for a joystick other than 0 … 3
    int32_t n = FetchInt();
    ReadJoystick(n);
    return n >= 0 && n < kJoysticks ? Joysticks[n].axis[kAxis] : 0;
}
template <int32_t kButton>
uint8_t JoyButton(const ExecItem*) {  // held; false for a joystick other than 0 … 3
    int32_t n = FetchInt();
    ReadJoystick(n);
    return n >= 0 && n < kJoysticks ? Joysticks[n].buttons[kButton] : 0;
}

// The keyboard, the mouse and the joysticks, one line each: element, context, handler.
constexpr ElementBinding kInputBindings[] = {
    Bind(124, Context::Bool, KeyPressed),              // key_pressed: a key is held
    Bind(354, Context::Bool, LockState<kLockNum>),     // num_lock: the state
    Bind(354, Context::Cmd, LockSet<kLockNum>),        // num_lock: set it
    Bind(355, Context::Bool, LockState<kLockCaps>),    // caps_lock: the state
    Bind(355, Context::Cmd, LockSet<kLockCaps>),       // caps_lock: set it
    Bind(356, Context::Bool, LockState<kLockScroll>),  // scroll_lock: the state
    Bind(356, Context::Cmd, LockSet<kLockScroll>),     // scroll_lock: set it
    Bind(357, Context::Bool, LockState<kLockInsert>),  // insert_lock: the state
    Bind(357, Context::Cmd, LockSet<kLockInsert>),     // insert_lock: set it
    Bind(125, Context::Num, KeyCode),                  // key: the oldest code, or 0
    Bind(347, Context::Num, KeyWaitCode),              // key_wait: waits for a code
    Bind(347, Context::Cmd, KeyWaitDrop),              // key_wait: waits, drops the code
    Bind(126, Context::Txt, KeyChar),                  // key_char: the oldest character
    Bind(348, Context::Txt, KeyCharWait),              // key_char_wait: waits for one
    Bind(348, Context::Cmd, KeyCharWaitDrop),          // key_char_wait: waits, drops it
    Bind(639, Context::Cmd, KeyClear),                 // key_clear: empties both queues
    Bind(237, Context::Num, MouseX),                   // mouse_x: map units
    Bind(238, Context::Num, MouseY),                   // mouse_y: map units, upward
    Bind(235, Context::Bool, MouseLeft),               // mouse_left: held
    Bind(236, Context::Bool, MouseRight),              // mouse_right: held
    Bind(358, Context::Bool, MouseLeftClick),          // mouse_left_click: latched
    Bind(359, Context::Bool, MouseRightClick),         // mouse_right_click: latched
    Bind(360, Context::Bool, MouseLeftDouble),         // mouse_left_dclick: latched
    Bind(361, Context::Bool, MouseRightDouble),        // mouse_right_dclick: latched
    Bind(362, Context::Bool, MouseInRect),             // mouse_in_rect: inside
    Bind(404, Context::Cmd, CursorAreaSet),            // cursor_area: a cursor area
    Bind(585, Context::Num, JoyAxis<0>),               // joy_x
    Bind(586, Context::Num, JoyAxis<1>),               // joy_y: up positive
    Bind(587, Context::Num, JoyAxis<2>),               // joy_z
    Bind(588, Context::Bool, JoyButton<0>),            // joy_button1
    Bind(589, Context::Bool, JoyButton<1>),            // joy_button2
    Bind(590, Context::Bool, JoyButton<2>),            // joy_button3
    Bind(591, Context::Bool, JoyButton<3>),            // joy_button4
};

}  // namespace

void RegisterInputBindings() {
    RegisterBindings(kInputBindings);
}
