// The keys of the X window system as the input filter's virtual keys: a key event there
// carries a keysym (what the key means in the current layout) and a keycode (where it is),
// and the key data holds the scan code and the extended-key flag the filter tells keys with
// two places apart by.
#pragma once

#include <cstdint>

// The virtual key and key data of an X key event; false when the key has no virtual key.
// `keycode` is the X keycode (the evdev code + 8), 0 when unknown.
bool NativeKeyToVirtualKey(uint32_t keysym, uint32_t keycode, int32_t* virtual_key,
                           int32_t* key_data);
