#include "display/controls.h"

#include <algorithm>

#include "display/icon_handles.h"
#include "display/input.h"
#include "display/input_script.h"
#include "display/main_window.h"
#include "display/run_loop.h"
#include "display/window_table.h"
#include "engine/control.h"
#include "graphics/media/icon.h"
#include "platform/controls.h"
#include "startup/base/process.h"
#include "values/text/codepage.h"

ControlsState ControlState = {-1, 0, 0};

namespace {

constexpr ControlKindInfo kKinds[kKindCount] = {
    {0, 0, false},    {0, 0, false},    {80, 24, true},   {80, 24, true},   {40, 40, true},
    {128, 16, true},  {128, 16, true},  {128, 16, false}, {128, 16, true},  {128, 21, true},
    {160, 73, true},  {192, 96, false}, {128, 192, true}, {128, 192, true}, {128, 192, true},
    {128, 192, true}, {128, 16, false}, {32, 32, false},
};

const PlatformControls& P() {
    return Controls();
}

// The window's platform handle; null for the main window.
void* HandleOf(int32_t number) {
    return WindowAt(number).handle;
}

int32_t KindOf(int32_t number) {
    return WindowEntryInUse(number) ? WindowAt(number).kind : -1;
}

bool IsWindowKind(int32_t kind) {
    return kind == kKindWindow || kind == kKindDialog;
}
bool IsPushButton(int32_t kind) {
    return kind >= kKindButton && kind <= kKindIconButton;
}
bool IsRadio(int32_t kind) {
    return kind == kKindRadio || kind == kKindRadioGroup;
}
bool IsTextField(int32_t kind) {
    return kind == kKindEdit || kind == kKindMemo;
}

int32_t ClampToInt32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Pixels of a value in map units: round(v × 32), halves to even.
int32_t PixelsOf(double map_units) {
    return RoundHalfEven(map_units * 32);
}

// The steps a ring walk may take: every entry at most once.
int32_t RingGuard() {
    return WindowTable.capacity + 1;
}

// The ring's neighbours.
int32_t Next(int32_t number) {
    return WindowAt(number).next;
}
int32_t Previous(int32_t number) {
    return WindowAt(number).previous;
}

// The first radio button of the group `number` belongs to: back over the kind-7 buttons,
// to the kind-8 button that starts it when there is one.
int32_t RadioGroupStart(int32_t number) {
    int32_t start = number;
    for (int32_t guard = RingGuard(); guard > 0 && KindOf(start) == kKindRadio; --guard) {
        int32_t before = Previous(start);
        if (!IsRadio(KindOf(before))) break;
        start = before;
    }
    return start;
}

// The group's last member: forward over the kind-7 buttons after `start`.
int32_t RadioGroupEnd(int32_t start) {
    int32_t end = start;
    for (int32_t guard = RingGuard(); guard > 0 && KindOf(Next(end)) == kKindRadio; --guard) {
        end = Next(end);
        if (end == start) break;
    }
    return end;
}

// The focus goes to window or control `number`, as far as the program and the platform know.
void SetFocusTo(int32_t number) {
    ControlState.focused = number;
    if (number == 0) {
        CurrentPlatform->window->set_focus();
        P().set_focus(nullptr);
    } else {
        P().set_focus(HandleOf(number));
    }
}

bool TabTarget(int32_t number) {
    const WindowRecord& r = WindowAt(number);
    return r.kind >= kKindButton && r.tab_stop != 0 && r.disabled == 0;
}

// A radio group's stand-in for the focus: its last checked, enabled button; the group's
// first button when none is.
int32_t RadioFocusOf(int32_t group_start) {
    int32_t chosen = group_start;
    int32_t k = group_start;
    int32_t end = RadioGroupEnd(group_start);
    for (int32_t guard = RingGuard(); guard > 0; --guard) {
        const WindowRecord& r = WindowAt(k);
        if (r.checked != 0 && r.disabled == 0) chosen = k;
        if (k == end) break;
        k = Next(k);
    }
    return chosen;
}

// Where a focus walk starts: the focused window, or the owner when that entry is free.
int32_t FocusStart() {
    return WindowEntryInUse(ControlState.focused) ? ControlState.focused : OwnerWindow;
}

void FocusFound(int32_t found) {
    if (KindOf(found) == kKindRadioGroup) found = RadioFocusOf(found);
    SetFocusTo(found);
}

// Presses a push button as the Space key does: the button reports its click.
void PressButton(int32_t number) {
    P().press(HandleOf(number));
}

// The current window's record; null when there is none.
WindowRecord* Current() {
    return HasCurrentWindow() ? &WindowAt(ControlState.current) : nullptr;
}

// The window's rectangle and client size as the platform reports them.
void RefreshProgramWindow(int32_t number) {
    WindowRecord& r = WindowAt(number);
    PlatformRect rect = P().window_rect(r.handle);
    r.x = rect.x;
    r.y = rect.y;
    r.width = rect.width;
    r.height = rect.height;
    P().client_size(r.handle, &r.client_width, &r.client_height);
}

// The height of the area y counts in: the parent's client area, the screen for windows.
int32_t ParentHeight(const WindowRecord& r) {
    if (IsWindowKind(r.kind)) return ScreenHeight_pixels;
    return WindowEntryInUse(r.parent) ? WindowAt(r.parent).client_height : 0;
}

void MoveWindowTo(int32_t number) {
    WindowRecord& r = WindowAt(number);
    PlatformRect rect = {r.x, r.y, r.width, r.height};
    if (IsWindowKind(r.kind)) {
        // Mended: the system never made a window larger than the screen, but here a huge
        // size took gigabytes for the window's pixels (and the frame's scaler); a window's
        // size is limited to 1 pixel … the screen size, as the system limits it.
        rect.width = std::clamp(rect.width, 1, std::max(ScreenWidth_pixels, 1));
        rect.height = std::clamp(rect.height, 1, std::max(ScreenHeight_pixels, 1));
    }
    if (number == 0) {
        CurrentPlatform->window->set_window_rect(rect);
        Relayout(0);
    } else if (IsWindowKind(r.kind)) {
        P().set_rect(r.handle, rect);
        RefreshProgramWindow(number);
    } else {
        P().set_rect(r.handle, rect);
    }
}

// Fonts: the stock font the bold and fixed-pitch bytes choose; icons show no text.
void SelectFont(int32_t number) {
    const WindowRecord& r = WindowAt(number);
    if (r.kind < kKindButton || r.kind == kKindIcon) return;
    P().set_font(r.handle, r.bold != 0, r.fixed_pitch != 0);
}

// The index of the first item beginning with `t` (letter case aside), from the top; -1
// when none does.
int32_t FindItemStartingWith(void* handle, const Text& t) {
    int32_t count = P().list_count(handle);
    for (int32_t i = 0; i < count; ++i) {
        Text item = Text::FromUtf8(P().list_item(handle, i));
        if (item.Length() < t.Length()) continue;
        bool same = true;
        for (int32_t k = 0; k < t.Length() && same; ++k) {
            same =
                CodePageToUpper(uint8_t(item.Bytes()[k])) == CodePageToUpper(uint8_t(t.Bytes()[k]));
        }
        if (same) return i;
    }
    return -1;
}

void SelectStringIn(void* handle, const Text& t) {
    int32_t found = FindItemStartingWith(handle, t);
    if (found >= 0) P().list_select(handle, found);
}

// ---- the platform's reports ----

void NotifyHook(int32_t number, int32_t code) {
    OnControlNotify(number, code);
}

void FocusHook(int32_t number) {
    if (!WindowEntryInUse(number)) return;
    // A program window that comes to the front (shown before its controls were made, or
    // activated again) gives the keyboard back to its control that has the focus, as far as
    // the program knows; the window itself holds it only when none of its controls does.
    int32_t focused = ControlState.focused;
    if (number != 0 && focused != number && KindOf(focused) >= kKindButton &&
        WindowAt(focused).parent == number) {
        P().set_focus(HandleOf(focused));
        return;
    }
    ControlState.focused = number;
}

void CloseHook(int32_t number) {
    // The close box of a window: closing it as the program would.
    if (number != 0 && IsWindowKind(KindOf(number))) CloseWindow(number);
}

void MovedHook(int32_t number) {
    // A window that is still being made has no handle yet; its maker reads its geometry.
    if (number != 0 && IsWindowKind(KindOf(number)) && HandleOf(number) != nullptr) {
        RefreshProgramWindow(number);
    }
}

bool KeyHook(const PlatformEvent& e) {
    // It came with the input of the next tick.
    PlatformEvent key = e;
    key.tick = ElapsedTicks + 1;
    RecordEvent(key);
    if (key.kind != PlatformEventKind::kKeyDown || !InputGoesToControls()) return false;
    return ControlInputFilter(key);
}

void RecordHook(const char* verb, int32_t number, const char* text) {
    RecordControlAction(verb, number, text);
}

}  // namespace

