// The program's own windows and the standard controls on the platform: top-level windows
// stacked over their owner, and push buttons, check boxes, radio buttons, text fields, lists,
// combo boxes, group frames, labels and icons inside the main window or such a window. The
// core keeps each one's record in the window table and reaches the platform's widget through
// the handle this interface gives; the widget tells the core what the user did through the
// hooks of ControlEvents, inside the pump, as the system's notification messages would.
// Two realisations: Qt 6 Widgets (platform/desktop/) and the headless one, which keeps the
// widgets' state so that the same machinery runs without a display, driven by the input
// script's click, type, select and close lines.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// What a widget is, by the window kinds of the window table.
enum ControlKind : int32_t {
    kKindWindow = 0,         // a window with a close box
    kKindDialog = 1,         // a dialog window: a caption, no close box
    kKindButton = 2,         // push button
    kKindDefaultButton = 3,  // default push button
    kKindIconButton = 4,     // push-like button showing an icon; three states set by the program
    kKindCheckBox = 5,       // two-state check box, toggled by the user
    kKindCheckBox3 = 6,      // three-state check box: unchecked, checked, indeterminate
    kKindRadio = 7,          // radio button continuing a group
    kKindRadioGroup = 8,     // radio button starting a group
    kKindEdit = 9,           // single-line text field
    kKindMemo = 10,          // multi-line text field
    kKindGroupBox = 11,      // group frame with a title
    kKindListBox = 12,       // list
    kKindComboBox = 13,      // list with an edit field above it
    kKindComboList = 14,     // drop-down list
    kKindComboEdit = 15,     // drop-down combo box with an edit field
    kKindLabel = 16,         // text label
    kKindIcon = 17,          // icon
    kKindCount = 18,
};

// Notification codes a widget sends, as the system's controls send them to their window.
enum ControlNotification : int32_t {
    kNotifyClicked = 0,          // a button or a label was clicked
    kNotifySelectionChange = 1,  // a list's selection changed; a label double-clicked
    kNotifyDoubleClick = 2,      // double click in a list or combo box
    kNotifyComboFocus = 3,       // a combo box got the keyboard focus
    kNotifyListFocus = 4,        // a list got the focus
    kNotifyComboEditChange = 5,  // the edit field of a combo box changed; a button
                                 // double-clicked
    kNotifyButtonFocus = 6,      // a button got the focus
    kNotifyEditFocus = 0x100,    // a text field got the focus
    kNotifyEditChange = 0x300,   // a text field's text changed
};

// Check states of buttons.
enum CheckState : int32_t { kUnchecked = 0, kChecked = 1, kIndeterminate = 2 };

// Key data bit of a key-down event: Shift was held when the key was pressed. The window
// system's key data leaves this bit unused; the desktop sets it on the keys it hands to the
// controls, so that Shift+Tab goes back although the Shift key of a program window's
// keyboard reaches no key table.
inline constexpr int32_t kKeyShiftAtPress = 1 << 28;

// What the widgets report to the core (set by the core; a null hook is not called).
struct ControlEventHooks {
    void (*notify)(int32_t number, int32_t code);  // a control's notification
    void (*focus)(int32_t number);                 // a window got the keyboard focus itself
    void (*close)(int32_t number);                 // the close box of a program window
    void (*moved)(int32_t number);                 // the user moved a program window
    // True while the keyboard goes to the controls.
    bool (*keys_to_controls)();
    // A key of a widget while the controls take the keyboard, as the window system delivers
    // it (not through the event queue): written to a recording, and a key-down given to the
    // control navigation. True when the navigation consumed it.
    bool (*key)(const PlatformEvent& event);
    // A user's action on a widget that a recording writes down: verb "click", "type",
    // "select" or "close", the window number and for type and select the text (UTF-8).
    void (*record)(const char* verb, int32_t number, const char* text);
};
extern ControlEventHooks ControlEvents;

