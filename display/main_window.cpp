/*
 * Keeps the main window in step with the program's frame: its size, zoom, caption, status bar,
 * full-screen state and the copying of changed pixels. Setters only store a value and a changed
 * flag, and Present later applies both and sends the dirty band to the platform. A size change
 * runs through Relayout, which reads the geometry, derives zoom and offsets, and calls
 * PaintWindow, which marks the whole frame dirty and calls Present again. MainWindow holds the
 * shared state, and window table entry 0 tells whether the window exists. CreateMainWindow
 * installs the hooks through which the frame and console code call in, and DestroyMainWindow
 * removes them.
 */
#include "display/main_window.h"

#include <algorithm>
#include <cmath>

#include "display/input.h"
#include "display/run_loop.h"
#include "display/window_table.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "platform/headless.h"
#include "platform/headless/frame_png.h"
#include "startup/base/process.h"
#include "system/console.h"
#include "system/console_title.h"
#include "values/text/codepage.h"

// Both zooms start at 1 and the displayed size at 100 by 100; all flags are clear, so nothing is
// painted before the first Present. ResetMainWindowState repeats these same values.
MainWindowState MainWindow = {1.0, 1.0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, {}, {}};
int64_t PresentCount = 0;

namespace {

// Looks the window up through CurrentPlatform on each call, so a change of platform takes effect
// at once. CurrentPlatform must be set before anything here runs.
const PlatformWindow& Win() {
    return *CurrentPlatform->window;
}

// Hidden by console mode, to be shown again when it ends.
bool HiddenForConsole = false;

// The frame's size: the main map's in pixels until the frame is set up.
int32_t FrameW() {
    // Before the frame is set up its pixel size is still 0, so the size is worked out from the
    // map's cells. This lets CreateMainWindow size the window before there is a frame.
    return FrameWidth_pixels > 0 ? FrameWidth_pixels : MainMap()->width * kCellSizePixels;
}
int32_t FrameH() {
    return FrameHeight_pixels > 0 ? FrameHeight_pixels : MainMap()->height * kCellSizePixels;
}
// Guards composing and copying: FrameW and FrameH give a usable size even when there are no pixels
// to show yet.
bool FrameIsSetUp() {
    return Frame != nullptr && FrameWidth_pixels > 0;
}

// A text up to its first carriage return.
Text CutAtReturn(const Text& t) {
    int32_t at = t.FindChar('\r');
    return at < 0 ? t : t.Left(at);
}

// The caption: the name of the last GLOBAL item that stands for the main function, the one
// whose data words name LOCAL item 0, the main function's definition.
Text MainFunctionName() {
    Text name;
    for (int32_t i = 0; i < GlobalCount(); ++i) {
        // There is no early exit, so a later match replaces an earlier one. Without a match the
        // caption stays empty.
        ProgItem item = GlobalItem(i);
        if (item.data_block == kSectionLocal && item.data_index == 0) {
            name = TextTable.Get(item.name);
        }
    }
    return name;
}

void ApplyCaption(const Text& caption) {
    if (caption.Equals(MainWindow.applied_caption)) return;
    // Stored before the console title is set below, because ApplyConsoleTitle reads
    // applied_caption.
    MainWindow.applied_caption = caption;
    Win().set_caption(ToUtf8(caption).Bytes());
    if (WindowEntryInUse(0)) {
        WindowAt(0).text = caption;
        WindowAt(0).text_current = 1;
    }
    if (ConsoleMode != 0) ApplyConsoleTitle();
}

// Moves the main window, and lays it out anew as its size message would.
void MoveMainWindow(PlatformRect rect) {
    Win().set_window_rect(rect);
    Relayout(0);
}

// Grows or shrinks the window by the bar's height so that the frame keeps its room. With a
// 20-pixel bar and a 480-pixel client area, the window grows until the client area is 500,
// RefreshGeometry takes off 20, and the zoom is again computed from 480.
void ShowStatusBar(bool show) {
    if ((MainWindow.status_bar_shown != 0) == show) return;
    PlatformRect rect = Win().window_rect();
    int32_t bar = Win().status_bar_height();
    // Set before the move, since the Relayout inside MoveMainWindow uses this flag to decide
    // whether to subtract the bar. It also makes a nested call with the same value return at once.
    MainWindow.status_bar_shown = show ? 1 : 0;
    if (show) {
        rect.height += bar;
        MoveMainWindow(rect);
        Win().show_status_bar(true);
    } else {
        Win().show_status_bar(false);
        rect.height -= bar;
        MoveMainWindow(rect);
    }
    RefreshGeometry(0);
}

// Uses user_zoom, not zoom, so a window leaving full screen or getting a new frame size returns to
// the last zoom it had in its normal state.
PlatformRect RectForFrame() {
    return WindowRectForFrame(FrameW(), FrameH(), MainWindow.user_zoom, ScreenWidth_pixels,
                              ScreenHeight_pixels, Win().frame_margins(),
                              MainWindow.status_bar_shown ? Win().status_bar_height() : 0,
                              WindowCentre.x_pixels, WindowCentre.y_pixels);
}

void UseScreenSize(bool full_screen) {
    int32_t w = 0;
    int32_t h = 0;
    Win().screen_size(full_screen, &w, &h);
    // The remembered centre stays: it places the window when full screen ends.
    ScreenWidth_pixels = w;
    ScreenHeight_pixels = h;
}

// The offsets stay 0 only until the next Relayout computes them again.
void ResetDisplayOffsets() {
    MainWindow.offset_x = 0;
    MainWindow.offset_y = 0;
}

void RelayoutMainWindow() {
    Relayout(0);
}

// The caption the console title follows.
Text StoredCaption() {
    return MainWindow.caption;
}

void ConsoleShowsWindow(bool show) {
    ShowMainWindowForConsole(show);
}

}  // namespace