void InstallControlHooks() {
    ControlEvents.notify = NotifyHook;
    ControlEvents.focus = FocusHook;
    ControlEvents.close = CloseHook;
    ControlEvents.moved = MovedHook;
    ControlEvents.keys_to_controls = InputGoesToControls;
    ControlEvents.key = KeyHook;
    ControlEvents.record = RecordHook;
    FilterControlInput = ControlInputFilter;
}

namespace {

// Takes a table entry for a new window or control of `kind` owned by the owner window; -1
// when there is no main window to own it.
int32_t TakeEntry(int32_t kind) {
    if (!WindowEntryInUse(OwnerWindow)) OwnerWindow = 0;
    if (!WindowEntryInUse(0)) return -1;
    InstallControlHooks();
    int32_t number = NewWindowEntry();
    ControlState.current = number;
    WindowRecord& r = WindowAt(number);
    r.parent = OwnerWindow;
    r.kind = kind;
    return number;
}

// Closes control `number`, which is in use.
void CloseControl(int32_t number) {
    WindowRecord& r = WindowAt(number);
    int32_t parent = r.parent;
    P().destroy(r.handle);
    r.handle = nullptr;
    if (ControlState.focused == number) {
        FocusNext();
        // Mended: with no other control to take it, the focus named the freed entry, which
        // the next new control reuses; the window itself has it.
        if (ControlState.focused == number) {
            ControlState.focused = WindowEntryInUse(parent) ? parent : 0;
        }
    }
    WindowAt(Previous(number)).next = Next(number);
    WindowAt(Next(number)).previous = Previous(number);
    r.next = r.previous = number;
    if (parent == 0 && Next(0) == 0) SetControlMode(false);
}

// The highest-numbered entry whose parent is `number`; -1 when none is.
int32_t HighestChild(int32_t number) {
    for (int32_t k = WindowTable.capacity - 1; k > 0; --k) {
        if (WindowEntryInUse(k) && WindowAt(k).parent == number) return k;
    }
    return -1;
}

// Closes window `number` itself once its children are gone.
void CloseWindowItself(int32_t number) {
    WindowRecord& r = WindowAt(number);
    int32_t parent = WindowEntryInUse(r.parent) ? r.parent : 0;
    P().destroy(r.handle);
    r.handle = nullptr;
    OwnerWindow = parent;
    ControlState.focused = parent;
    WindowAt(parent).disabled = 0;
    P().set_enabled(HandleOf(parent), true);
    SetFocusTo(parent);
}

void FreeEntry(int32_t number) {
    if (ControlState.current == number) ControlState.current = -1;
    FreeWindowEntry(number);
}

}  // namespace