// Handles name widgets; a null handle names the main window (and, for a control's parent,
// the main window's client area).
struct PlatformControls {
    // A program window, hidden, its outer rectangle in screen coordinates, stacked over
    // `owner`. `number` is its window number, reported back through the hooks.
    void* (*create_window)(int32_t number, int32_t kind, void* owner, PlatformRect outer);
    // A control of `kind`, hidden, at `rect` in its parent's client area.
    void* (*create_control)(int32_t number, int32_t kind, void* parent, PlatformRect rect);
    void (*destroy)(void* handle);
    void (*show)(void* handle, bool show);
    // Windows: the outer rectangle on the screen; controls: in the parent's client area.
    void (*set_rect)(void* handle, PlatformRect rect);
    PlatformRect (*window_rect)(void* handle);
    void (*client_size)(void* handle, int32_t* width, int32_t* height);
    // A window blocked by a window over it, or a disabled control; null: the main window.
    void (*set_enabled)(void* handle, bool enabled);
    void (*set_read_only)(void* handle, bool read_only);  // text fields
    void (*set_focus)(void* handle);
    // The caption of a window, the text of a control (UTF-8, up to the first zero byte;
    // text fields and lists separate lines by "\r\n").
    void (*set_text)(void* handle, const char* text);
    // The text as the widget has it now: UTF-8, valid until the next call.
    const char* (*text)(void* handle);
    // Text fields and the edit fields of combo boxes: the selection's start, in characters;
    // placing the caret there (limited to the text) selects nothing.
    int32_t (*selection_start)(void* handle);
    void (*set_caret)(void* handle, int32_t position);
    void (*set_check)(void* handle, int32_t state);  // CheckState
    int32_t (*check_state)(void* handle);
    void (*set_font)(void* handle, bool bold, bool fixed_pitch);
    // The keyboard's press of a push button (Space down and up): the button sends its click.
    void (*press)(void* handle);
    // Lists and combo boxes.
    void (*list_add)(void* handle, const char* item);
    void (*list_clear)(void* handle);
    int32_t (*list_count)(void* handle);
    const char* (*list_item)(void* handle, int32_t index);  // UTF-8, valid until the next call
    int32_t (*list_selected)(void* handle);                 // -1: nothing selected
    void (*list_select)(void* handle, int32_t index);       // the edit field shows the item
    // Window icons: made from 32 x 32 pixels 0xAARRGGBB, rows top-down; released once the
    // icon that holds it is freed. set_icon shows one on a window, an icon button or an
    // icon control (null: none).
    void* (*make_icon)(const uint32_t* argb);
    void (*release_icon)(void* icon);
    void (*set_icon)(void* handle, void* icon);
};

// The realisation in use: the platform's own, or the headless one when it has none.
const PlatformControls& Controls();

extern const PlatformControls HeadlessControls;

// ---- the headless widgets ----

// What the user does to a widget in an input script.
enum class ControlAction : int32_t {
    kClick,   // a click on control or window `number`
    kType,    // the user replaces the text of a text field or a combo box's edit field
    kSelect,  // the user selects the first item of a list or combo box equal to the text
    kClose,   // the close box of window `number`
};
// Performs the action on the headless widgets as a user would, sending the notifications;
// an action on a widget that does not exist, is hidden, disabled or blocked does nothing.
// `text` is UTF-8.
void HeadlessControlAction(ControlAction action, int32_t number, const char* text,
                           int32_t text_bytes);

// A headless widget's state, for tests; null when `number` has no widget.
struct HeadlessControlView {
    int32_t kind;
    bool visible;
    bool enabled;
    bool read_only;
    bool focused;
    bool bold;
    bool fixed_pitch;
    PlatformRect rect;
    const char* text;  // UTF-8
    int32_t caret;
    int32_t check;
    int32_t item_count;
    int32_t selected;
    void* icon;
    int32_t text_sets;  // times the program set the text
};
bool HeadlessControlOf(int32_t number, HeadlessControlView* view);
// The main window took the focus itself (its controls then have none).
void HeadlessMainWindowFocused();
// False while a window over the main window blocks it.
bool HeadlessMainWindowEnabled();
// Forgets every headless widget (a new run, and tests).
void ResetHeadlessControls();
