// Program windows and controls through the real Qt widgets under Xvfb: keys built as X key
// events with their native codes move the focus, press buttons and type into fields; mouse
// clicks toggle check boxes and radio buttons as the system's controls do; a program window
// blocks its owner until its close box closes it; texts pass between the program's code page
// and Qt. And the quiz example, run by the run-time and answered with xdotool's keys, and
// the recording of that session replayed without a window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/controls.h"
#include "display/input.h"
#include "display/main_window.h"
#include "display/run_loop.h"
#include "display/window_table.h"
#include "engine/control.h"
#include "exec_test_support.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/media/icon.h"
#include "platform/controls.h"
#include "platform/desktop/desktop_internal.h"
#include "platform/desktop_start.h"
#include "platform/headless.h"

// Qt last: its keyword macros must not meet the core's headers.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

namespace {

constexpr char kChildVariable[] = "WEXEL_CONTROLS_XVFB_CHILD";

bool InChild() {
    return std::getenv(kChildVariable) != nullptr;
}

// A key as the X server reports it: keysym, keycode, Qt's key and the text it types.
struct XKey {
    uint32_t keysym;
    uint32_t keycode;
    int qt_key;
    const char* text;
};
constexpr XKey kTab = {0xFF09, 23, Qt::Key_Tab, ""};
constexpr XKey kBacktab = {0xFE20, 23, Qt::Key_Backtab, ""};
constexpr XKey kReturn = {0xFF0D, 36, Qt::Key_Return, "\r"};
constexpr XKey kEscape = {0xFF1B, 9, Qt::Key_Escape, ""};
constexpr XKey kDown = {0xFF54, 116, Qt::Key_Down, ""};
constexpr XKey kRight = {0xFF53, 114, Qt::Key_Right, ""};
constexpr XKey kFive = {0x35, 14, Qt::Key_5, "5"};
constexpr XKey kSix = {0x36, 15, Qt::Key_6, "6"};
constexpr XKey kA = {0x61, 38, Qt::Key_A, "a"};
constexpr XKey kB = {0x62, 56, Qt::Key_B, "b"};

QWidget* WidgetOf(int32_t number) {
    return static_cast<QWidget*>(WindowAt(number).handle);
}

class DesktopControls : public EngineTest {
protected:
    void SetUp() override {
        if (!InChild()) GTEST_SKIP() << "run under Xvfb by DesktopControlsUnderXvfb";
        EngineTest::SetUp();
        BuildColourTables();
        ResetMainWindowState();
        ResetInput();
        ResetControls();
        PlatformStart start;
        CurrentPlatform = StartDesktop(start);
    }
    void TearDown() override {
        if (!InChild()) return;
        CloseAllProgramWindows();
        CurrentPlatform->stop_timer();
        DestroyMainWindow();
        ReleaseFrame();
        CurrentPlatform = &HeadlessPlatform;
        EngineTest::TearDown();
    }
    void Open() {
        Body({});
        LoadAndCompile();
        char error[200];
        ASSERT_TRUE(CreateMainWindow(error, int32_t(sizeof error))) << error;
        SetupFrame();
        RegisterWindowControlBindings();
        CurrentPlatform->start_timer(kNominalTick_ms);
        Present();
        Settle();
        ASSERT_TRUE(desktop::MainWidget()->isActiveWindow());
    }
    // Lets the window system and the pump catch up: a few ticks.
    static void Settle(int ticks = 4) {
        for (int k = 0; k < ticks; ++k) PumpMessages(true);
    }
    static void Show(int32_t number) {
        SelectCurrentWindow(number);
        SetWindowFlag(kFlagVisible, true, true);
    }
    // Presses and releases a key at the focus widget, as Qt delivers the X server's events.
    static void Press(const XKey& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QString text = QString::fromUtf8(key.text);
        QKeyEvent down(QEvent::KeyPress, key.qt_key, modifiers, key.keycode, key.keysym, 0, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key.qt_key, modifiers, key.keycode, key.keysym, 0, text);
        QApplication::sendEvent(QApplication::focusWidget(), &up);
        Settle(1);
    }
    static void Click(QWidget* w) {
        QPointF centre(w->width() / 2.0, w->height() / 2.0);
        QPointF global = w->mapToGlobal(centre);
        QMouseEvent down(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(w, &up);
        Settle(1);
    }
    static const WindowRecord& R(int32_t number) { return WindowAt(number); }
    static std::string TextOf(int32_t number) {
        SelectCurrentWindow(number);
        return std::string(ControlText().View());
    }
};

TEST_F(DesktopControls, KeysMoveTheFocusPressButtonsAndTypeIntoFields) {
    Open();
    int32_t edit = CreateControl(kKindEdit);
    int32_t group = CreateControl(kKindRadioGroup);
    int32_t second = CreateControl(kKindRadio);
    int32_t ok = CreateControl(kKindDefaultButton);
    int32_t memo = CreateControl(kKindMemo);
    for (int32_t n : {edit, group, second, ok, memo}) Show(n);
    Settle();
    // The record's rectangle is the widget's.
    EXPECT_EQ(WidgetOf(ok)->geometry(), QRect(R(ok).x, R(ok).y, 80, 24));
    EXPECT_TRUE(WidgetOf(ok)->isVisible());
    // The first control took the focus when it was made.
    ASSERT_EQ(ControlState.focused, edit);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(edit));
    Press(kFive);
    Press(kSix);
    EXPECT_EQ(TextOf(edit), "56");
    EXPECT_EQ(R(edit).activated, 1);
    Press(kTab);
    EXPECT_EQ(ControlState.focused, group);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(group));
    Press(kDown);
    EXPECT_EQ(ControlState.focused, second);
    EXPECT_TRUE(static_cast<QRadioButton*>(WidgetOf(second))->isChecked());
    EXPECT_EQ(R(second).checked, 1);
    EXPECT_EQ(R(second).activated, 0);  // the arrows select as the program does
    Press(kBacktab, Qt::ShiftModifier);
    EXPECT_EQ(ControlState.focused, edit);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(edit));
    // Enter in a one-line field presses the default button.
    Press(kReturn);
    EXPECT_EQ(R(ok).activated, 1);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(ok));
    // In a multi-line field Enter is the field's.
    FocusControl(memo);
    Settle(1);
    ASSERT_EQ(QApplication::focusWidget(), WidgetOf(memo));
    Press(kA);
    Press(kReturn);
    Press(kB);
    EXPECT_EQ(TextOf(memo), "a\r\nb");
    // No key reached the key queues.
    EXPECT_TRUE(RingEmpty(Keyboard.codes));
    EXPECT_TRUE(RingEmpty(Keyboard.chars));
    // Esc on the main window ends the run.
    Press(kEscape);
    EXPECT_NE(UnwindFlags & kUnwindQuit, 0);
}