const ControlKindInfo* KindInfo(int32_t kind) {
    if (kind < kKindButton || kind >= kKindCount) return nullptr;
    return &kKinds[kind];
}

// ---- creating and closing ----

int32_t CreateWindowOfKind(int32_t kind) {
    int32_t number = TakeEntry(kind);
    if (number < 0) return -1;
    int32_t owner = WindowAt(number).parent;
    WindowRecord& o = WindowAt(owner);
    PlatformRect rect = {o.x, o.y, o.width, o.height};
    if (rect.width >= 64) rect.x += 16, rect.width -= 32;
    if (rect.height >= 64) rect.y += 16, rect.height -= 32;
    o.disabled = 1;
    WindowRecord& r = WindowAt(number);
    r.handle = P().create_window(number, kind, HandleOf(owner), rect);
    r.x = rect.x;
    r.y = rect.y;
    r.width = rect.width;
    r.height = rect.height;
    OwnerWindow = number;
    ControlState.focused = number;
    RefreshProgramWindow(number);
    SetFocusTo(number);
    P().set_enabled(HandleOf(owner), false);
    return number;
}

int32_t CreateControl(int32_t kind) {
    const ControlKindInfo* info = KindInfo(kind);
    if (info == nullptr) return -1;
    int32_t number = TakeEntry(kind);
    if (number < 0) return -1;
    int32_t owner = OwnerWindow;
    if (owner == 0) SetControlMode(true);
    // The ring runs owner, its controls in creation order, back to the owner.
    WindowRecord& r = WindowAt(number);
    r.previous = Previous(owner);
    r.next = owner;
    WindowAt(Previous(owner)).next = number;
    WindowAt(owner).previous = number;
    const WindowRecord& o = WindowAt(owner);
    r.width = info->width_pixels;
    r.height = info->height_pixels;
    r.x = (o.client_width - r.width) / 2;
    r.y = (o.client_height - r.height) / 2;
    r.tab_stop = info->tab_stop ? 1 : 0;
    r.handle = P().create_control(number, kind, HandleOf(owner), {r.x, r.y, r.width, r.height});
    SelectFont(number);
    if (ControlState.focused == owner) FocusNext();
    return number;
}

