// Joysticks 0 … 3 through SDL2's joystick subsystem alone (no SDL video or audio here): a
// joystick is device index n; one that is unplugged is closed and looked for again at the
// next read, so joysticks may come and go.
#include <SDL.h>

#include "platform/desktop/desktop_internal.h"

namespace desktop {

namespace {

bool Initialised = false;
bool Failed = false;
SDL_Joystick* Open[4] = {nullptr, nullptr, nullptr, nullptr};

bool EnsureJoysticks() {
    if (Initialised) return true;
    if (Failed) return false;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        Failed = true;
        return false;
    }
    // The state is read, not sent: no event queue fills up.
    SDL_JoystickEventState(SDL_IGNORE);
    Initialised = true;
    return true;
}

}  // namespace

bool ReadSdlJoystick(int32_t n, PlatformJoystick* out) {
    if (n < 0 || n > 3 || !EnsureJoysticks()) return false;
    SDL_JoystickUpdate();
    SDL_Joystick*& joystick = Open[n];
    if (joystick != nullptr && !SDL_JoystickGetAttached(joystick)) {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    if (joystick == nullptr) {
        if (n >= SDL_NumJoysticks()) return false;
        joystick = SDL_JoystickOpen(n);
        if (joystick == nullptr) return false;
    }
    int axes = SDL_JoystickNumAxes(joystick);
    for (int32_t a = 0; a < kJoystickAxes; ++a) {
        if (a < axes) {
            out->min[a] = -32768;
            out->max[a] = 32767;
            out->position[a] = SDL_JoystickGetAxis(joystick, a);
        } else {
            // No such axis: a range too small to read.
            out->min[a] = out->max[a] = out->position[a] = 0;
        }
    }
    out->buttons = 0;
    int buttons = SDL_JoystickNumButtons(joystick);
    for (int32_t b = 0; b < 4 && b < buttons; ++b) {
        if (SDL_JoystickGetButton(joystick, b)) out->buttons |= 1u << b;
    }
    return true;
}

void CloseSdlJoysticks() {
    for (SDL_Joystick*& j : Open) {
        if (j) SDL_JoystickClose(j);
        j = nullptr;
    }
    if (Initialised) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    Initialised = false;
}

}  // namespace desktop
