// The main window on the desktop: a Qt main window whose central widget shows the frame,
// scaled nearest-neighbour into a buffer of our own and drawn 1:1 (Qt's own scaling picks
// source pixels by its own rounding), with the margins around it; a status bar; cursors
// made from icons.
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/desktop/desktop_internal.h"
#include "startup/base/memory.h"

namespace desktop {

namespace {

// Draws whatever W.buffer holds and does no scaling in a paint. Since the widget is marked opaque,
// Qt doesn't clear it first, so paintEvent has to cover every pixel of the area it is given.
class FrameViewWidget : public QWidget {
public:
    explicit FrameViewWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt would deliver mouse moves only while a button is held.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Turns Qt's window events into the program's own queued events: quit and focus go through
// QueueInput, size and position through QueueWindowEvent. Changes the program asked for itself are
// recognised by comparison with W and mostly not reported back.
class MainWindowWidget : public QMainWindow {
public:
    bool closing = false;  // the run-time closes it: the close is not the user's

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
};

// The state shared by both widgets and all the entries, held in the single instance W. The widget
// pointers are null before Create and after Destroy, which is why the entries test them.
struct WindowState {
    MainWindowWidget* main;
    FrameViewWidget* view;
    QLabel* status;
    FrameLayout layout;
    QImage buffer;           // the displayed frame, scaled
    int32_t* column_source;  // per buffer column: the frame column it shows
    int32_t* row_source;     // per buffer row: the frame row (from the top) it shows
    // These five values are the key the two maps and the buffer were built for; RebuildMaps
    // compares them with the layout.
    int32_t map_width;
    int32_t map_height;
    double map_zoom;
    int32_t map_frame_width;
    int32_t map_frame_height;
    uint32_t colours[256];  // 0xFFRRGGBB
    // The geometry the run-time asked for, which stands until the window system reports
    // one: the window system's answer comes later.
    bool request_pending;
    // The client area without the window frame, meaningful only while request_pending is set.
    QRect requested_client;
    PlatformRect outer;  // last known outer rectangle
    // Set by SetFocus and used up by the next activation event.
    bool focus_requested;
    bool full_screen;
};
WindowState W = {};

constexpr QRgb kGreyMargin = qRgb(192, 192, 192);
constexpr QRgb kBlackMargin = qRgb(0, 0, 0);

// The result is four thicknesses, not a rectangle: x and y are left and top, width and height are
// right and bottom. A frame 808 wide at x 100 around a client area 800 wide at x 104 gives left 4
// and right 907 - 903 = 4.
PlatformRect Margins() {
    if (W.main == nullptr || !W.main->isVisible() || W.full_screen) return {0, 0, 0, 0};
    QRect frame = W.main->frameGeometry();
    QRect inner = W.main->geometry();
    return {inner.x() - frame.x(), inner.y() - frame.y(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// A hidden window counts as having no frame, in agreement with the zero margins that Margins
// returns for it.
PlatformRect OuterNow() {
    QRect frame = W.main->isVisible() ? W.main->frameGeometry() : W.main->geometry();
    return {frame.x(), frame.y(), frame.width(), frame.height()};
}

// The window's icon: a small picture of its own (there is no resource to load it from).
QIcon MakeWindowIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(2, 2, 28, 28, QColor(0, 96, 192));
    p.fillRect(4, 22, 24, 6, QColor(0, 160, 0));
    p.fillRect(12, 8, 8, 8, QColor(255, 208, 0));
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

// Runs on each shown layout and before each band, so the early return matters: it keeps the pixels
// of earlier bands in the buffer. The offsets are not compared because moving the frame changes
// neither map.
void RebuildMaps() {
    const FrameLayout& l = W.layout;
    if (W.map_width == l.displayed_width && W.map_height == l.displayed_height &&
        W.map_zoom == l.zoom && W.map_frame_width == l.frame_width &&
        W.map_frame_height == l.frame_height) {
        return;
    }
    Free(W.column_source);
    Free(W.row_source);
    W.map_width = std::max(l.displayed_width, 0);
    W.map_height = std::max(l.displayed_height, 0);
    W.map_zoom = l.zoom;
    W.map_frame_width = l.frame_width;
    W.map_frame_height = l.frame_height;
    // The extra element keeps the allocation from being empty when nothing is displayed.
    W.column_source = static_cast<int32_t*>(Allocate((W.map_width + 1) * 4));
    W.row_source = static_cast<int32_t*>(Allocate((W.map_height + 1) * 4));
    // The pixel centre decides: buffer pixel b shows frame pixel floor((b + 0.5) / zoom),
    // the same for every band, so a partial update matches a whole one.
    for (int32_t b = 0; b < W.map_width; ++b) {
        // At zoom 2, buffer columns 0 and 1 show frame column 0, and column 2 (2.5 / 2 = 1.25)
        // shows column 1. The minimum handles a rounded-up width: 5 frame columns at zoom 1.5
        // shown in 8 give 7.5 / 1.5 = 5 for the last, which is held at 4.
        W.column_source[b] =
            std::min(int32_t(std::floor((b + 0.5) / l.zoom)), std::max(l.frame_width - 1, 0));
    }
    for (int32_t b = 0; b < W.map_height; ++b) {
        W.row_source[b] =
            std::min(int32_t(std::floor((b + 0.5) / l.zoom)), std::max(l.frame_height - 1, 0));
    }
    // At least 1 by 1, since a QImage with a zero side is a null image. A new buffer stays black
    // until bands fill it.
    W.buffer = QImage(std::max(W.map_width, 1), std::max(W.map_height, 1), QImage::Format_RGB32);
    W.buffer.fill(kBlackMargin);
}

// Converts the part of the frame under one band into W.buffer. The band's client rectangle is in
// view coordinates; taking off the layout's offset gives buffer coordinates, which are then
// clipped. With offset 10, a band at x 5 of width 20 covers buffer columns 0 to 14.
void Scale(const PresentBand& band) {
    const FrameLayout& l = W.layout;
    int32_t x0 = std::max(band.client.x - l.offset_x, 0);
    int32_t y0 = std::max(band.client.y - l.offset_y, 0);
    int32_t x1 = std::min(band.client.x + band.client.width - l.offset_x, W.map_width);
    int32_t y1 = std::min(band.client.y + band.client.height - l.offset_y, W.map_height);
    // The maps hold indexes into a frame of the size they were built for; with another size they
    // could point outside the band's pixels.
    if (x0 >= x1 || y0 >= y1 || band.frame_width != W.map_frame_width ||
        band.frame_height != W.map_frame_height) {
        return;
    }
    const int32_t* columns = W.column_source;
    // No frame row has this number, so the first row is always converted and previous_row is set
    // before any copy.
    int32_t previous_source = -1;
    uint32_t* previous_row = nullptr;
    for (int32_t y = y0; y < y1; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(W.buffer.scanLine(y));
        int32_t source = W.row_source[y];
        if (source == previous_source) {
            // Rows that show the same frame row are copies.
            std::memcpy(out + x0, previous_row + x0, size_t(x1 - x0) * 4);
            continue;
        }
        // The frame is stored bottom row first while row_source counts from the top: in a frame
        // 100 high, source 0 is stored row 99. Rows are frame_width bytes long, without padding.
        const uint8_t* in =
            band.frame + size_t(band.frame_height - 1 - source) * size_t(band.frame_width);
        for (int32_t x = x0; x < x1; ++x) out[x] = W.colours[in[columns[x]]];
        previous_source = source;
        previous_row = out;
    }
}

void FrameViewWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const FrameLayout& l = W.layout;
    QRect area = event->rect();
    QColor margin = QColor::fromRgb(l.black_margin ? kBlackMargin : kGreyMargin);
    if (!l.frame_shown || W.buffer.isNull()) {
        p.fillRect(area, margin);
        return;
    }
    QRect frame(l.offset_x, l.offset_y, l.displayed_width, l.displayed_height);
    // Only the strips outside the frame are filled, so the margin colour is never painted under
    // the picture first.
    QRegion margins = QRegion(area).subtracted(QRegion(frame));
    for (const QRect& r : margins) p.fillRect(r, margin);
    QRect shown = area.intersected(frame);
    if (!shown.isEmpty()) {
        // Source and target have the same size, so Qt copies pixels without scaling; the shift
        // turns view coordinates into buffer coordinates.
        p.drawImage(shown.topLeft(), W.buffer, shown.translated(-l.offset_x, -l.offset_y));
    }
}

void MainWindowWidget::closeEvent(QCloseEvent* event) {
    if (closing) {
        event->accept();
        return;
    }
    // The user closes the window: the run ends through the quit bit and tears down in order.
    event->ignore();
    QueueInput(MakeEvent(PlatformEventKind::kQuit));
}

// Tells a resize the program requested from one made outside it; only the latter is queued. Any
// resize ends the pending request, even one of a different size, so that ClientSize returns to the
// real size.
void MainWindowWidget::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    PlatformRect now = OuterNow();
    bool ours = W.request_pending && size() == W.requested_client.size();
    W.request_pending = false;
    PlatformRect before = W.outer;
    W.outer = now;
    if (ours) return;
    // A maximised, minimised or full-screen window has no dragged edge, so it gets kSize alone.
    if (windowState() == Qt::WindowNoState && !W.full_screen) {
        // Which edges moved tells the edge the user drags.
        bool left = now.x != before.x;
        bool top = now.y != before.y;
        bool width = now.width != before.width;
        bool height = now.height != before.height;
        int32_t edge = kEdgeBottomRight;
        // If the outer rectangle goes from x 100, width 800 to x 90, width 810 at the same height,
        // both left and width are true and the edge is kEdgeLeft.
        if (width && !height) edge = left ? kEdgeLeft : kEdgeRight;
        if (height && !width) edge = top ? kEdgeTop : kEdgeBottom;
        if (width && height) {
            edge = top ? (left ? kEdgeTopLeft : kEdgeTopRight)
                       : (left ? kEdgeBottomLeft : kEdgeBottomRight);
        }
        // Queued ahead of kSize and carrying the outer rectangle, not the client one.
        PlatformEvent sizing = MakeEvent(PlatformEventKind::kSizing, edge);
        sizing.rect = now;
        QueueWindowEvent(sizing);
    }
    QueueWindowEvent(MakeEvent(PlatformEventKind::kSize));
}

void MainWindowWidget::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    PlatformRect now = OuterNow();
    // SetWindowRect stores the target in W.outer before it moves the window, so its own move
    // compares equal here. Only the position is updated; the size is left for resizeEvent, which
    // needs the old one for comparison.
    bool ours = now.x == W.outer.x && now.y == W.outer.y;
    W.outer.x = now.x;
    W.outer.y = now.y;
    if (!ours) QueueWindowEvent(MakeEvent(PlatformEventKind::kMove));
}

void MainWindowWidget::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A change of state need not bring a resize with it, so it is reported on its own; where both
    // happen, kSize is queued twice.
    if (event->type() == QEvent::WindowStateChange) {
        QueueWindowEvent(MakeEvent(PlatformEventKind::kSize));
    }
}

bool MainWindowWidget::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        // The code separates an activation that SetFocus asked for from one that came from
        // outside. Clearing the flag makes the next activation count as outside again.
        int32_t code = W.focus_requested ? kFocusRequested : 0;
        W.focus_requested = false;
        QueueInput(MakeEvent(PlatformEventKind::kFocus, code));
    }
    return QMainWindow::event(event);
}