void CloseWindow(int32_t number) {
    if (number == 0 || !WindowEntryInUse(number)) return;
    if (ControlState.current == number) ControlState.current = -1;
    if (!IsWindowKind(WindowAt(number).kind)) {
        CloseControl(number);
        FreeEntry(number);
        return;
    }
    // A window's children close first, highest number first, each window among them with
    // its own children before it: walked without recursion, so deep stacks of windows are
    // safe.
    int32_t at = number;
    for (int32_t guard = 4 * WindowTable.capacity + 4; guard > 0; --guard) {
        int32_t child = HighestChild(at);
        if (child >= 0) {
            if (ControlState.current == child) ControlState.current = -1;
            if (IsWindowKind(WindowAt(child).kind)) {
                at = child;
            } else {
                CloseControl(child);
                FreeEntry(child);
            }
            continue;
        }
        int32_t parent = WindowAt(at).parent;
        CloseWindowItself(at);
        FreeEntry(at);
        if (at == number) return;
        at = parent;
    }
}

void CloseAllProgramWindows() {
    for (int32_t k = WindowTable.capacity - 1; k > 0; --k) {
        if (!WindowEntryInUse(k)) continue;
        P().destroy(WindowAt(k).handle);
        WindowAt(k).handle = nullptr;
        FreeWindowEntry(k);
    }
    if (WindowEntryInUse(0)) {
        WindowAt(0).next = WindowAt(0).previous = 0;
        WindowAt(0).disabled = 0;
    }
    ResetControls();
}

void ResetControls() {
    ControlState = {-1, 0, 0};
    OwnerWindow = 0;
}

// ---- focus and navigation ----

void FocusNext() {
    int32_t start = FocusStart();
    if (!WindowEntryInUse(start)) return;
    int32_t k = start;
    for (int32_t guard = RingGuard(); guard > 0; --guard) {
        k = Next(k);
        if (k == start) return;
        if (TabTarget(k)) {
            FocusFound(k);
            return;
        }
    }
}

void FocusPrevious() {
    int32_t start = FocusStart();
    if (!WindowEntryInUse(start)) return;
    int32_t k = KindOf(start) == kKindRadio ? RadioGroupStart(start) : start;
    for (int32_t guard = RingGuard(); guard > 0; --guard) {
        k = Previous(k);
        if (k == start) return;
        if (TabTarget(k)) {
            FocusFound(k);
            return;
        }
    }
}

namespace {

// The push buttons around `number` that stand next to one another in the ring: the run's
// first and last.
void PushButtonRun(int32_t number, int32_t* first, int32_t* last) {
    *first = number;
    for (int32_t guard = RingGuard(); guard > 0 && IsPushButton(KindOf(Previous(*first)));
         --guard) {
        *first = Previous(*first);
        if (*first == number) break;
    }
    *last = number;
    for (int32_t guard = RingGuard(); guard > 0 && IsPushButton(KindOf(Next(*last))); --guard) {
        *last = Next(*last);
        if (*last == number) break;
    }
}

// Moves from `number` within the run first … last, wrapping, to the next enabled member in
// the direction; `number` itself when none is.
int32_t StepWithin(int32_t number, int32_t first, int32_t last, bool forward) {
    int32_t k = number;
    for (int32_t guard = RingGuard(); guard > 0; --guard) {
        if (forward) {
            k = k == last ? first : Next(k);
        } else {
            k = k == first ? last : Previous(k);
        }
        if (k == number) return number;
        if (WindowAt(k).disabled == 0) return k;
    }
    return number;
}

void Arrow(bool forward) {
    int32_t focused = ControlState.focused;
    int32_t kind = KindOf(focused);
    if (IsPushButton(kind)) {
        int32_t first = 0;
        int32_t last = 0;
        PushButtonRun(focused, &first, &last);
        SetFocusTo(StepWithin(focused, first, last, forward));
    } else if (IsRadio(kind)) {
        int32_t first = RadioGroupStart(focused);
        int32_t last = RadioGroupEnd(first);
        int32_t to = StepWithin(focused, first, last, forward);
        SelectRadio(to);
        SetFocusTo(to);
    }
}

}  // namespace