// ---- the rules ----

int32_t RoundHalfEven(double x) {
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    double r = std::nearbyint(x);
    // Converting an out-of-range double to an integer is undefined, so such values are clamped.
    // The negated test also catches NaN, which ends up as INT32_MIN.
    if (!(r > -2147483648.0 && r < 2147483647.0)) return r > 0 ? INT32_MAX : INT32_MIN;
    return int32_t(r);
}

double ZoomForClient(int32_t client_width, int32_t client_height, int32_t frame_width,
                     int32_t frame_height) {
    // The 4 extra pixels let a slightly small client area keep the larger zoom. A 636 by 476 area
    // and a 640 by 480 frame give exactly 1; without them the result would drop to 15/16. The
    // displayed frame can therefore be up to 4 pixels larger than the client area.
    double zoom =
        std::min(double(client_width + 4) / frame_width, double(client_height + 4) / frame_height);
    // Truncates to a sixteenth: 1.3 * 16 = 20.8 becomes 20, so the zoom is 1.25. The lower limit
    // keeps the zoom positive when the client area shrinks to nothing.
    zoom = std::trunc(zoom * 16) / 16;
    return zoom < 1.0 / 16 ? 1.0 / 16 : zoom;
}

PlatformRect WindowRectForFrame(int32_t frame_width, int32_t frame_height, double user_zoom,
                                int32_t screen_width, int32_t screen_height, PlatformRect margins,
                                int32_t status_bar_height, int32_t centre_x, int32_t centre_y) {
    int32_t client_width = int32_t(std::ceil(frame_width * user_zoom));
    int32_t client_height = int32_t(std::ceil(frame_height * user_zoom));
    client_width = std::min(client_width, screen_width);
    client_height = std::min(client_height, screen_height);
    // The margins are four border widths rather than a rectangle: x and width are the two sides, y
    // and height the top and bottom. A 640 by 480 frame at zoom 1.5 with margins 8, 30, 8, 8 and a
    // 20-pixel bar needs 976 by 778.
    int32_t width = client_width + margins.x + margins.width;
    int32_t height = client_height + margins.y + margins.height + status_bar_height;
    width = std::min(width, screen_width);
    height = std::min(height, screen_height);
    // Only the left and top are kept from going negative; a centre near the right or bottom of the
    // screen can still push the window past that edge. For 976 by 778 centred on (960, 540) the
    // corner is (472, 151).
    return {std::max(centre_x - width / 2, 0), std::max(centre_y - height / 2, 0), width, height};
}