// ---- the entries ----

bool Create(const char* caption, const uint32_t* colours, char* error, int32_t error_size) {
    // Qt needs its application object before any widget is constructed.
    if (!EnsureApplication(error, error_size)) return false;
    // Scale writes these entries straight into the RGB32 buffer, so the top byte is forced to FF
    // here: 0x00123456 becomes 0xFF123456.
    for (int32_t k = 0; k < 256; ++k) W.colours[k] = 0xFF000000u | (colours[k] & 0x00FFFFFFu);
    W.main = new MainWindowWidget();
    W.main->setWindowTitle(QString::fromUtf8(caption));
    W.main->setWindowIcon(MakeWindowIcon());
    // The view, the status bar and its label all belong to the main window, so deleting that
    // deletes them too.
    W.view = new FrameViewWidget(W.main);
    W.main->setCentralWidget(W.view);
    QStatusBar* bar = W.main->statusBar();
    bar->setSizeGripEnabled(true);
    W.status = new QLabel(bar);
    bar->addWidget(W.status, 1);
    bar->hide();
    W.layout = {};
    W.layout.zoom = 1.0;
    W.outer = OuterNow();
    return true;
}

void Destroy() {
    if (W.main == nullptr) return;
    // Must precede close(); otherwise closeEvent would refuse it and queue a quit instead.
    W.main->closing = true;
    W.main->close();
    delete W.main;
    W.main = nullptr;
    W.view = nullptr;
    W.status = nullptr;
    QCoreApplication::processEvents();
}