void ArrowNext() {
    Arrow(true);
}

void ArrowPrevious() {
    Arrow(false);
}

void SelectRadio(int32_t number) {
    if (!IsRadio(KindOf(number))) return;
    uint8_t was = ControlState.programmatic;
    ControlState.programmatic = 1;
    int32_t first = RadioGroupStart(number);
    int32_t last = RadioGroupEnd(first);
    int32_t k = first;
    for (int32_t guard = RingGuard(); guard > 0; --guard) {
        WindowRecord& r = WindowAt(k);
        bool on = k == number;
        // Every button of the group keeps its checked byte with its state.
        r.checked = on ? 1 : 0;
        r.indeterminate = 0;
        P().set_check(r.handle, on ? kChecked : kUnchecked);
        if (k == last) break;
        k = Next(k);
    }
    ControlState.programmatic = was;
}

// ---- notifications ----

void OnControlNotify(int32_t id, int32_t code) {
    if (ControlState.programmatic != 0 || id == 0 || !WindowEntryInUse(id)) return;
    WindowRecord& r = WindowAt(id);
    switch (code) {
        case kNotifyEditFocus:
        case kNotifyComboFocus:
        case kNotifyListFocus:
        case kNotifyButtonFocus:
            ControlState.focused = id;
            return;
        case kNotifySelectionChange:
        case kNotifyComboEditChange:
        case kNotifyEditChange:
            r.text_current = 0;
            break;
        case kNotifyClicked:
            break;
        default:
            return;  // double clicks in lists, and every other code
    }
    r.activated = 1;
    if (r.kind >= kKindIconButton && r.kind <= kKindRadioGroup) {
        int32_t state = P().check_state(r.handle);
        r.checked = state == kChecked ? 1 : 0;
        r.indeterminate = state == kIndeterminate ? 1 : 0;
        // Mended: only the clicked radio button read its state back, so another button of
        // its group kept saying checked; the whole group follows the click.
        if (IsRadio(r.kind) && r.checked != 0) SelectRadio(id);
    }
    if (WindowEntryInUse(r.parent)) WindowAt(r.parent).activated = 1;
}

void RefreshText(int32_t number) {
    if (!WindowEntryInUse(number)) return;
    WindowRecord& r = WindowAt(number);
    if (r.text_current != 0) return;
    if (r.kind == kKindListBox || r.kind == kKindComboList) {
        int32_t selected = P().list_selected(r.handle);
        r.text = selected >= 0 ? Text::FromUtf8(P().list_item(r.handle, selected)) : Text();
    } else if (number == 0) {
        r.text = MainWindow.applied_caption;
    } else {
        r.text = Text::FromUtf8(P().text(r.handle));
    }
    r.text_current = 1;
}

// ---- keys in control mode ----