PlatformRect SnapSizing(int32_t edge, PlatformRect proposed, int32_t frame_width,
                        int32_t frame_height, int32_t nonclient_width, int32_t nonclient_height) {
    int32_t cw = proposed.width - nonclient_width;
    int32_t ch = proposed.height - nonclient_height;
    // Averages the zooms of the two axes and rounds to the nearest sixteenth, so both dimensions
    // follow a drag of one side. A 640 by 480 frame with a proposed client area of 700 by 480
    // gives (1.0 + 1.09375) / 2 * 16 = 16.75, hence 17/16 and a client area of 680 by 510.
    double z =
        RoundHalfEven((double(ch) / frame_height + double(cw) / frame_width) / 2 * 16) / 16.0;
    if (z < 1.0 / 16) z = 1.0 / 16;
    int32_t wanted_width = int32_t(std::trunc(z * frame_width + 0.01));
    int32_t wanted_height = int32_t(std::trunc(z * frame_height + 0.01));
    PlatformRect r = proposed;
    if (cw != wanted_width) {
        // A side drag also changes the other dimension, so one corner has to stay put. Dragging
        // the right or bottom edge holds the top left; dragging the left or top edge holds the
        // bottom right. In the example above a right-edge drag narrows the window by 20 and lowers
        // its bottom by 30.
        if (edge == kEdgeRight || edge == kEdgeTopRight || edge == kEdgeBottom ||
            edge == kEdgeBottomRight) {
            r.width += wanted_width - cw;  // the right side moves
        } else {
            // Moving x and width by opposite amounts leaves the right side where it was.
            r.x += cw - wanted_width;  // the left side moves
            r.width -= cw - wanted_width;
        }
    }
    if (ch != wanted_height) {
        if (edge == kEdgeRight || edge == kEdgeBottom || edge == kEdgeBottomLeft ||
            edge == kEdgeBottomRight) {
            r.height += wanted_height - ch;  // the bottom moves
        } else {
            r.y += ch - wanted_height;  // the top moves
            r.height -= ch - wanted_height;
        }
    }
    return r;
}

bool DirtyBandFor(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t frame_width,
                  int32_t frame_height, DirtyBand* band) {
    // An empty rectangle leaves `band` untouched, so the result must be tested before the band is
    // used.
    if (!(left < right && top < bottom)) return false;
    // Rounds down to a block start for coordinates from 0 up: 5 becomes 0 and 37 becomes 32. On
    // the far side 15 becomes 16 and 16 becomes 32, cut off at the frame's edge.
    band->left = left / 16 * 16;
    band->top = top / 16 * 16;
    // Widened by a whole block even when the edge already lies on one.
    band->right = std::min((right + 16) / 16 * 16, frame_width);
    band->bottom = std::min((bottom + 16) / 16 * 16, frame_height);
    return true;
}

PlatformRect BandDestination(const DirtyBand& band, double zoom, int32_t offset_x,
                             int32_t offset_y) {
    // Scales both edges and subtracts, instead of scaling the width, so neighbouring bands meet
    // without gap or overlap. A band from 16 to 48 at zoom 1.25 with offset 10 starts at 30 and is
    // 40 wide.
    int32_t x0 = RoundHalfEven(band.left * zoom);
    int32_t y0 = RoundHalfEven(band.top * zoom);
    return {x0 + offset_x, y0 + offset_y, RoundHalfEven(band.right * zoom) - x0,
            RoundHalfEven(band.bottom * zoom) - y0};
}

// ---- the window ----

bool CreateMainWindow(char* error, int32_t error_size) {
    Text caption = MainFunctionName();
    MainWindow.caption = caption;
    // Recording the caption as already applied spares the first Present from setting it again.
    MainWindow.applied_caption = caption;
    // On failure nothing has been hooked up and no table entry taken, so the other functions still
    // see no main window.
    if (!Win().create(ToUtf8(caption).Bytes(), DisplayHeader.colours, error, error_size)) {
        return false;
    }
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    Win().screen_size(false, &screen_width, &screen_height);
    // Must precede RectForFrame, which limits the window to the stored screen size.
    SetScreenSize(screen_width, screen_height);
    Win().set_window_rect(RectForFrame());
    int32_t number = WindowEntryInUse(0) ? 0 : NewWindowEntry();
    WindowRecord& record = WindowAt(number);
    record.parent = -1;
    record.kind = kWindowTopLevel;
    record.text = caption;
    // The visible byte is the program's show/hide state: clear until the program sets it,
    // though the first Present shows the window.
    FrameDisplay.reset_display_offsets = ResetDisplayOffsets;
    FrameDisplay.frame_size_changed = OnFrameSizeChanged;
    FrameDisplay.relayout = RelayoutMainWindow;
    ConsoleWindow.show_main_window = ConsoleShowsWindow;
    SetCaptionSource(StoredCaption);
    // Snapping keeps the frame's aspect at steps of 1/16: the frame's sizes are multiples of
    // 32, so the steps are whole pixels.
    Win().set_size_steps(FrameW() / 16, FrameH() / 16);
    RefreshGeometry(0);
    return true;
}