TEST_F(DesktopControls, ClicksToggleAsTheSystemsControlsDoAndProgramChangesRaiseNothing) {
    Open();
    int32_t box3 = CreateControl(kKindCheckBox3);
    int32_t group = CreateControl(kKindRadioGroup);
    int32_t second = CreateControl(kKindRadio);
    int32_t icon_button = CreateControl(kKindIconButton);
    SelectCurrentWindow(box3);
    SetWindowGeometry(kAxisY, 8);
    SelectCurrentWindow(group);
    SetWindowGeometry(kAxisY, 6);
    SelectCurrentWindow(icon_button);
    SetWindowGeometry(kAxisY, 1);
    for (int32_t n : {box3, group, second, icon_button}) Show(n);
    Settle();
    auto* box = static_cast<QCheckBox*>(WidgetOf(box3));
    const Qt::CheckState cycle[] = {Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked};
    for (Qt::CheckState expected : cycle) {
        Click(box);
        EXPECT_EQ(box->checkState(), expected);
        EXPECT_EQ(R(box3).checked, expected == Qt::Checked ? 1 : 0);
        EXPECT_EQ(R(box3).indeterminate, expected == Qt::PartiallyChecked ? 1 : 0);
    }
    SelectCurrentWindow(box3);
    EXPECT_EQ(TakeWindowClicked(), 1);
    EXPECT_EQ(ControlState.focused, box3);
    // A quick second click presses again: a double click advances the box twice.
    QPointF centre(box->width() / 2.0, box->height() / 2.0);
    QPointF global = box->mapToGlobal(centre);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent e(type, centre, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(box, &e);
    }
    Settle(1);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(R(box3).indeterminate, 1);
    SelectCurrentWindow(box3);
    EXPECT_EQ(TakeWindowClicked(), 1);
    SetWindowFlag(kFlagIndeterminate, true, false);
    // A click always checks a radio button, and its group follows.
    Click(WidgetOf(group));
    Click(WidgetOf(group));
    EXPECT_TRUE(static_cast<QRadioButton*>(WidgetOf(group))->isChecked());
    Click(WidgetOf(second));
    EXPECT_FALSE(static_cast<QRadioButton*>(WidgetOf(group))->isChecked());
    EXPECT_EQ(R(group).checked, 0);
    EXPECT_EQ(R(second).checked, 1);
    // The icon button's state is the program's alone.
    Click(WidgetOf(icon_button));
    EXPECT_EQ(R(icon_button).activated, 1);
    EXPECT_EQ(R(icon_button).checked, 0);
    EXPECT_FALSE(static_cast<QAbstractButton*>(WidgetOf(icon_button))->isChecked());
    SelectCurrentWindow(icon_button);
    TakeWindowClicked();
    SetWindowFlag(kFlagChecked, true, true);
    EXPECT_TRUE(static_cast<QAbstractButton*>(WidgetOf(icon_button))->isChecked());
    // The program's changes: no activation anywhere.
    for (int32_t n : {0, group, second}) {
        SelectCurrentWindow(n);
        TakeWindowClicked();
    }
    SelectCurrentWindow(group);
    SetWindowFlag(kFlagChecked, false, false);
    SelectCurrentWindow(box3);
    SetWindowFlag(kFlagIndeterminate, false, false);
    SetControlText(Text::FromCString("Maybe"));
    Settle(1);
    EXPECT_EQ(box->text(), QStringLiteral("Maybe"));
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    for (int32_t n : {0, box3, group, second, icon_button}) EXPECT_EQ(R(n).activated, 0) << n;
    EXPECT_EQ(R(second).checked, 0);
}