bool ControlInputFilter(const PlatformEvent& e) {
    if (e.kind != PlatformEventKind::kKeyDown) return false;
    int32_t focused = ControlState.focused;
    int32_t kind = KindOf(focused);
    switch (e.code) {
        case kVkTab: {
            bool shift =
                (e.data & kKeyShiftAtPress) != 0 || CurrentPlatform->input->key_held(kVkShift);
            if (shift) {
                FocusPrevious();
            } else {
                FocusNext();
            }
            return true;
        }
        case kVkReturn: {
            if (IsPushButton(kind)) {
                PressButton(focused);
                return true;
            }
            if (kind == kKindMemo) return false;
            int32_t owner = OwnerWindow;
            if (!WindowEntryInUse(owner)) return false;
            int32_t k = owner;
            for (int32_t guard = RingGuard(); guard > 0; --guard) {
                k = Next(k);
                if (k == owner) break;
                if (KindOf(k) == kKindDefaultButton && WindowAt(k).disabled == 0) {
                    SetFocusTo(k);
                    PressButton(k);
                    return true;
                }
            }
            return false;
        }
        case kVkEscape:
            if (KindOf(OwnerWindow) != kKindWindow) return false;
            if (OwnerWindow == 0) {
                // The main window's close: the run ends.
                UnwindFlags |= kUnwindQuit;
            } else {
                CloseWindow(OwnerWindow);
            }
            return true;
        case kVkLeft:
        case kVkUp:
            if (!IsPushButton(kind) && !IsRadio(kind)) return false;
            ArrowPrevious();
            return true;
        case kVkRight:
        case kVkDown:
            if (!IsPushButton(kind) && !IsRadio(kind)) return false;
            ArrowNext();
            return true;
        default:
            return false;
    }
}

// ---- the commands and functions ----

bool HasCurrentWindow() {
    return WindowEntryInUse(ControlState.current);
}

void SelectCurrentWindow(int32_t number) {
    ControlState.current = WindowEntryInUse(number) ? number : -1;
}

void SetWindowGeometry(WindowAxis axis, double map_units) {
    WindowRecord* r = Current();
    if (r == nullptr) return;
    int32_t px = PixelsOf(map_units);
    switch (axis) {
        case kAxisX:
            if (px == r->x) return;
            r->x = px;
            break;
        case kAxisY: {
            int32_t top = ClampToInt32(int64_t(ParentHeight(*r)) - r->height - px);
            if (top == r->y) return;
            r->y = top;
            break;
        }
        case kAxisWidth:
            if (px == r->width) return;
            r->width = px;
            break;
        case kAxisHeight:
            if (px == r->height) return;
            // The top moves by the change, so the bottom edge stays.
            r->y = ClampToInt32(int64_t(r->y) + r->height - px);
            r->height = px;
            break;
    }
    MoveWindowTo(ControlState.current);
}

double WindowGeometry(WindowAxis axis) {
    const WindowRecord* r = Current();
    if (r == nullptr) {
        if (axis == kAxisWidth) return ScreenWidth_pixels / 32.0;
        if (axis == kAxisHeight) return ScreenHeight_pixels / 32.0;
        return 0;
    }
    switch (axis) {
        case kAxisX:
            return r->x / 32.0;
        case kAxisY:
            return (double(ParentHeight(*r)) - r->height - r->y) / 32.0;
        case kAxisWidth:
            return r->width / 32.0;
        case kAxisHeight:
            return r->height / 32.0;
    }
    return 0;
}

void SetControlText(const Text& t) {
    int32_t number = ControlState.current;
    WindowRecord* r = Current();
    if (r == nullptr) return;
    RefreshText(number);
    if (t.Equals(r->text)) return;
    uint8_t was = ControlState.programmatic;
    ControlState.programmatic = 1;
    if (number == 0) {
        SetCaption(t);
        Present();
    } else {
        r->text = t;
        Text utf8 = ToUtf8(t);
        void* h = r->handle;
        switch (r->kind) {
            case kKindEdit:
            case kKindMemo: {
                int32_t start = P().selection_start(h);
                P().set_text(h, utf8.Bytes());
                P().set_caret(h, start);
                break;
            }
            case kKindListBox:
            case kKindComboList:
                SelectStringIn(h, t);
                break;
            case kKindComboBox:
            case kKindComboEdit: {
                int32_t start = P().selection_start(h);
                SelectStringIn(h, t);
                P().set_text(h, utf8.Bytes());
                P().set_caret(h, start);
                break;
            }
            case kKindIcon:
                break;
            default:
                P().set_text(h, utf8.Bytes());
                break;
        }
        r->text_current = 1;
    }
    ControlState.programmatic = was;
}

Text ControlText() {
    if (!HasCurrentWindow()) return Text();
    RefreshText(ControlState.current);
    return WindowAt(ControlState.current).text;
}

