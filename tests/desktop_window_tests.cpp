// The desktop realisation on a real X server: the frame read back from the window, scaled
// nearest-neighbour with its margins; key events with X keysyms and keycodes; the pointer;
// Alt+Enter and full screen; the user's resizing snapped; the status bar; closing; the
// dialogs; cursors; the lock keys.
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "display/dialogs.h"
#include "display/input.h"
#include "display/main_window.h"
#include "exec_test_support.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/media/icon.h"
#include "platform/desktop/desktop_internal.h"
#include "platform/desktop_start.h"

namespace {

class DesktopTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        BuildColourTables();
        ResetMainWindowState();
        ResetInput();
        Body({});
        LoadAndCompile();
        CurrentPlatform = StartDesktop(PlatformStart{});
        char error[256];
        ASSERT_TRUE(CreateMainWindow(error, int32_t(sizeof error))) << error;
        SetupFrame();
        // A pattern every pixel of which tells where it came from.
        for (int32_t y = 0; y < FrameHeight_pixels; ++y) {
            for (int32_t x = 0; x < FrameWidth_pixels; ++x) {
                Frame[y * FrameWidth_pixels + x] = uint8_t(2 + (x * 7 + y * 13) % 222);
            }
        }
        CurrentPlatform->start_timer(kNominalTick_ms);
        Present();  // shows the window
        WaitFor([] { return Main()->windowHandle() && Main()->windowHandle()->isExposed(); });
    }
    void TearDown() override {
        CurrentPlatform->stop_timer();
        DestroyMainWindow();
        CurrentPlatform = &HeadlessPlatform;
        ReleaseFrame();
        EngineTest::TearDown();
    }
    static QMainWindow* Main() { return desktop::MainWidget(); }
    static QWidget* View() { return desktop::FrameView(); }
    // Runs Qt until `done` or five seconds have gone by.
    static bool WaitFor(const std::function<bool()>& done) {
        for (int k = 0; k < 500; ++k) {
            if (done()) return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            timespec pause = {0, 10000000};
            nanosleep(&pause, nullptr);
        }
        return done();
    }
    // The window's client area as the X server holds it.
    static QImage Grab() {
        QCoreApplication::processEvents();
        return QGuiApplication::primaryScreen()
            ->grabWindow(Main()->winId(), 0, 0, View()->width(), View()->height())
            .toImage();
    }
    static QRgb FrameColour(int32_t x, int32_t y_from_top) {
        uint8_t index = Frame[(FrameHeight_pixels - 1 - y_from_top) * FrameWidth_pixels + x];
        return 0xFF000000u | (DisplayHeader.colours[index] & 0xFFFFFFu);
    }
    // Pumps until the events Qt delivered so far have passed the filter: they wait for the
    // next timer event, and a timer event may already be waiting in front of them.
    static void Pump() {
        QCoreApplication::processEvents();
        PumpMessages(true);
        PumpMessages(true);
    }
    static std::string Codes() {
        std::string s;
        int32_t v = 0;
        while (RingPop(&Keyboard.codes, &v)) s += (s.empty() ? "" : " ") + std::to_string(v);
        return s;
    }
};