TEST_F(DesktopControls, TextsPassBetweenTheCodePageAndQtAndKeepTheCaret) {
    Open();
    int32_t edit = CreateControl(kKindEdit);
    Show(edit);
    Settle();
    auto* line = static_cast<QLineEdit*>(WidgetOf(edit));
    SetControlText(Text::FromBytes("Jana Nov\xE1kov\xE1", -1));
    EXPECT_EQ(line->text(), QStringLiteral("Jana Nováková"));
    line->setCursorPosition(5);
    SetControlText(Text::FromBytes("Jana Nov\xE1kov\xE1", -1));
    EXPECT_EQ(line->cursorPosition(), 5);  // the same text: untouched
    SetControlText(Text::FromCString("Jan"));
    EXPECT_EQ(line->cursorPosition(), 3);  // back at its place, within the new text
    line->setText(QStringLiteral("Žluťoučký kůň"));
    // A change that is no user's edit raises no notice: the stored text stands.
    EXPECT_EQ(TextOf(edit), "Jan");
    // The caption of the main window.
    SelectCurrentWindow(0);
    SetControlText(
        Text::FromBytes("P\xF8"
                        "edn\xE1\x9A"
                        "ka",
                        -1));
    Settle(1);
    EXPECT_EQ(desktop::MainWidget()->windowTitle(), QStringLiteral("Přednáška"));
}