// Emptying the window table makes later calls to Present, SetFullScreen and the like take their
// no-window paths. MainWindow itself keeps its values until ResetMainWindowState.
void DestroyMainWindow() {
    Win().destroy();
    FrameDisplay.reset_display_offsets = nullptr;
    FrameDisplay.frame_size_changed = nullptr;
    FrameDisplay.relayout = nullptr;
    ConsoleWindow.show_main_window = nullptr;
    SetCaptionSource(nullptr);
    ClearCursorAreas();
    ClearWindowTable();
}

void ResetMainWindowState() {
    MainWindow =
        MainWindowState{1.0, 1.0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, {}, {}};
    HiddenForConsole = false;
}

void RefreshGeometry(int32_t number) {
    if (!WindowEntryInUse(number)) return;
    WindowRecord& record = WindowAt(number);
    if (number != 0) return;  // program windows: the controls' module keeps them
    PlatformRect rect = Win().window_rect();
    record.x = rect.x;
    record.y = rect.y;
    record.width = rect.width;
    record.height = rect.height;
    int32_t cw = 0;
    int32_t ch = 0;
    // In full screen the client area is the whole screen. WindowCentre is left alone, so it still
    // holds the windowed position to return to.
    if (MainWindow.full_screen != 0) {
        cw = ScreenWidth_pixels;
        ch = ScreenHeight_pixels;
    } else {
        WindowCentre.x_pixels = rect.x + rect.width / 2;
        WindowCentre.y_pixels = rect.y + rect.height / 2;
        Win().client_size(&cw, &ch);
        // The platform's client size includes the status bar, while the zoom must fit only the
        // part above it.
        if (MainWindow.status_bar_shown != 0) ch -= Win().status_bar_height();
    }
    MainWindow.client_width = record.client_width = cw;
    MainWindow.client_height = record.client_height = ch;
}

void Relayout(int32_t number) {
    if (number != 0) {
        RefreshGeometry(number);
        PaintWindow(number);
        return;
    }
    // The zoom below is computed from the client size this call stores.
    RefreshGeometry(0);
    int32_t w = FrameW();
    int32_t h = FrameH();
    MainWindowState& m = MainWindow;
    m.zoom = ZoomForClient(m.client_width, m.client_height, w, h);
    // Only a normal window sets user_zoom; the zoom of a maximized or full-screen window must not
    // replace the size to restore.
    if (m.full_screen == 0 && !Win().maximized() && !Win().minimized()) m.user_zoom = m.zoom;
    m.displayed_width = RoundHalfEven(w * m.zoom);
    m.displayed_height = RoundHalfEven(h * m.zoom);
    // Centres the frame. The offset can be slightly negative: a client width of 636 and a
    // displayed width of 640 give -2.
    m.offset_x = (m.client_width - m.displayed_width) / 2;
    m.offset_y = (m.client_height - m.displayed_height) / 2;
    PaintWindow(0);
}

void PaintWindow(int32_t number) {
    if (number != 0) return;  // program windows paint themselves
    const MainWindowState& m = MainWindow;
    if (m.shown == 0) return;
    FrameLayout layout = {m.client_width,     m.client_height,    m.offset_x,
                          m.offset_y,         m.displayed_width,  m.displayed_height,
                          FrameW(),           FrameH(),           m.zoom,
                          m.full_screen != 0, m.control_mode == 0};
    Win().set_layout(layout);
    if (!FrameIsSetUp()) return;
    // The layout may have moved every pixel, so the whole frame is marked for Present to copy.
    DirtyRect = {0, FrameWidth_pixels, 0, FrameHeight_pixels};
    Present();
}