void SetWindowFlag(WindowFlag flag, bool has_operand, bool value) {
    int32_t number = ControlState.current;
    WindowRecord* r = Current();
    if (r == nullptr) return;
    uint8_t stored = 0;
    switch (flag) {
        case kFlagVisible:
            stored = r->visible;
            break;
        case kFlagDisabled:
            stored = r->disabled;
            break;
        case kFlagChecked:
            stored = r->checked;
            break;
        case kFlagIndeterminate:
            stored = r->indeterminate;
            break;
        case kFlagBold:
            stored = r->bold;
            break;
        case kFlagFixedPitch:
            stored = r->fixed_pitch;
            break;
    }
    if (has_operand && value == (stored != 0)) return;
    uint8_t was = ControlState.programmatic;
    ControlState.programmatic = 1;
    void* h = r->handle;
    switch (flag) {
        case kFlagVisible:
            r->visible = r->visible != 0 ? 0 : 1;
            if (number == 0) {
                CurrentPlatform->window->show(r->visible != 0);
            } else {
                P().show(h, r->visible != 0);
            }
            break;
        case kFlagDisabled:
            if (r->kind < kKindButton) break;  // controls only
            r->disabled = r->disabled != 0 ? 0 : 1;
            if (IsTextField(r->kind)) {
                P().set_read_only(h, r->disabled != 0);
            } else {
                P().set_enabled(h, r->disabled == 0);
            }
            break;
        case kFlagChecked:
            if (IsRadio(r->kind) && r->checked == 0) {
                SelectRadio(number);
            } else if (IsRadio(r->kind) ||
                       (r->kind >= kKindIconButton && r->kind <= kKindCheckBox3)) {
                r->checked = r->checked != 0 ? 0 : 1;
                r->indeterminate = 0;
                P().set_check(h, r->checked != 0 ? kChecked : kUnchecked);
            } else if (r->kind == kKindIcon) {
                r->checked = r->checked != 0 ? 0 : 1;
                r->indeterminate = 0;
            }
            break;
        case kFlagIndeterminate:
            if (r->kind == kKindIconButton || r->kind == kKindCheckBox3) {
                r->indeterminate = r->indeterminate != 0 ? 0 : 1;
                r->checked = 0;
                P().set_check(h, r->indeterminate != 0 ? kIndeterminate : kUnchecked);
            } else if (r->kind == kKindIcon) {
                r->indeterminate = r->indeterminate != 0 ? 0 : 1;
                r->checked = 0;
            }
            break;
        case kFlagBold:
            r->bold = r->bold != 0 ? 0 : 1;
            SelectFont(number);
            break;
        case kFlagFixedPitch:
            r->fixed_pitch = r->fixed_pitch != 0 ? 0 : 1;
            SelectFont(number);
            break;
    }
    ControlState.programmatic = was;
}

uint8_t WindowFlagState(WindowFlag flag) {
    const WindowRecord* r = Current();
    if (r == nullptr) return 0;
    switch (flag) {
        case kFlagVisible:
            return r->visible;
        case kFlagDisabled:
            return r->disabled;
        case kFlagChecked:
            return r->checked;
        case kFlagIndeterminate:
            return r->indeterminate;
        case kFlagBold:
            return r->bold;
        case kFlagFixedPitch:
            return r->fixed_pitch;
    }
    return 0;
}

uint8_t TakeWindowClicked() {
    WindowRecord* r = Current();
    if (r == nullptr) return 0;
    uint8_t clicked = r->activated;
    r->activated = 0;
    return clicked;
}

void FocusControl(int32_t number) {
    if (KindOf(number) >= kKindButton) SetFocusTo(number);
}

void ListAddItem(const Text& item) {
    WindowRecord* r = Current();
    if (r == nullptr || r->kind < kKindListBox || r->kind > kKindComboEdit) return;
    P().list_add(r->handle, ToUtf8(item).Bytes());
}

void ListClearItems() {
    WindowRecord* r = Current();
    if (r == nullptr || r->kind < kKindListBox || r->kind > kKindComboEdit) return;
    P().list_clear(r->handle);
}

void SetWindowIconOf(Icon* icon) {
    WindowRecord* r = Current();
    if (r == nullptr || icon == r->icon) return;
    AddRef(icon);
    if (r->icon != nullptr) Release(r->icon);
    r->icon = icon;
    if (IsWindowKind(r->kind) || r->kind == kKindIconButton || r->kind == kKindIcon) {
        P().set_icon(r->handle, IconToWindowIcon(icon));
    }
}

Icon* WindowIconOf() {
    const WindowRecord* r = Current();
    return r != nullptr && r->icon != nullptr ? r->icon : EmptyIcon;
}