TEST_F(DesktopTest, TheWindowShowsTheFramePixelForPixelAtZoomOne) {
    EXPECT_EQ(View()->width(), 480);
    EXPECT_EQ(View()->height(), 320);
    EXPECT_EQ(Main()->windowTitle(), QString());  // the main function has no name here
    QImage shown = Grab();
    ASSERT_EQ(shown.width(), 480);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 320; ++y) {
        for (int32_t x = 0; x < 480; ++x)
            wrong += (shown.pixel(x, y) | 0xFF000000u) != FrameColour(x, y);
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(DesktopTest, ZoomedFramesAreScaledNearestNeighbourWithGreyMargins) {
    // A client of 760 x 400: the zoom is 20/16 and the frame 600 x 400, 80 pixels from the
    // left.
    CurrentPlatform->window->set_window_rect({0, 0, 760, 400});
    Relayout(0);
    ASSERT_TRUE(WaitFor([] { return View()->width() == 760; }));
    EXPECT_EQ(MainWindow.zoom, 1.25);
    EXPECT_EQ(MainWindow.offset_x, 80);
    QImage shown = Grab();
    EXPECT_EQ(shown.pixel(10, 200) | 0xFF000000u, qRgb(192, 192, 192));
    EXPECT_EQ(shown.pixel(750, 10) | 0xFF000000u, qRgb(192, 192, 192));
    int32_t wrong = 0;
    for (int32_t y = 0; y < 400; y += 3) {
        for (int32_t x = 0; x < 600; x += 3) {
            int32_t sx = int32_t((x + 0.5) / 1.25);
            int32_t sy = int32_t((y + 0.5) / 1.25);
            wrong += (shown.pixel(80 + x, y) | 0xFF000000u) != FrameColour(sx, sy);
        }
    }
    EXPECT_EQ(wrong, 0);
    // One changed cell is copied as its band; the rest stays.
    Frame[0] = 212;  // the bottom-left pixel, white
    MarkCellsDirty(0, 0, 0, 0);
    Present();
    shown = Grab();
    EXPECT_EQ(shown.pixel(80, 399) | 0xFF000000u, FrameColour(0, 319));
}

TEST_F(DesktopTest, KeysFromTheirXKeysymsAndKeycodes) {
    const struct {
        int qt_key;
        Qt::KeyboardModifiers modifiers;
        quint32 keycode;
        quint32 keysym;
        const char* text;
        const char* codes;
        const char* chars;
    } cases[] = {
        {Qt::Key_Enter, Qt::KeypadModifier, 104, 0xFF8D, "\r", "173", "\r"},
        {Qt::Key_Return, Qt::NoModifier, 36, 0xFF0D, "\r", "13", "\r"},
        {Qt::Key_Shift, Qt::NoModifier, 62, 0xFFE2, "", "161", ""},
        {Qt::Key_Shift, Qt::NoModifier, 50, 0xFFE1, "", "16", ""},
        {Qt::Key_Control, Qt::NoModifier, 105, 0xFFE4, "", "163", ""},
        {Qt::Key_AltGr, Qt::NoModifier, 108, 0xFE03, "", "165", ""},
        {Qt::Key_Home, Qt::KeypadModifier, 79, 0xFF95, "", "103", ""},
        {Qt::Key_Home, Qt::NoModifier, 110, 0xFF50, "", "36", ""},
        {Qt::Key_A, Qt::NoModifier, 38, 0x61, "a", "65", "a"},
        {Qt::Key_Z, Qt::ShiftModifier, 52, 0x5A, "Z", "90", "Z"},
        {0x159, Qt::NoModifier, 17, 0x1F8, "\xC5\x99", "56", "\xF8"},  // rcaron: the 8 key
        {Qt::Key_F10, Qt::NoModifier, 76, 0xFFC7, "", "121", ""},
        {Qt::Key_Delete, Qt::NoModifier, 119, 0xFFFF, "\x7F", "46", ""},
        {Qt::Key_Backspace, Qt::NoModifier, 22, 0xFF08, "\b", "8", "\b"},
        {Qt::Key_Backspace, Qt::ControlModifier, 22, 0xFF08, "\b", "8", "\x7F"},
        {Qt::Key_Return, Qt::ControlModifier, 36, 0xFF0D, "\r", "13", "\n"},
        {Qt::Key_Backtab, Qt::ShiftModifier, 23, 0xFE20, "", "9", "\t"},
        {Qt::Key_Tab, Qt::ControlModifier, 23, 0xFF09, "", "9", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        QKeyEvent press(QEvent::KeyPress, c.qt_key, c.modifiers, c.keycode, c.keysym, 0,
                        QString::fromUtf8(c.text));
        QKeyEvent release(QEvent::KeyRelease, c.qt_key, c.modifiers, c.keycode, c.keysym, 0,
                          QString::fromUtf8(c.text));
        QCoreApplication::sendEvent(View(), &press);
        QCoreApplication::sendEvent(View(), &release);
        Pump();
        EXPECT_EQ(Codes(), c.codes);
        std::string chars;
        int32_t ch = 0;
        while (RingPop(&Keyboard.chars, &ch)) chars += char(ch);
        EXPECT_EQ(chars, c.chars);
        EXPECT_EQ(Keyboard.held_count, 0);
    }
}

TEST_F(DesktopTest, AltEnterTogglesFullScreenWithBlackMargins) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, 36, 0xFF0D, 0, "\r");
    QCoreApplication::sendEvent(View(), &press);
    Pump();
    EXPECT_EQ(MainWindow.full_screen, 1);
    EXPECT_EQ(Codes(), "");  // consumed
    ASSERT_TRUE(WaitFor([] { return Main()->isFullScreen() && View()->width() == 1280; }));
    Present();
    EXPECT_EQ(MainWindow.client_width, 1280);
    EXPECT_EQ(MainWindow.zoom, 2.625);  // min(1284 / 480, 1028 / 320) in sixteenths
    QImage shown = Grab();
    EXPECT_EQ(shown.pixel(5, 5) | 0xFF000000u, qRgb(0, 0, 0));
    SetFullScreen(false);
    ASSERT_TRUE(WaitFor([] { return !Main()->isFullScreen() && View()->width() == 480; }));
    EXPECT_EQ(MainWindow.zoom, 1.0);
}

