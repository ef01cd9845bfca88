// Keyboard state on the desktop: which keys are held, and the lock keys. CapsLock and NumLock
// are the X server's locked modifiers; ScrollLock and Insert have no state there, so their
// toggles are kept from the key presses (all four when there is no X display).
#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "platform/desktop/desktop_internal.h"

namespace desktop {

namespace {

uint8_t Held[256] = {};  // by virtual key; 160 and 161 for the two Shift keys
bool OwnToggle[256] = {};

Display* XDisplay() {
    if (!ApplicationExists()) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// The X modifier that a lock key locks; 0 when it has none.
unsigned int LockModifier(Display* display, int32_t vk) {
    if (vk == 20) return LockMask;
    if (vk == 144) return XkbKeysymToModifiers(display, XK_Num_Lock);
    return 0;
}

bool KeyHeld(int32_t vk) {
    if (vk == 16) return Held[160] != 0 || Held[161] != 0;
    return vk >= 0 && vk < 256 && Held[vk] != 0;
}

bool LockState(int32_t vk) {
    Display* display = XDisplay();
    unsigned int mask = display ? LockModifier(display, vk) : 0;
    if (mask == 0) return vk >= 0 && vk < 256 && OwnToggle[vk];
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    return (state.locked_mods & mask) != 0;
}

void SetLockState(int32_t vk, bool on) {
    Display* display = XDisplay();
    unsigned int mask = display ? LockModifier(display, vk) : 0;
    if (mask == 0) {
        if (vk >= 0 && vk < 256) OwnToggle[vk] = on;
        return;
    }
    XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0);
    XFlush(display);
}

}  // namespace

void NoteKey(int32_t virtual_key, int32_t key_data, bool down, bool repeat) {
    int32_t slot = virtual_key;
    if (virtual_key == 16) slot = ((key_data >> kKeyScanShift) & 0xFF) == 0x36 ? 161 : 160;
    if (slot < 0 || slot >= 256) return;
    bool lock = virtual_key == 20 || virtual_key == 45 || virtual_key == 144 || virtual_key == 145;
    if (down && !repeat && lock) OwnToggle[virtual_key] = !OwnToggle[virtual_key];
    Held[slot] = down ? 1 : 0;
}

const PlatformInput Input = {KeyHeld, LockState, SetLockState, ReadSdlJoystick};

}  // namespace desktop
