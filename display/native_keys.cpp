#include "display/native_keys.h"

#include "platform/platform.h"

namespace {

struct KeysymKey {
    uint32_t keysym;
    int32_t virtual_key;
    bool extended;
};

// Keys whose meaning does not depend on the layout: function, editing, keypad and
// modifier keys. The grey editing keys are extended; the keypad's, without NumLock, are not.
constexpr KeysymKey kFixedKeys[] = {
    {0xFF08, 8, false},    // BackSpace
    {0xFF09, 9, false},    // Tab
    {0xFE20, 9, false},    // ISO_Left_Tab (Shift+Tab)
    {0xFF0B, 12, false},   // Clear
    {0xFF0D, 13, false},   // Return
    {0xFF13, 19, false},   // Pause
    {0xFF6B, 3, true},     // Break (Ctrl+Pause)
    {0xFF14, 145, false},  // Scroll_Lock
    {0xFF15, 42, false},   // Sys_Req (Alt+Print)
    {0xFF1B, 27, false},   // Escape
    {0xFF50, 36, true},    // Home
    {0xFF51, 37, true},    // Left
    {0xFF52, 38, true},    // Up
    {0xFF53, 39, true},    // Right
    {0xFF54, 40, true},    // Down
    {0xFF55, 33, true},    // Prior (Page Up)
    {0xFF56, 34, true},    // Next (Page Down)
    {0xFF57, 35, true},    // End
    // Mended: Print gives key_print's code; the system's snapshot code 44 never came as a press.
    {0xFF61, 42, true},
    {0xFF63, 45, true},    // Insert
    {0xFF67, 93, true},    // Menu: the applications key
    {0xFF7F, 144, true},   // Num_Lock
    {0xFF8D, 13, true},    // KP_Enter
    {0xFF95, 36, false},   // KP_Home
    {0xFF96, 37, false},   // KP_Left
    {0xFF97, 38, false},   // KP_Up
    {0xFF98, 39, false},   // KP_Right
    {0xFF99, 40, false},   // KP_Down
    {0xFF9A, 33, false},   // KP_Prior
    {0xFF9B, 34, false},   // KP_Next
    {0xFF9C, 35, false},   // KP_End
    {0xFF9D, 12, false},   // KP_Begin: the keypad's 5 without NumLock
    {0xFF9E, 45, false},   // KP_Insert
    {0xFF9F, 46, false},   // KP_Delete
    {0xFFAA, 106, false},  // KP_Multiply
    {0xFFAB, 107, false},  // KP_Add
    {0xFFAC, 108, false},  // KP_Separator
    {0xFFAD, 109, false},  // KP_Subtract
    {0xFFAE, 110, false},  // KP_Decimal
    {0xFFAF, 111, true},   // KP_Divide
    {0xFFE1, 16, false},   // Shift_L
    {0xFFE2, 16, false},   // Shift_R (told apart by its scan code)
    {0xFFE3, 17, false},   // Control_L
    {0xFFE4, 17, true},    // Control_R
    {0xFFE5, 20, false},   // Caps_Lock
    {0xFFE9, 18, false},   // Alt_L
    {0xFFEA, 18, true},    // Alt_R
    {0xFE03, 18, true},    // ISO_Level3_Shift (AltGr): the right Alt
    {0xFFE7, 18, false},   // Meta_L
    {0xFFE8, 18, true},    // Meta_R
    {0xFFEB, 91, true},    // Super_L: the left Windows key
    {0xFFEC, 92, true},    // Super_R
    {0xFFFF, 46, true},    // Delete
    {0x0020, 32, false},   // space
};

// The keys of the main block by their place (evdev codes), as a US keyboard names them:
// the layout's own letters and digits are taken from the keysym first.
struct PlaceKey {
    uint32_t evdev;
    int32_t virtual_key;
};
constexpr PlaceKey kPlaces[] = {
    {2, '1'},  {3, '2'},  {4, '3'},  {5, '4'},  {6, '5'},  {7, '6'},  {8, '7'},  {9, '8'},
    {10, '9'}, {11, '0'}, {12, 189}, {13, 187}, {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'},
    {20, 'T'}, {21, 'Y'}, {22, 'U'}, {23, 'I'}, {24, 'O'}, {25, 'P'}, {26, 219}, {27, 221},
    {30, 'A'}, {31, 'S'}, {32, 'D'}, {33, 'F'}, {34, 'G'}, {35, 'H'}, {36, 'J'}, {37, 'K'},
    {38, 'L'}, {39, 186}, {40, 222}, {41, 192}, {43, 220}, {44, 'Z'}, {45, 'X'}, {46, 'C'},
    {47, 'V'}, {48, 'B'}, {49, 'N'}, {50, 'M'}, {51, 188}, {52, 190}, {53, 191}, {86, 226},
};

// Punctuation by meaning, for a key event without a known place.
struct CharKey {
    char c;
    int32_t virtual_key;
};
constexpr CharKey kPunctuation[] = {
    {'`', 192}, {'~', 192}, {'-', 189},  {'_', 189}, {'=', 187},  {'+', 187},
    {'[', 219}, {'{', 219}, {']', 221},  {'}', 221}, {'\\', 220}, {'|', 220},
    {';', 186}, {':', 186}, {'\'', 222}, {'"', 222}, {',', 188},  {'<', 188},
    {'.', 190}, {'>', 190}, {'/', 191},  {'?', 191},
};

constexpr uint32_t kEvdevOffset = 8;

}  // namespace

bool NativeKeyToVirtualKey(uint32_t keysym, uint32_t keycode, int32_t* virtual_key,
                           int32_t* key_data) {
    uint32_t evdev = keycode >= kEvdevOffset ? keycode - kEvdevOffset : 0;
    // The scan code of the main block is the evdev code; the right Shift's is 0x36.
    int32_t scan = evdev < 0x80 ? int32_t(evdev) : 0;
    int32_t vk = 0;
    bool extended = false;
    for (const KeysymKey& k : kFixedKeys) {
        if (k.keysym == keysym) {
            vk = k.virtual_key;
            extended = k.extended;
            break;
        }
    }
    if (vk == 0 && keysym >= 0xFFBE && keysym <= 0xFFD5)
        vk = 112 + int32_t(keysym - 0xFFBE);  // F1-F24
    if (vk == 0 && keysym >= 0xFFB0 && keysym <= 0xFFB9)
        vk = 96 + int32_t(keysym - 0xFFB0);  // KP_0-9
    if (vk == 0 && ((keysym >= 'a' && keysym <= 'z') || (keysym >= 'A' && keysym <= 'Z'))) {
        vk = int32_t(keysym & ~0x20u);
    }
    if (vk == 0 && keysym >= '0' && keysym <= '9') vk = int32_t(keysym);
    if (vk == 0) {
        for (const PlaceKey& p : kPlaces) {
            if (p.evdev == evdev) {
                vk = p.virtual_key;
                break;
            }
        }
    }
    if (vk == 0 && keysym < 0x80) {
        for (const CharKey& c : kPunctuation) {
            if (uint32_t(uint8_t(c.c)) == keysym) {
                vk = c.virtual_key;
                break;
            }
        }
    }
    if (vk == 0) return false;
    if (keysym == 0xFFE2) scan = 0x36;  // Shift_R wherever the layout puts it
    if (keysym == 0xFFE1 && scan == 0x36) scan = 0x2A;
    *virtual_key = vk;
    *key_data = (scan << kKeyScanShift) | (extended ? kKeyExtended : 0);
    return true;
}