TEST_F(DesktopTest, ThePointerAndItsButtonsFromTheServer) {
    // Real pointer events, made by the X server's test extension.
    QPoint at = View()->mapToGlobal(QPoint(64, 32));
    std::string move = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y());
    ASSERT_EQ(std::system((move + " mousedown 1").c_str()), 0);
    ASSERT_TRUE(WaitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    Pump();
    EXPECT_EQ(Mouse.x, 2.0);
    EXPECT_EQ(Mouse.y, 9.0);
    EXPECT_EQ(Mouse.left_down, 1);
    ASSERT_EQ(std::system("xdotool mouseup 1"), 0);
    ASSERT_TRUE(WaitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
    Pump();
    EXPECT_EQ(Mouse.left_down, 0);
    EXPECT_EQ(Mouse.left_click, 1);
    // Outside the window the pointer is still followed, once a tick.
    QPoint outside = View()->mapToGlobal(QPoint(-40, 352));
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(outside.x()) + " " +
                           std::to_string(outside.y()))
                              .c_str()),
              0);
    ASSERT_TRUE(WaitFor([outside] { return QCursor::pos() == outside; }));
    Pump();
    EXPECT_EQ(Mouse.x, -1.25);
    EXPECT_EQ(Mouse.y, -1.0);
}

TEST_F(DesktopTest, TheUsersResizeSnapsToAStep) {
    Main()->resize(500, 330);
    ASSERT_TRUE(WaitFor([] { return View()->width() != 480; }));
    Pump();
    ASSERT_TRUE(WaitFor([] { return View()->width() == 510; }));
    EXPECT_EQ(View()->height(), 340);
    EXPECT_EQ(MainWindow.zoom, 1.0625);
}

TEST_F(DesktopTest, TheStatusBarGrowsTheWindowAndTheFrameStays) {
    SetStatusText(Text::FromCString("Score: 10\rrest"));
    Present();
    QStatusBar* bar = Main()->statusBar();
    ASSERT_TRUE(WaitFor([bar] { return bar->isVisible() && View()->height() == 320; }));
    EXPECT_EQ(Main()->height(), 320 + bar->height());
    EXPECT_EQ(bar->findChild<QLabel*>()->text(), QString("Score: 10"));
    SetStatusText(Text());
    Present();
    ASSERT_TRUE(WaitFor([bar] { return !bar->isVisible() && Main()->height() == 320; }));
    SetCaption(Text::FromCString("P\xF8\xEDklad\rx"));
    Present();
    EXPECT_EQ(Main()->windowTitle(), QString::fromUtf8("P\xC5\x99\xC3\xADklad"));
}

TEST_F(DesktopTest, ClosingTheWindowSetsTheQuitBit) {
    Main()->close();
    EXPECT_TRUE(Main()->isVisible());  // the run ends it, in order
    Pump();
    EXPECT_EQ(UnwindFlags & kUnwindQuit, kUnwindQuit);
}

// Presses the button with `text` of the modal dialog that opens next.
void AnswerNextDialog(const QString& text, const QString& typed = QString()) {
    QTimer::singleShot(50, [text, typed] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return AnswerNextDialog(text, typed);
        if (QLineEdit* edit = dialog->findChild<QLineEdit*>(); edit && !typed.isNull()) {
            edit->setText(typed);
        }
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text().remove('&') == text) return b->click();
        }
        dialog->close();
    });
}

TEST_F(DesktopTest, DialogsGiveTheButtonPressedAndTheTextTyped) {
    AnswerNextDialog("No");
    EXPECT_EQ(ShowMessageBox(Text::FromCString("Q"), Text::FromCString("Again?"), 2, 4, 1), 7);
    AnswerNextDialog("Retry");
    EXPECT_EQ(ShowMessageBox(Text(), Text(), 1, 5, 2), 4);
    AnswerNextDialog("OK", QString::fromUtf8("\xC5\xBD"
                                             "ofie"));
    Text typed = ShowInputBox(Text::FromCString("Name"), Text::FromCString("Who?"), Text(), Text(),
                              Text::FromCString("x"));
    EXPECT_EQ(std::string(typed.Bytes()),
              "\x8E"
              "ofie");
    AnswerNextDialog("Storno", "ignored");
    EXPECT_EQ(ShowInputBox(Text(), Text(), Text(), Text(), Text::FromCString("x")).Length(), 0);
    // A box closed without a button: Cancel where it has one.
    AnswerNextDialog("none");
    EXPECT_EQ(ShowMessageBox(Text(), Text(), 0, 3, 1), 2);
}

// The texts of the labels of the modal dialog that opens next, each marked with whether it is
// shown as written (not read as markup), before `button` is pressed.
void ReadNextDialog(std::vector<std::string>* shown, const QString& button) {
    QTimer::singleShot(50, [shown, button] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return ReadNextDialog(shown, button);
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            bool as_written =
                label->textFormat() == Qt::PlainText ||
                (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
            shown->push_back((as_written ? "plain " : "markup ") + label->text().toStdString());
        }
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text().remove('&') == button) return b->click();
        }
        dialog->close();
    });
}

