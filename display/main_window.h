// The main window: it shows the frame scaled by a zoom in steps of 1/16 that fits its client
// area, centred, with grey margins (black in full screen); it carries the program's caption
// and an optional status bar. The frame reaches the screen only in Present, which the tick
// calls every fourth tick and the waits call directly; only the changed band of the frame,
// widened to 16-pixel blocks, is copied.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "values/text/text.h"

struct MainWindowState {
    double user_zoom;  // the zoom of the last windowed, neither maximized nor minimized layout
    double zoom;       // frame pixels to client pixels: a multiple of 1/16, at least 1/16
    int32_t displayed_width;  // the frame as displayed
    int32_t displayed_height;
    int32_t offset_x;  // the displayed frame's top-left corner in the client area
    int32_t offset_y;
    int32_t client_width;  // the client area without the status bar
    int32_t client_height;
    uint8_t shown;         // set by the first Present; until then painting does nothing
    uint8_t control_mode;  // the main window hosts controls and shows no frame
    uint8_t full_screen;
    uint8_t caption_changed;
    uint8_t status_changed;
    uint8_t status_bar_shown;
    uint8_t was_maximized;  // before full screen was entered
    Text caption;           // as the program stored it
    Text status_text;
    Text applied_caption;  // what the window shows (cut at its first carriage return)
    Text status_bar_text;  // what the status bar shows
};
extern MainWindowState MainWindow;

// Calls of Present so far (tests and benchmarks count them).
extern int64_t PresentCount;

// Creates the main window hidden (caption: the main function's name) on the platform's
// screen, takes window table entry 0 for it and refreshes its geometry. False with one
// line in `error` when the platform cannot create it.
bool CreateMainWindow(char* error, int32_t error_size);
// Closes the main window and empties the window table (the end of the run).
void DestroyMainWindow();
// The state before CreateMainWindow: zoom 1, nothing shown (tests that run several times).
void ResetMainWindowState();

// The redraw step: applies caption and status changes and copies the dirty band of the
// frame to the screen; the first call shows the window.
void Present();

// Repaints a window of the program: for the main window the margins, then the whole frame.
void PaintWindow(int32_t number);
// After a size change: for the main window recomputes zoom and frame placement, then paints.
void Relayout(int32_t number);
// Reads the window and client rectangles into the window's record.
void RefreshGeometry(int32_t number);

// Store the text and mark it changed; Present applies it.
void SetCaption(const Text& caption);
void SetStatusText(const Text& text);
void SetFullScreen(bool on);
void SetControlMode(bool on);
// After the main map was replaced by one of another pixel size and the frame set up anew.
void OnFrameSizeChanged();
// Console mode hides the main window and shows it again; the console title follows the
// caption while it is on.
void ShowMainWindowForConsole(bool show);
void ApplyConsoleTitle();

// Binds caption, status_text and full_screen to their handlers.
void RegisterWindowBindings();

// The window procedure's part of an event the input filter did not consume.
void DispatchWindowEvent(const PlatformEvent& event);

// ---- the rules, as plain functions ----

// round() of the window rules: to the nearest integer, halves to even.
int32_t RoundHalfEven(double x);
// The zoom that fits a client area: the smaller of (client + 4) / frame on each axis,
// truncated to a multiple of 1/16, at least 1/16.
double ZoomForClient(int32_t client_width, int32_t client_height, int32_t frame_width,
                     int32_t frame_height);
// The outer window rectangle that shows the frame at `user_zoom`, limited to the screen and
// centred on `centre_x`, `centre_y`; `margins` as PlatformWindow::frame_margins gives them.
PlatformRect WindowRectForFrame(int32_t frame_width, int32_t frame_height, double user_zoom,
                                int32_t screen_width, int32_t screen_height, PlatformRect margins,
                                int32_t status_bar_height, int32_t centre_x, int32_t centre_y);
// The rectangle the user's drag snaps to, keeping the frame's aspect at zoom steps of 1/16:
// `proposed` with its dragged edges moved. nonclient_* are the window's size minus its
// client size (the status bar counted as non-client).
PlatformRect SnapSizing(int32_t edge, PlatformRect proposed, int32_t frame_width,
                        int32_t frame_height, int32_t nonclient_width, int32_t nonclient_height);
// The dirty rectangle widened to 16-pixel blocks and limited to the frame; false when it is
// empty.
struct DirtyBand {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
bool DirtyBandFor(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t frame_width,
                  int32_t frame_height, DirtyBand* band);
// The client rectangle a band scales to.
PlatformRect BandDestination(const DirtyBand& band, double zoom, int32_t offset_x,
                             int32_t offset_y);
