// Program windows and controls: windows stacked modally over the main window, and standard
// controls inside the main window or such a window. All are entries of the window table,
// addressed by window number; the commands work on the current window, new controls go into
// the owner window (the topmost open window), and controls report the user's actions by
// latched bytes that the program polls. While controls or program windows take the keyboard,
// Tab, Enter, Esc and the arrow keys navigate them instead of reaching the key queues.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "values/text/text.h"

struct Icon;

struct ControlsState {
    int32_t current;       // the window the commands work on; -1 (or a free entry): none
    int32_t focused;       // the window or control with the keyboard focus as far as known
    uint8_t programmatic;  // set while the program changes a control: its notices are ignored
};
extern ControlsState ControlState;
// The owner window (the topmost open window) is OwnerWindow of display/input.h.

// The default size of each kind in pixels and whether it is a tab stop.
struct ControlKindInfo {
    int32_t width_pixels;
    int32_t height_pixels;
    bool tab_stop;
};
// Kinds 2 … 17; null for the windows and numbers outside.
const ControlKindInfo* KindInfo(int32_t kind);

// A new window of kind 0 (with a close box) or 1 (dialog) over the owner window, which it
// blocks; it becomes the current, owner and focused window. Returns its number.
int32_t CreateWindowOfKind(int32_t kind);
// A new control of kind 2 … 17, centred in the owner window, hidden; it becomes the current
// window. Returns its number.
int32_t CreateControl(int32_t kind);
// Closes window or control `number` (never the main window; a free number does nothing): a
// window's controls and child windows first, highest number first; the owner role, the
// focus and the input go back to its parent.
void CloseWindow(int32_t number);
// The end of the run: every program window and control goes, nothing is refocused.
void CloseAllProgramWindows();
// Forgets the module state (the start of a run, and tests).
void ResetControls();

// Keyboard navigation.
void FocusNext();
void FocusPrevious();
void ArrowNext();      // right and down
void ArrowPrevious();  // left and up
// Checks radio button `number` and unchecks the rest of its group, as the program does.
void SelectRadio(int32_t number);
// A control's notification (the platform's hooks call it).
void OnControlNotify(int32_t id, int32_t code);
// Makes the stored text of window `number` the control's actual text.
void RefreshText(int32_t number);
// The control branch of the input filter: true when the event was consumed.
bool ControlInputFilter(const PlatformEvent& event);

// ---- the commands and functions on the current window ----

// True when the current window names an entry in use.
bool HasCurrentWindow();
void SelectCurrentWindow(int32_t number);

enum WindowAxis : int32_t { kAxisX, kAxisY, kAxisWidth, kAxisHeight };
void SetWindowGeometry(WindowAxis axis, double map_units);
// In map units; without a current window 0, the width and height the screen's.
double WindowGeometry(WindowAxis axis);

void SetControlText(const Text& text);
Text ControlText();

enum WindowFlag : int32_t {
    kFlagVisible,
    kFlagDisabled,
    kFlagChecked,
    kFlagIndeterminate,
    kFlagBold,
    kFlagFixedPitch,
};
// The state is inverted when there is no operand; with one, only when it differs from the
// stored byte.
void SetWindowFlag(WindowFlag flag, bool has_operand, bool value);
uint8_t WindowFlagState(WindowFlag flag);
// The activated byte, cleared by reading it.
uint8_t TakeWindowClicked();

void FocusControl(int32_t number);
void ListAddItem(const Text& item);
void ListClearItems();
void SetWindowIconOf(Icon* icon);
Icon* WindowIconOf();  // the empty icon without a current window

// Connects the platform's reports and the input filter's control branch to this module.
void InstallControlHooks();

// Binds the elements of windows and controls to their handlers (and installs the hooks).
void RegisterWindowControlBindings();