TEST_F(DesktopControls, AProgramWindowBlocksItsOwnerUntilItsCloseBoxClosesIt) {
    Open();
    int32_t main_edit = CreateControl(kKindEdit);
    Show(main_edit);
    int32_t w = CreateWindowOfKind(kKindWindow);
    int32_t button = CreateControl(kKindButton);
    Show(button);
    Show(w);
    Settle();
    QWidget* window = WidgetOf(w);
    ASSERT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(desktop::FrameView()->isEnabled());
    EXPECT_FALSE(WidgetOf(main_edit)->isEnabled());
    EXPECT_EQ(window->size(), QSize(R(w).client_width, R(w).client_height));
    // A message box over the blocked main window still takes its answer.
    bool box_enabled = false;
    QWidget* box_parent = nullptr;
    QTimer::singleShot(300, [&box_enabled, &box_parent]() {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        box_enabled = box->isEnabled();
        box_parent = box->parentWidget();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 36, 0xFF0D, 0, "\r");
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : box;
        QApplication::sendEvent(target, &enter);
    });
    MessageBoxRequest request = {"Quiz", "Over the window", 4, 1, 2};
    EXPECT_EQ(CurrentPlatform->dialogs->message_box(request), 2);
    EXPECT_TRUE(box_enabled);
    EXPECT_EQ(box_parent, window);  // over the topmost window
    // Xvfb has no window manager to give the activation back to the window under the box.
    window->activateWindow();
    Settle();
    EXPECT_EQ(WidgetOf(button)->parentWidget(), window);
    EXPECT_EQ(WidgetOf(button)->geometry(), QRect(R(button).x, R(button).y, 80, 24));
    // Keys in the window go to its controls: Enter presses its focused button.
    ASSERT_EQ(ControlState.focused, button);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(button));
    Press(kRight);  // a run of one button: the focus stays
    EXPECT_EQ(ControlState.focused, button);
    Press(kReturn);
    EXPECT_EQ(R(button).activated, 1);
    EXPECT_EQ(R(w).activated, 1);
    window->close();  // the close box
    Settle();
    EXPECT_FALSE(WindowEntryInUse(w));
    EXPECT_FALSE(WindowEntryInUse(button));
    EXPECT_EQ(OwnerWindow, 0);
    EXPECT_TRUE(desktop::FrameView()->isEnabled());
    EXPECT_TRUE(WidgetOf(main_edit)->isEnabled());
    EXPECT_TRUE(WindowEntryInUse(main_edit));
    // A dialog window has no close box: closing it some other way leaves it open.
    int32_t d = CreateWindowOfKind(kKindDialog);
    Show(d);
    Settle();
    WidgetOf(d)->close();
    Settle();
    EXPECT_TRUE(WindowEntryInUse(d));
    Press(kEscape);  // not for a dialog either
    EXPECT_TRUE(WindowEntryInUse(d));
    EXPECT_EQ(UnwindFlags, 0);
}

TEST_F(DesktopControls, AWindowShownBeforeItsControlsKeepsTheFocusTheProgramGaveThem) {
    Open();
    // Shown first: the window comes to the front while its controls are being made, and the
    // first of them keeps the focus it took then.
    int32_t w = CreateWindowOfKind(kKindWindow);
    Show(w);
    int32_t button = CreateControl(kKindButton);
    Show(button);
    int32_t box = CreateControl(kKindCheckBox);
    Show(box);
    Settle(8);
    EXPECT_EQ(ControlState.focused, button);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(button));
    Press(kTab);
    EXPECT_EQ(ControlState.focused, box);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(box));
    CloseWindow(w);
}