TEST_F(DesktopTest, DialogsShowTheProgramsTextsAsWritten) {
    // A child's texts with angle brackets are no markup: every letter is shown.
    std::vector<std::string> shown;
    ReadNextDialog(&shown, "OK");
    ShowMessageBox(Text::FromCString("<i>Quiz</i>"), Text::FromCString("<b>3 > 2</b>"), 0, 0, 1);
    EXPECT_EQ(shown, std::vector<std::string>{"plain <b>3 > 2</b>"});
    shown.clear();
    ReadNextDialog(&shown, "Storno");
    ShowInputBox(Text::FromCString("Name"), Text::FromCString("<u>Who</u>"),
                 Text::FromCString("<br>"), Text::FromCString("a < b"), Text());
    EXPECT_EQ(shown, (std::vector<std::string>{"plain <u>Who</u>", "plain <br>", "plain a < b"}));
}

TEST_F(DesktopTest, ACursorAreaGivesThePointerTheIconsShape) {
    Icon* icon = NewBlankIcon();
    icon->pixels[0] = 212;
    // The top row (stored last), from the left: white, black, transparent, inverting (black
    // on X11, which cannot invert); a hot-spot index at column 7 of row 26 from the top.
    const uint8_t top[4] = {212, 218, 0, 1};
    for (int32_t x = 0; x < 4; ++x) icon->pixels[31 * 32 + x] = top[x];
    icon->pixels[5 * 32 + 7] = 60;
    Mouse.client_x = 5;
    Mouse.client_y = 300;
    SetCursorArea(icon, 0, 0, 64, 64);
    QCursor shown = View()->cursor();
    EXPECT_EQ(shown.shape(), Qt::BitmapCursor);
    ASSERT_NE(icon->cursor, nullptr);  // made once and kept in the icon
    EXPECT_EQ(shown.hotSpot(), QPoint(7, 26));
    // Qt's planes: where the mask is set, a set bitmap bit is black and a clear one white.
    QImage bits = shown.bitmap().toImage();
    QImage mask = shown.mask().toImage();
    auto set = [](const QImage& plane, int x, int y) { return qGray(plane.pixel(x, y)) < 128; };
    const struct {
        int x, y;
        bool mask, bit;
    } pixels[] = {{0, 0, true, false}, {1, 0, true, true},   {2, 0, false, false},
                  {3, 0, true, true},  {0, 31, true, false}, {7, 26, true, true}};
    for (const auto& p : pixels) {
        EXPECT_EQ(set(mask, p.x, p.y), p.mask) << p.x << ", " << p.y;
        if (p.mask) {
            EXPECT_EQ(set(bits, p.x, p.y), p.bit) << p.x << ", " << p.y;
        }
    }
    Mouse.client_x = 300;
    PlatformEvent move = MakeEvent(PlatformEventKind::kMouseMove);
    move.x = 300;
    move.y = 10;
    DispatchWindowEvent(move);
    EXPECT_EQ(View()->cursor().shape(), Qt::ArrowCursor);
    ClearCursorAreas();
    Release(icon);
}

TEST_F(DesktopTest, LockKeysAreTheServersAndTheirOwn) {
    const PlatformInput& input = *CurrentPlatform->input;
    bool caps = input.lock_state(kVkCapital);
    input.set_lock_state(kVkCapital, !caps);
    EXPECT_EQ(input.lock_state(kVkCapital), !caps);
    input.set_lock_state(kVkCapital, caps);
    EXPECT_EQ(input.lock_state(kVkCapital), caps);
    // The program's request reaches the server through the pump.
    Keyboard.locks[kLockNum] = 1;
    Keyboard.lock_pending[kLockNum] = 1;
    PumpMessages(false);
    EXPECT_TRUE(input.lock_state(kVkNumLock));
    input.set_lock_state(kVkNumLock, false);
    // Insert has no state on the server: its presses toggle one of our own.
    bool insert = input.lock_state(kVkInsert);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier, 118, 0xFF63, 0);
    QCoreApplication::sendEvent(View(), &press);
    EXPECT_EQ(input.lock_state(kVkInsert), !insert);
}

TEST_F(DesktopTest, TheTimerTicksAndAnIdlePumpReturns) {
    int64_t ticks = ElapsedTicks;
    for (int k = 0; k < 5; ++k) PumpMessages(true);
    EXPECT_GE(ElapsedTicks, ticks + 5);
    PumpMessages(false);  // nothing due: it returns at once
    EXPECT_LE(ElapsedTicks, ticks + 6);
}

}  // namespace