void Present() {
    MainWindowState& m = MainWindow;
    ++PresentCount;
    if (!WindowEntryInUse(0)) {
        // No main window (yet): nothing to show.
        RedrawCountdown = kRedrawTicks;
        return;
    }
    // In console mode only the caption is applied. A status change keeps its flag and waits for
    // the first ordinary Present afterwards.
    if (ConsoleMode != 0) {
        if (m.caption_changed != 0) {
            m.caption_changed = 0;
            ApplyCaption(CutAtReturn(m.caption));
        }
        RedrawCountdown = kRedrawTicks;
        return;
    }
    if (m.shown == 0) {
        // The first presentation shows the window; laying it out presents the whole frame.
        m.shown = 1;
        Relayout(0);
        Win().show(true);
        Win().set_focus();
        return;
    }
    // Composed before the copy further down, which reads its pixels from Frame.
    if (m.control_mode == 0 && FrameIsSetUp()) ComposeFrame();
    if (m.caption_changed != 0) {
        m.caption_changed = 0;
        ApplyCaption(CutAtReturn(m.caption));
    }
    if (m.status_changed != 0) {
        // Cleared first, because ShowStatusBar lays the window out and so enters Present again;
        // with the flag still set that call would repeat this step.
        m.status_changed = 0;
        Text status = CutAtReturn(m.status_text);
        // An emptied bar is hidden before its text changes, and a new one is shown only after its
        // text is set, so neither appears with the wrong text.
        if (status.Length() == 0 || m.full_screen != 0) ShowStatusBar(false);
        if (!status.Equals(m.status_bar_text)) {
            m.status_bar_text = status;
            Win().set_status_text(ToUtf8(status).Bytes());
        }
        if (status.Length() > 0 && m.full_screen == 0) ShowStatusBar(true);
    }
    DirtyBand band{};
    if (m.control_mode == 0 && FrameIsSetUp() &&
        DirtyBandFor(DirtyRect.left, DirtyRect.top, DirtyRect.right, DirtyRect.bottom,
                     FrameWidth_pixels, FrameHeight_pixels, &band)) {
        PresentBand present = {Frame,
                               FrameWidth_pixels,
                               FrameHeight_pixels,
                               band.left,
                               band.top,
                               band.right,
                               band.bottom,
                               BandDestination(band, m.zoom, m.offset_x, m.offset_y)};
        Win().present(present);
        // Reached only after a copy. Changes made while the window shows controls stay in the
        // dirty rectangle.
        ResetDirtyRect();
    }
    // The run keeps what it presented (--frames, --screenshot), changed or not, with or without
    // a window.
    if (m.control_mode == 0 && FrameIsSetUp()) {
        RecordPresentedFrame(CurrentPlatform == &HeadlessPlatform ? HeadlessTicks() : ElapsedTicks);
    }
    RedrawCountdown = kRedrawTicks;
}

// Several calls between two presentations cost one update, and the last text wins.
void SetCaption(const Text& caption) {
    MainWindow.caption = caption;
    MainWindow.caption_changed = 1;
}

void SetStatusText(const Text& text) {
    MainWindow.status_text = text;
    MainWindow.status_changed = 1;
}

void SetFullScreen(bool on) {
    MainWindowState& m = MainWindow;
    if ((m.full_screen != 0) == on || !WindowEntryInUse(0)) return;
    if (on) {
        m.shown = 1;
        m.status_changed = 1;
        // Must be read before the platform switches to full screen, as it decides how the window
        // is restored.
        m.was_maximized = Win().maximized() ? 1 : 0;
        // Set before the status bar is hidden, so that the layout this triggers overwrites neither
        // user_zoom nor WindowCentre.
        m.full_screen = 1;
        ShowStatusBar(false);
        // No display mode changes: the window covers the current screen and the zoom rule
        // fits the frame into it, with black margins.
        Win().set_full_screen(true);
        UseScreenSize(true);
        Win().show(true);
        RefreshGeometry(0);
        Relayout(0);
    } else {
        Win().set_full_screen(false);
        // The windowed screen size has to be back before RectForFrame limits the window to it.
        UseScreenSize(false);
        m.full_screen = 0;
        // The platform returns a window that was maximized to that state; otherwise it gets
        // the rectangle for the frame at the user zoom.
        if (m.was_maximized == 0) Win().set_window_rect(RectForFrame());
        RefreshGeometry(0);
        Relayout(0);
        // Entering full screen hid the status bar; the flag makes the next Present show it again
        // if there is text.
        m.status_changed = 1;
    }
}

