// The headless widgets: each window and control keeps what the system's widget would hold
// (visibility, enabled and read-only states, the text with its caret, the check state, the
// items and the selection, font and icon), and the input script's actions change them as a
// user's mouse and keyboard would, sending the same notifications.
#include <cstring>

#include "platform/controls.h"
#include "startup/base/memory.h"

// Two callers work on one set of widgets: the program reaches them by handle through
// HeadlessControls, the input script by number through the Widgets table. Calls through the
// interface change state silently, apart from Press; a script action first checks that its target
// can be reached, then changes it and reports through these hooks. A hook left null is skipped. A
// focus hook may destroy the very widget being handled, so code that goes on afterwards looks its
// number up again first. The main window has no widget here: number 0 and the null handle mean it,
// and MainEnabled and FocusedNumber carry its state.
ControlEventHooks ControlEvents = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// A platform without a control table of its own gets the headless one, so callers need no null
// check.
const PlatformControls& Controls() {
    const PlatformControls* own = CurrentPlatform->controls;
    return own != nullptr ? *own : HeadlessControls;
}

namespace {

// A growable byte string in the memory manager, always zero-terminated.
struct Bytes {
    char* data;
    int32_t length;
};

// The new copy is made before the old bytes are freed, so `text` may point into the string being
// replaced. Null becomes an empty string with real storage, one zero byte.
void SetBytes(Bytes* b, const char* text) {
    int32_t n = text != nullptr ? int32_t(std::strlen(text)) : 0;
    char* data = static_cast<char*>(Allocate(n + 1));
    if (n > 0) std::memcpy(data, text, size_t(n));
    data[n] = 0;
    if (b->data != nullptr) Free(b->data);
    b->data = data;
    b->length = n;
}

// Leaves the string in its zeroed state, so it can be filled again with SetBytes or freed twice
// without harm.
void FreeBytes(Bytes* b) {
    if (b->data != nullptr) Free(b->data);
    b->data = nullptr;
    b->length = 0;
}

// A widget that was never given a text has null data; readers get "" instead.
const char* TextOf(const Bytes& b) {
    return b.data != nullptr ? b.data : "";
}

// Characters of UTF-8 text: caret positions count characters, as the system's do.
int32_t CharacterCount(const char* text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. "aé" is the three bytes
    // 61 C3 A9: 61 and C3 count, A9 does not, so the result is 2.
    int32_t n = 0;
    for (const char* p = text; *p != 0; ++p) {
        if ((uint8_t(*p) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// The widget owns its text, its item array and each item's bytes; FreeWidget releases them. The
// parent is kept as a number, not a pointer, so a destroyed parent is found missing rather than
// followed.
struct Widget {
    int32_t number;
    int32_t kind;
    int32_t parent;  // window number of the parent; 0 the main window
    bool visible;
    bool enabled;
    bool read_only;
    bool bold;
    bool fixed_pitch;
    PlatformRect rect;
    Bytes text;
    // Counted in characters, not bytes, from 0 to the length of the text.
    int32_t caret;
    int32_t check;
    // Room for item_capacity strings, of which the first item_count are in use.
    Bytes* items;
    int32_t item_count;
    int32_t item_capacity;
    // Index into items, or -1 when nothing is selected.
    int32_t selected;
    void* icon;
    // Counts the program's SetText calls only; typing and list selection change the text without
    // adding to it.
    int32_t text_sets;
};

// Widgets by window number.
Widget** Widgets = nullptr;
int32_t WidgetCapacity = 0;
bool MainEnabled = true;
int32_t FocusedNumber = 0;  // the widget with the focus; 0 the main window, -1 none

Widget* WidgetOf(void* handle) {
    return static_cast<Widget*>(handle);
}

// Number 0, the main window, gives null like an unknown number, so callers must deal with 0 before
// they ask.
Widget* WidgetNumbered(int32_t number) {
    if (number <= 0 || number >= WidgetCapacity) return nullptr;
    return Widgets[number];
}

// The table is indexed directly by number and grows by doubling: with 64 slots, number 130 takes
// it past 128 to 256. New slots must be null, since a null slot is how a free number is
// recognised. A number already in use is taken over by the newer widget.
void Register(Widget* w) {
    if (w->number >= WidgetCapacity) {
        int32_t capacity = WidgetCapacity == 0 ? 64 : WidgetCapacity;
        while (capacity <= w->number) capacity *= 2;
        auto* grown = static_cast<Widget**>(Allocate(int32_t(size_t(capacity) * sizeof(Widget*))));
        for (int32_t k = 0; k < capacity; ++k) grown[k] = k < WidgetCapacity ? Widgets[k] : nullptr;
        if (Widgets != nullptr) Free(Widgets);
        Widgets = grown;
        WidgetCapacity = capacity;
    }
    Widgets[w->number] = w;
}

// Zeroed memory makes a new widget hidden, writable and without text or items; only `enabled` and
// `selected` need other starting values. A number of 0 or less is not registered, so such a widget
// is reachable by its handle but not from a script.
Widget* NewWidget(int32_t number, int32_t kind, int32_t parent, PlatformRect rect) {
    auto* w = static_cast<Widget*>(Allocate(int32_t(sizeof(Widget))));
    std::memset(static_cast<void*>(w), 0, sizeof(Widget));
    w->number = number;
    w->kind = kind;
    w->parent = parent;
    w->enabled = true;
    w->rect = rect;
    w->selected = -1;
    if (number > 0) Register(w);
    return w;
}

void FreeWidget(Widget* w) {
    // The slot is cleared only if it still holds this widget, because a newer one may have
    // registered under the same number.
    if (w->number > 0 && w->number < WidgetCapacity && Widgets[w->number] == w) {
        Widgets[w->number] = nullptr;
    }
    // The focus goes to nothing rather than back to the main window, and no notification is sent.
    if (FocusedNumber == w->number) FocusedNumber = -1;
    FreeBytes(&w->text);
    for (int32_t k = 0; k < w->item_count; ++k) FreeBytes(&w->items[k]);
    if (w->items != nullptr) Free(w->items);
    Free(w);
}

void Notify(int32_t number, int32_t code) {
    if (ControlEvents.notify != nullptr) ControlEvents.notify(number, code);
}

bool IsEdit(int32_t kind) {
    return kind == kKindEdit || kind == kKindMemo;
}
bool HasEditField(int32_t kind) {
    return kind == kKindComboBox || kind == kKindComboEdit;
}
bool IsList(int32_t kind) {
    return kind == kKindListBox || kind == kKindComboBox || kind == kKindComboList ||
           kind == kKindComboEdit;
}

// A window can be used while it and every window it stands on are shown and not blocked.
bool WindowUsable(int32_t number) {
    // The step limit ends the walk with false even if parent numbers form a ring.
    for (int32_t guard = 0; guard <= WidgetCapacity; ++guard) {
        if (number == 0) return MainEnabled;
        Widget* w = WidgetNumbered(number);
        if (w == nullptr || !w->visible || !w->enabled) return false;
        // The walk stops at the first window or dialog, so the state of whatever owns that window
        // is not looked at here. A control in a group box on window 5 needs the box and window 5
        // shown and enabled, no more.
        if (w->kind == kKindWindow || w->kind == kKindDialog) return true;
        number = w->parent;
    }
    return false;
}

// A control the pointer can reach: shown, enabled (a read-only text field still takes the
// focus), on a usable window.
bool Reachable(const Widget* w) {
    return w->visible && w->enabled && WindowUsable(w->parent);
}

// The focus moves to the widget, with the notification its kind sends.
void TakeFocus(Widget* w) {
    // A widget that already has the focus sends no second notification.
    if (FocusedNumber == w->number) return;
    // Set before the hooks run, so that a handler sees the new focus. The handler may also destroy
    // `w`, so nothing here touches it after the call.
    FocusedNumber = w->number;
    switch (w->kind) {
        case kKindWindow:
        case kKindDialog:
            if (ControlEvents.focus != nullptr) ControlEvents.focus(w->number);
            break;
        case kKindEdit:
        case kKindMemo:
            Notify(w->number, kNotifyEditFocus);
            break;
        case kKindListBox:
            Notify(w->number, kNotifyListFocus);
            break;
        case kKindComboBox:
        case kKindComboList:
        case kKindComboEdit:
            Notify(w->number, kNotifyComboFocus);
            break;
        default:
            Notify(w->number, kNotifyButtonFocus);
            break;
    }
}

// What a button does with a click, as the system's automatic buttons do.
void ClickButton(Widget* w) {
    // The state changes before the notification, so the handler reads the new one. A three-state
    // box goes from unchecked to checked, to indeterminate and back to unchecked.
    switch (w->kind) {
        case kKindCheckBox:
            w->check = w->check == kChecked ? kUnchecked : kChecked;
            break;
        case kKindCheckBox3:
            w->check = w->check == kUnchecked ? kChecked
                       : w->check == kChecked ? kIndeterminate
                                              : kUnchecked;
            break;
        case kKindRadio:
        case kKindRadioGroup:
            w->check = kChecked;
            break;
        default:
            break;  // push buttons; the icon button's state is the program's
    }
    Notify(w->number, kNotifyClicked);
}

// Matches exact bytes and returns the first of equal items, or -1. The length is compared first,
// which also keeps memcmp inside the item.
int32_t FindItem(const Widget* w, const char* text, int32_t n) {
    for (int32_t k = 0; k < w->item_count; ++k) {
        const Bytes& item = w->items[k];
        if (item.length == n && std::memcmp(TextOf(item), text, size_t(n)) == 0) return k;
    }
    return -1;
}

// ---- the interface ----

void* CreateWindow(int32_t number, int32_t kind, void* owner, PlatformRect outer) {
    int32_t parent = owner != nullptr ? WidgetOf(owner)->number : 0;
    return NewWidget(number, kind, parent, outer);
}

void* CreateControl(int32_t number, int32_t kind, void* parent, PlatformRect rect) {
    int32_t parent_number = parent != nullptr ? WidgetOf(parent)->number : 0;
    return NewWidget(number, kind, parent_number, rect);
}

void Destroy(void* handle) {
    if (handle != nullptr) FreeWidget(WidgetOf(handle));
}

void Show(void* handle, bool show) {
    if (handle != nullptr) WidgetOf(handle)->visible = show;
}

void SetRect(void* handle, PlatformRect rect) {
    if (handle != nullptr) WidgetOf(handle)->rect = rect;
}

PlatformRect WindowRect(void* handle) {
    // The null handle is the main window, whose rectangle the current platform holds.
    if (handle == nullptr) return CurrentPlatform->window->window_rect();
    return WidgetOf(handle)->rect;
}

void ClientSize(void* handle, int32_t* width, int32_t* height) {
    // No window frames: the client area is the whole rectangle.
    PlatformRect r = WindowRect(handle);
    *width = r.width;
    *height = r.height;
}

void SetEnabled(void* handle, bool enabled) {
    if (handle == nullptr) {
        // WindowUsable reads this for controls that stand on the main window, so a false here also
        // stops script actions on them.
        MainEnabled = enabled;
    } else {
        WidgetOf(handle)->enabled = enabled;
    }
}

void SetReadOnly(void* handle, bool read_only) {
    if (handle != nullptr) WidgetOf(handle)->read_only = read_only;
}

void SetFocus(void* handle) {
    // A focus set by the program moves silently; TakeFocus is the path that notifies.
    FocusedNumber = handle != nullptr ? WidgetOf(handle)->number : 0;
}

void SetText(void* handle, const char* text) {
    if (handle == nullptr) return;
    Widget* w = WidgetOf(handle);
    SetBytes(&w->text, text);
    ++w->text_sets;
    // The system puts the caret at the start of a text set by the program.
    w->caret = 0;
}

const char* GetText(void* handle) {
    return handle != nullptr ? TextOf(WidgetOf(handle)->text) : "";
}

int32_t SelectionStart(void* handle) {
    return handle != nullptr ? WidgetOf(handle)->caret : 0;
}

void SetCaret(void* handle, int32_t position) {
    if (handle == nullptr) return;
    Widget* w = WidgetOf(handle);
    int32_t n = CharacterCount(TextOf(w->text));
    // Clamped to the text: for "abc", position 5 becomes 3 and -1 becomes 0.
    w->caret = position < 0 ? 0 : position > n ? n : position;
}

void SetCheck(void* handle, int32_t state) {
    if (handle != nullptr) WidgetOf(handle)->check = state;
}

int32_t CheckStateOf(void* handle) {
    return handle != nullptr ? WidgetOf(handle)->check : kUnchecked;
}

void SetFont(void* handle, bool bold, bool fixed_pitch) {
    if (handle == nullptr) return;
    WidgetOf(handle)->bold = bold;
    WidgetOf(handle)->fixed_pitch = fixed_pitch;
}

// Works like a click by the program itself: it needs the button enabled, but not visible, and
// leaves the focus where it is.
void Press(void* handle) {
    if (handle == nullptr) return;
    Widget* w = WidgetOf(handle);
    if (w->enabled) ClickButton(w);
}

void ListAdd(void* handle, const char* item) {
    if (handle == nullptr) return;
    Widget* w = WidgetOf(handle);
    if (w->item_count == w->item_capacity) {
        int32_t capacity = w->item_capacity == 0 ? 8 : w->item_capacity * 2;
        auto* grown = static_cast<Bytes*>(Allocate(int32_t(size_t(capacity) * sizeof(Bytes))));
        // Only the string records move to the larger array; the item bytes stay where they are, so
        // freeing the old array must not free them.
        for (int32_t k = 0; k < w->item_count; ++k) grown[k] = w->items[k];
        if (w->items != nullptr) Free(w->items);
        w->items = grown;
        w->item_capacity = capacity;
    }
    Bytes& slot = w->items[w->item_count++];
    // The slot must be emptied first: grown memory is not cleared, and SetBytes would free
    // whatever pointer it found there.
    slot = {nullptr, 0};
    SetBytes(&slot, item);
}

void ListClear(void* handle) {
    if (handle == nullptr) return;
    Widget* w = WidgetOf(handle);
    for (int32_t k = 0; k < w->item_count; ++k) FreeBytes(&w->items[k]);
    // The array keeps its capacity for the next items, and the widget's text is left as it was.
    w->item_count = 0;
    w->selected = -1;
}

int32_t ListCount(void* handle) {
    return handle != nullptr ? WidgetOf(handle)->item_count : 0;
}

const char* ListItem(void* handle, int32_t index) {
    if (handle == nullptr) return "";
    Widget* w = WidgetOf(handle);
    return index >= 0 && index < w->item_count ? TextOf(w->items[index]) : "";
}

int32_t ListSelected(void* handle) {
    return handle != nullptr ? WidgetOf(handle)->selected : -1;
}

void ListSelect(void* handle, int32_t index) {
    if (handle == nullptr) return;
    Widget* w = WidgetOf(handle);
    // An index outside the list is ignored and the old selection stays, so -1 does not clear it.
    if (index < 0 || index >= w->item_count) return;
    w->selected = index;
    // Combo boxes with an edit field also show the chosen item as their text. No notification is
    // sent from here; the script's select action sends its own.
    if (HasEditField(w->kind)) {
        SetBytes(&w->text, TextOf(w->items[index]));
        w->caret = 0;
    }
}

// A handle that names nothing but is told apart from none.
uint8_t IconTokens[1];

// The pixels are ignored and every icon gets the same address, so a test can tell that an icon is
// set but not which one.
void* MakeIcon(const uint32_t*) {
    return IconTokens;
}

void ReleaseIcon(void*) {}

void SetIcon(void* handle, void* icon) {
    if (handle != nullptr) WidgetOf(handle)->icon = icon;
}

}  // namespace

// The entries are matched by position, so their order must follow the fields of PlatformControls.
const PlatformControls HeadlessControls = {
    CreateWindow, CreateControl, Destroy,    Show,     SetRect,     WindowRect,     ClientSize,
    SetEnabled,   SetReadOnly,   SetFocus,   SetText,  GetText,     SelectionStart, SetCaret,
    SetCheck,     CheckStateOf,  SetFont,    Press,    ListAdd,     ListClear,      ListCount,
    ListItem,     ListSelected,  ListSelect, MakeIcon, ReleaseIcon, SetIcon,
};

void HeadlessControlAction(ControlAction action, int32_t number, const char* text,
                           int32_t text_bytes) {
    // Recording comes before all checks, so an action that then has no effect is recorded too.
    if (ControlEvents.record != nullptr) {
        // Indexed by the value of ControlAction, so the order must match that enum.
        static const char* const kVerbs[] = {"click", "type", "select", "close"};
        bool texted = action == ControlAction::kType || action == ControlAction::kSelect;
        char* copy = nullptr;
        if (texted) {
            // Script text comes with a length, so the hook gets a zero-terminated copy. It is
            // freed right after the call; a hook that keeps the text needs its own copy. Click and
            // close pass null.
            copy = static_cast<char*>(Allocate(text_bytes + 1));
            if (text_bytes > 0) std::memcpy(copy, text, size_t(text_bytes));
            copy[text_bytes] = 0;
        }
        ControlEvents.record(kVerbs[int32_t(action)], number, copy);
        if (copy != nullptr) Free(copy);
    }
    // The main window reacts only to a click, and only when it is enabled and not already focused.
    if (number == 0) {
        // A click on the main window's own area gives it the focus.
        if (action == ControlAction::kClick && MainEnabled && FocusedNumber != 0) {
            HeadlessMainWindowFocused();
        }
        return;
    }
    Widget* w = WidgetNumbered(number);
    if (w == nullptr) return;
    bool window = w->kind == kKindWindow || w->kind == kKindDialog;
    if (window) {
        if (!WindowUsable(number)) return;
        if (action == ControlAction::kClick) TakeFocus(w);
        // Only a window of kind 0 has a close box.
        if (action == ControlAction::kClose && w->kind == kKindWindow &&
            ControlEvents.close != nullptr) {
            // The hook is only told of the request; the window stays until something calls
            // Destroy.
            ControlEvents.close(number);
        }
        return;
    }
    if (!Reachable(w)) return;
    switch (action) {
        case ControlAction::kClick:
            if (w->kind == kKindLabel || w->kind == kKindIcon) {
                Notify(number, kNotifyClicked);  // labels and icons take no focus
            } else if (w->kind != kKindGroupBox) {
                TakeFocus(w);
                // The focus notification may have closed it.
                if (WidgetNumbered(number) != w) return;
                // Relies on the order of the kind constants: those up to kKindRadioGroup are
                // clicked, while later ones, such as lists and text fields, only take the focus.
                // `enabled` is tested again because the focus handler may have changed it.
                if (w->kind <= kKindRadioGroup && w->enabled) ClickButton(w);
            }
            break;
        case ControlAction::kType: {
            if (!IsEdit(w->kind) && !HasEditField(w->kind)) return;
            TakeFocus(w);
            // A read-only field still takes the focus, but its text stays and no change is
            // reported.
            if (WidgetNumbered(number) != w || w->read_only) return;
            // The text the script gives up to a zero byte, as a text field holds it.
            char* typed = static_cast<char*>(Allocate(text_bytes + 1));
            if (text_bytes > 0) std::memcpy(typed, text, size_t(text_bytes));
            typed[text_bytes] = 0;
            SetBytes(&w->text, typed);
            Free(typed);
            // Typing leaves the caret after the last character, whereas SetText puts it at the
            // start.
            w->caret = CharacterCount(TextOf(w->text));
            Notify(number, IsEdit(w->kind) ? kNotifyEditChange : kNotifyComboEditChange);
            break;
        }
        case ControlAction::kSelect: {
            if (!IsList(w->kind)) return;
            int32_t k = FindItem(w, text, text_bytes);
            // Text that matches no item drops the whole action, before the focus moves.
            if (k < 0) return;
            TakeFocus(w);
            if (WidgetNumbered(number) != w) return;
            ListSelect(w, k);
            // Sent even when the item was already the selected one.
            Notify(number, kNotifySelectionChange);
            break;
        }
        case ControlAction::kClose:
            break;  // controls have no close box
    }
}

// For an unknown number, and for 0, the result is false and `*view` is left untouched.
bool HeadlessControlOf(int32_t number, HeadlessControlView* view) {
    Widget* w = WidgetNumbered(number);
    if (w == nullptr) return false;
    *view = {w->kind,  w->visible,     w->enabled,  w->read_only,    FocusedNumber == number,
             w->bold,  w->fixed_pitch, w->rect,     TextOf(w->text), w->caret,
             w->check, w->item_count,  w->selected, w->icon,         w->text_sets};
    return true;
}

// Notifies even if the main window already has the focus; a caller that wants only real changes
// checks first, as HeadlessControlAction does.
void HeadlessMainWindowFocused() {
    FocusedNumber = 0;
    if (ControlEvents.focus != nullptr) ControlEvents.focus(0);
}

bool HeadlessMainWindowEnabled() {
    return MainEnabled;
}

void ResetHeadlessControls() {
    // Frees the registered widgets; the hooks in ControlEvents are left in place.
    for (int32_t k = 0; k < WidgetCapacity; ++k) {
        if (Widgets[k] != nullptr) FreeWidget(Widgets[k]);
    }
    if (Widgets != nullptr) Free(Widgets);
    Widgets = nullptr;
    // Must drop to 0 together with the table, or WidgetNumbered would index a null pointer. The
    // next Register starts again at 64 slots.
    WidgetCapacity = 0;
    MainEnabled = true;
    // Has to follow the loop, because FreeWidget sets the focus to -1 when it frees the focused
    // widget.
    FocusedNumber = 0;
}