void Show(bool show) {
    if (W.main == nullptr) return;
    if (show) {
        if (W.full_screen) {
            W.main->showFullScreen();
        } else {
            W.main->show();
        }
    } else {
        W.main->hide();
    }
}

void SetFocus() {
    if (W.main == nullptr) return;
    // Set before the activation is requested, because the event that reads it may arrive at any
    // time afterwards.
    W.focus_requested = true;
    W.main->raise();
    W.main->activateWindow();
    W.view->setFocus(Qt::ActiveWindowFocusReason);
}

void SetCaption(const char* caption) {
    if (W.main) W.main->setWindowTitle(QString::fromUtf8(caption));
}

void SetStatusText(const char* text) {
    if (W.status) W.status->setText(QString::fromUtf8(text));
}

void ShowStatusBar(bool show) {
    if (W.main) W.main->statusBar()->setVisible(show);
}

int32_t StatusBarHeight() {
    // The size hint gives a height even while the bar is hidden, when its actual size may not be
    // laid out.
    return W.main ? W.main->statusBar()->sizeHint().height() : 0;
}

QScreen* CurrentScreen() {
    QScreen* screen = W.main ? W.main->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

void ScreenSize(bool full_screen, int32_t* width, int32_t* height) {
    QScreen* screen = CurrentScreen();
    if (screen == nullptr) {
        *width = 1024;
        *height = 768;
        return;
    }
    // The available geometry leaves out space reserved by panels and the like.
    QRect r = full_screen ? screen->geometry() : screen->availableGeometry();
    *width = r.width();
    *height = r.height();
}

PlatformRect FrameMargins() {
    return Margins();
}

PlatformRect WindowRect() {
    return W.outer;
}

void ClientSize(int32_t* width, int32_t* height) {
    // A size just requested is reported at once, before the window system confirms it. With no
    // window, both values are -1, the default of QSize.
    QSize s = W.request_pending ? W.requested_client.size() : (W.main ? W.main->size() : QSize());
    *width = s.width();
    *height = s.height();
}

// Takes the outer rectangle and sets the client one, as Qt's setGeometry excludes the frame. With
// margins 4, 30, 4, 4, an outer 100, 100, 808, 634 becomes a client area 104, 130, 800, 600.
void SetWindowRect(PlatformRect outer) {
    if (W.main == nullptr) return;
    PlatformRect m = Margins();
    QRect client(outer.x + m.x, outer.y + m.y, std::max(outer.width - m.x - m.width, 1),
                 std::max(outer.height - m.y - m.height, 1));
    W.outer = outer;
    // An unchanged geometry brings no resize event, so a request marked pending here would not be
    // cleared by one.
    if (W.main->geometry() == client) return;
    W.request_pending = true;
    W.requested_client = client;
    W.main->setGeometry(client);
}

bool Maximized() {
    return W.main && W.main->isMaximized() && !W.full_screen;
}

bool Minimized() {
    return W.main && W.main->isMinimized();
}

void SetFullScreen(bool on) {
    if (W.main == nullptr || W.full_screen == on) return;
    // Set before the window changes state, since the handlers and Margins read it during the
    // events that follow.
    W.full_screen = on;
    if (on) {
        W.main->showFullScreen();
        QRect screen = CurrentScreen()->geometry();
        // Without a window manager nothing else would cover the screen.
        W.main->setGeometry(screen);
        W.outer = {screen.x(), screen.y(), screen.width(), screen.height()};
        W.request_pending = true;
        W.requested_client = screen;
    } else if (W.main->windowState() & Qt::WindowMaximized) {
        W.main->showMaximized();
    } else {
        W.main->showNormal();
    }
}

void SetSizeSteps(int32_t width, int32_t height) {
    if (W.main) W.main->setSizeIncrement(std::max(width, 0), std::max(height, 0));
}

void SetLayout(const FrameLayout& layout) {
    W.layout = layout;
    if (layout.frame_shown) RebuildMaps();
    // This only schedules a paint, unlike the immediate one in PresentBandNow.
    if (W.view) W.view->update();
}

void PresentBandNow(const PresentBand& band) {
    if (W.view == nullptr || !W.layout.frame_shown) return;
    // The maps and buffer must match the layout before Scale uses them, and Scale must finish
    // before the repaint reads the buffer.
    RebuildMaps();
    Scale(band);
    QRect area(band.client.x, band.client.y, band.client.width, band.client.height);
    // Painted now: the band must be on the screen before the program goes on.
    W.view->repaint(area);
}

// Each plane is 32 rows of 4 bytes, one bit per pixel. The caller owns the returned cursor and
// gives it back through ReleaseCursor.
void* MakeCursor(const uint8_t* and_plane, const uint8_t* xor_plane, int32_t hot_x, int32_t hot_y) {
    // Qt's two-colour cursor: bitmap 1 black, 0 white, where the mask is 1; clear mask bits
    // are transparent. X11 cannot invert the screen: those pixels show black.
    QImage bits(32, 32, QImage::Format_Mono);
    QImage mask(32, 32, QImage::Format_Mono);
    bits.setColor(0, qRgb(255, 255, 255));
    bits.setColor(1, qRgb(0, 0, 0));
    mask.setColor(0, qRgb(255, 255, 255));
    mask.setColor(1, qRgb(0, 0, 0));
    for (int32_t y = 0; y < 32; ++y) {
        uint8_t* b = bits.scanLine(y);
        uint8_t* m = mask.scanLine(y);
        for (int32_t k = 0; k < 4; ++k) {
            uint8_t a = and_plane[y * 4 + k];
            uint8_t x = xor_plane[y * 4 + k];
            // Per bit, and/xor 0/0 is black, 0/1 white, 1/0 transparent and 1/1 inverted. For 1/1
            // both white and transparent come out 0, so mask and bitmap are 1 and the pixel is
            // black.
            uint8_t white = uint8_t(~a & x);
            uint8_t transparent = uint8_t(a & ~x);
            m[k] = uint8_t(~transparent);
            b[k] = uint8_t(~white & ~transparent);
        }
    }
    return new QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), hot_x, hot_y);
}

void ReleaseCursor(void* cursor) {
    delete static_cast<QCursor*>(cursor);
}

void SetCursor(void* cursor) {
    if (W.view == nullptr) return;
    if (cursor == nullptr) {
        W.view->unsetCursor();
    } else {
        // The widget keeps its own copy of the QCursor, so the handle may be released while its
        // shape is showing.
        W.view->setCursor(*static_cast<QCursor*>(cursor));
    }
}

}  // namespace

QMainWindow* MainWidget() {
    return W.main;
}

QWidget* FrameView() {
    return W.view;
}

// The entries are matched by position, so their order has to follow the fields of PlatformWindow.
const PlatformWindow Window = {
    Create,         Destroy,         Show,          SetFocus,      SetCaption,   SetStatusText,
    ShowStatusBar,  StatusBarHeight, ScreenSize,    FrameMargins,  WindowRect,   ClientSize,
    SetWindowRect,  Maximized,       Minimized,     SetFullScreen, SetSizeSteps, SetLayout,
    PresentBandNow, MakeCursor,      ReleaseCursor, SetCursor,
};

}  // namespace desktop