void SetControlMode(bool on) {
    if ((MainWindow.control_mode != 0) == on) return;
    MainWindow.control_mode = on ? 1 : 0;
    // Passes the new mode to the platform's layout. On leaving control mode this also copies the
    // whole frame, which was not updated on screen meanwhile.
    PaintWindow(0);
}

void OnFrameSizeChanged() {
    if (!WindowEntryInUse(0)) return;
    Win().set_size_steps(FrameW() / 16, FrameH() / 16);
    if (MainWindow.full_screen == 0) {
        // The normal position is centred where the window was; a maximized or minimized
        // window keeps its state.
        PlatformRect rect = Win().window_rect();
        // Takes the centre from the current rectangle, so the window grows or shrinks around its
        // middle. In full screen the stored centre stays as it is, and the new size is applied on
        // leaving.
        WindowCentre.x_pixels = rect.x + rect.width / 2;
        WindowCentre.y_pixels = rect.y + rect.height / 2;
        if (!Win().maximized() && !Win().minimized()) Win().set_window_rect(RectForFrame());
    }
    // The caller marks the whole frame dirty and lays the window out anew.
}

void ShowMainWindowForConsole(bool show) {
    if (!WindowEntryInUse(0)) return;
    if (!show) {
        // A window not yet shown is left to the first Present. The flag ensures that only a window
        // hidden here is shown again.
        if (MainWindow.shown != 0 && !HiddenForConsole) {
            Win().show(false);
            HiddenForConsole = true;
        }
        return;
    }
    if (HiddenForConsole) {
        HiddenForConsole = false;
        // Present copied nothing during console mode, so the frame is laid out and painted before
        // the window appears. This draws only if ConsoleMode is already 0.
        Relayout(0);
        Win().show(true);
        Win().set_focus();
    }
}

void ApplyConsoleTitle() {
    SetConsoleTitleFromCaption(MainWindow.applied_caption);
}

void DispatchWindowEvent(const PlatformEvent& event) {
    if (event.window != 0) return;  // program windows: the controls' module
    switch (event.kind) {
        case PlatformEventKind::kSize:
            Relayout(0);
            break;
        case PlatformEventKind::kMove:
            RefreshGeometry(0);
            break;
        case PlatformEventKind::kFocus:
            InputFocusGained();
            break;
        case PlatformEventKind::kSizing: {
            // With controls or in full screen there is no frame aspect to keep, so the proposed
            // size is not snapped.
            if (MainWindow.control_mode != 0 || MainWindow.full_screen != 0) break;
            const WindowRecord& record = WindowAt(0);
            // The record's outer size minus its client size counts the status bar as non-client,
            // because RefreshGeometry took it off. An outer 656 by 538 with a client area of 640
            // by 480 gives 16 and 58.
            PlatformRect snapped = SnapSizing(event.code, event.rect, FrameW(), FrameH(),
                                              record.width - record.client_width,
                                              record.height - record.client_height);
            PlatformRect now = Win().window_rect();
            // Moves the window only when the snapped rectangle differs from the current one; small
            // drags within one zoom step just repaint.
            if (snapped.x != now.x || snapped.y != now.y || snapped.width != now.width ||
                snapped.height != now.height) {
                MoveMainWindow(snapped);
            } else {
                Relayout(0);
            }
            break;
        }
        case PlatformEventKind::kMouseMove:
        case PlatformEventKind::kLeftDown:
        case PlatformEventKind::kLeftUp:
        case PlatformEventKind::kLeftDouble:
        case PlatformEventKind::kRightDown:
        case PlatformEventKind::kRightUp:
        case PlatformEventKind::kRightDouble:
            // The pointer's shape follows the cursor areas under it.
            if (!CursorForPoint()) Win().set_cursor(nullptr);
            break;
        default:
            break;
    }
}