TEST_F(DesktopControls, AProgramWindowShowsItsIconInThePalettesColours) {
    Open();
    int32_t w = CreateWindowOfKind(kKindWindow);
    Show(w);
    Icon* icon = NewBlankIcon();
    // The top row (stored last), from the left: a palette colour, the shadow, an unused
    // index; the rest stays transparent.
    const uint8_t top[3] = {100, kIndexShadow, 230};
    for (int32_t x = 0; x < 3; ++x) icon->pixels[31 * 32 + x] = top[x];
    SelectCurrentWindow(w);
    SetWindowIconOf(icon);
    Settle();
    ASSERT_NE(icon->window_icon, nullptr);  // made once and kept in the icon
    QImage shown =
        WidgetOf(w)->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(32, 32));
    EXPECT_EQ(shown.pixel(0, 0), 0xFF000000u | DisplayHeader.colours[100]);
    EXPECT_EQ(shown.pixel(1, 0), 0xFF611E6Fu);  // RGB 97, 30, 111
    EXPECT_EQ(shown.pixel(2, 0), 0xFF000000u);
    EXPECT_EQ(qAlpha(shown.pixel(3, 0)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(0, 31)), 0);
    // The window holds the icon; closing it lets the last holder free the icon and its
    // window icon.
    Release(icon);
    CloseAllProgramWindows();
}

// ---- the runs under Xvfb ----

std::string SelfPath() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::string();
    self[n] = 0;
    return self;
}

int RunShell(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) *output += buffer;
    return pclose(pipe);
}

TEST(DesktopControlsUnderXvfb, TheRealWidgets) {
    if (InChild()) GTEST_SKIP();
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    std::string self = SelfPath();
    ASSERT_FALSE(self.empty());
    std::string output;
    int status = RunShell(std::string("env ") + kChildVariable + "=1 QT_QPA_PLATFORM=xcb " +
                              "xvfb-run -a '" + self + "' --gtest_filter='DesktopControls.*' 2>&1",
                          &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 6 tests"), std::string::npos) << output;
}

TEST(DesktopControlsUnderXvfb, TheQuizAnsweredWithTheKeyboard) {
    if (InChild()) GTEST_SKIP();
    if (std::system(
            "command -v xvfb-run > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no xvfb-run or xdotool";
    }
    const char* tmp = std::getenv("WEXEL_TEST_TMP");
    std::string dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/desktop_controls";
    std::string image = dir + "/quiz.wxl";
    std::string output;
    ASSERT_EQ(RunShell("mkdir -p '" + dir + "' && '" WEXEL_TOOL_BINARY "' asm -o '" + image +
                           "' '" WEXEL_SOURCE_DIR "/examples/quiz.wxs' 2>&1",
                       &output),
              0)
        << output;
    // The pupil's keys once the window is there: Tab into the text field, 56, Tab to the
    // radio group, down to the whale, Enter for Check, and Enter for the message box's OK.
    std::string script_path = dir + "/quiz.sh";
    std::string recording = dir + "/quiz.input";
    FILE* script = std::fopen(script_path.c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fprintf(script,
                 "'%s' --record '%s' '%s' &\n"
                 "pid=$!\n"
                 "w=$(xdotool search --sync --name Quiz | head -1)\n"
                 "sleep 0.5\n"
                 "xdotool windowfocus --sync \"$w\"\n"
                 "xdotool key Tab type --delay 1 56\n"
                 "xdotool key Tab Down Return\n"
                 "sleep 1\n"
                 "xdotool key Return\n"
                 "wait $pid\n"
                 "echo \"quiz exit $?\"\n",
                 WEXEL_BINARY, recording.c_str(), image.c_str());
    std::fclose(script);
    int status = RunShell(
        "env QT_QPA_PLATFORM=xcb timeout 60 xvfb-run -a sh '" + script_path + "' 2>&1", &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("quiz exit 2"), std::string::npos) << output;
    // The session replays without a window to the same answers.
    output.clear();
    status = RunShell(std::string("'") + WEXEL_BINARY + "' --headless --max-ticks 3000 --input '" +
                          recording + "' '" + image + "' 2>&1; echo \"replay exit $?\"",
                      &output);
    EXPECT_NE(output.find("replay exit 2"), std::string::npos) << output;
}

}  // namespace
