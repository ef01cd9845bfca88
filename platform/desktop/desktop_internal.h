// What the files of the desktop realisation share: the application object, the event queue
// between Qt's delivery and the run loop's pump, and the main window's widgets.
#pragma once

#include <cstdint>

#include "platform/controls.h"
#include "platform/platform.h"

class QWidget;
class QMainWindow;

namespace desktop {

// Creates the application object on first use (the display opens then). False with one line
// in `error` when there is no display.
bool EnsureApplication(char* error, int32_t error_size);
bool ApplicationExists();

// Events from the window system. Input (keys, characters, pointer, focus, close) waits until
// the next timer event and enters the queue just ahead of it, so a recorded session replays
// exactly; window events (size, move) enter at once.
void QueueInput(const PlatformEvent& event);
void QueueWindowEvent(const PlatformEvent& event);
// True while a modal dialog runs: timer events are lost then, as the system's modal loop
// loses them.
extern bool InModalDialog;
// The pointer's last reported client point and whether a pointer event came since the last
// timer event.
extern double ReportedPointerX;
extern double ReportedPointerY;
extern bool PointerEventSince;

// The main window's widgets; null before it is created.
QMainWindow* MainWidget();
QWidget* FrameView();

// Keyboard state kept from the key events: keys held, and the lock states the window
// system does not keep (ScrollLock, Insert; all four without an X display).
void NoteKey(int32_t virtual_key, int32_t key_data, bool down, bool repeat);

extern const PlatformWindow Window;
extern const PlatformInput Input;
extern const PlatformDialogs Dialogs;
// The program's windows and controls as Qt widgets (platform/controls.h).
extern const PlatformControls ProgramControls;
// The program's topmost shown window that nothing blocks; null while none is open.
QWidget* TopProgramWindow();

// Joysticks through SDL2's joystick subsystem alone.
bool ReadSdlJoystick(int32_t n, PlatformJoystick* out);
void CloseSdlJoysticks();

}  // namespace desktop
