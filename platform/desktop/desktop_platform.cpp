// The desktop platform: the application object, the clock, the tick timer and the event
// stream that Qt's delivery fills and the run loop's pump drains.
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "display/native_keys.h"
#include "platform/clock_setting.h"
#include "platform/desktop/desktop_internal.h"
#include "platform/desktop_start.h"
#include "startup/base/exit.h"
#include "startup/base/memory.h"
#include "startup/base/process.h"
#include "values/text/codepage.h"

namespace desktop {

bool InModalDialog = false;
double ReportedPointerX = -100000;
double ReportedPointerY = -100000;
bool PointerEventSince = false;

namespace {

PlatformStart Start;
int64_t StartMonotonicNs = 0;

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// ---- the event queue ----

// A ring of events in the memory manager, grown by doubling.
struct EventRing {
    PlatformEvent* events;
    int32_t capacity;
    int32_t head;
    int32_t count;
};
EventRing Ready = {nullptr, 0, 0, 0};  // what next_event hands out, in order
EventRing Held = {nullptr, 0, 0, 0};   // input waiting for the next timer event

void Push(EventRing* ring, const PlatformEvent& e) {
    if (ring->count == ring->capacity) {
        int32_t capacity = ring->capacity == 0 ? 256 : ring->capacity * 2;
        auto* grown = static_cast<PlatformEvent*>(
            Allocate(int32_t(size_t(capacity) * sizeof(PlatformEvent))));
        for (int32_t k = 0; k < ring->count; ++k) {
            grown[k] = ring->events[(ring->head + k) % ring->capacity];
        }
        if (ring->events) Free(ring->events);
        ring->events = grown;
        ring->capacity = capacity;
        ring->head = 0;
    }
    ring->events[(ring->head + ring->count) % ring->capacity] = e;
    ++ring->count;
}

PlatformEvent Pop(EventRing* ring) {
    PlatformEvent e = ring->events[ring->head];
    ring->head = (ring->head + 1) % ring->capacity;
    --ring->count;
    return e;
}

bool TimerQueued() {
    for (int32_t k = 0; k < Ready.count; ++k) {
        if (Ready.events[(Ready.head + k) % Ready.capacity].kind == PlatformEventKind::kTimer) {
            return true;
        }
    }
    return false;
}

int64_t TimersDelivered = 0;  // timer events handed to the pump

// ---- the tick timer ----

// The ticks follow a fixed schedule from the start, so their mean interval is exactly the
// nominal tick although the timer counts whole milliseconds; a tick that comes too late is
// dropped rather than caught up, as the system's timer messages are.
struct TickTimer {
    QTimer* timer;
    bool running;
    double interval_ns;
    int64_t start_ns;
    int64_t next;  // number of the next scheduled tick
};
TickTimer Ticks = {nullptr, false, 0, 0, 0};

int64_t DeadlineNs(int64_t k) {
    return Ticks.start_ns + int64_t(std::llround(double(k) * Ticks.interval_ns));
}

// The timer counts whole milliseconds: it is set to fire up to a millisecond early, and the
// rest is slept (the tick is then on time rather than up to a millisecond late).
void Arm() {
    int64_t now = MonotonicNs();
    while (DeadlineNs(Ticks.next) <= now) ++Ticks.next;
    int64_t wait_ns = DeadlineNs(Ticks.next) - now;
    Ticks.timer->start(int(wait_ns / 1000000));
}

void SleepUntilDeadline() {
    int64_t early_ns = DeadlineNs(Ticks.next) - MonotonicNs();
    if (early_ns <= 0 || early_ns > 2000000) return;
    timespec pause = {0, long(early_ns)};
    nanosleep(&pause, nullptr);
}

// The pointer moved without an event of its own (outside the window): the system's
// position is reported once per tick, as a pump would read it. Over the main window its
// moves come as events, so the window system, which answers only after a round trip that
// would delay the tick, is asked only while the pointer is elsewhere.
void ReportPointer() {
    QWidget* view = FrameView();
    if (view == nullptr) return;
    QMainWindow* main = MainWidget();
    if (!PointerEventSince && (main == nullptr || !main->underMouse())) {
        QPoint p = view->mapFromGlobal(QCursor::pos());
        if (p.x() != ReportedPointerX || p.y() != ReportedPointerY) {
            PlatformEvent e = MakeEvent(PlatformEventKind::kMouseMove);
            e.x = p.x();
            e.y = p.y();
            Qt::MouseButtons b = QGuiApplication::mouseButtons();
            e.data = ((b & Qt::LeftButton) ? kMouseLeftButton : 0) |
                     ((b & Qt::RightButton) ? kMouseRightButton : 0);
            QueueInput(e);
        }
    }
    PointerEventSince = false;
}

void OnTick() {
    if (!Ticks.running) return;
    SleepUntilDeadline();
    Arm();
    // A modal dialog's loop loses timer events; one already waiting stands for this one.
    if (InModalDialog || TimerQueued()) return;
    ReportPointer();
    int64_t tick = TimersDelivered + 1;
    while (Held.count > 0) {
        PlatformEvent e = Pop(&Held);
        e.tick = tick;
        Push(&Ready, e);
    }
    Push(&Ready, MakeEvent(PlatformEventKind::kTimer));
}

void StartTimer(double interval_ms) {
    if (Ticks.timer == nullptr) {
        Ticks.timer = new QTimer();
        Ticks.timer->setTimerType(Qt::PreciseTimer);
        Ticks.timer->setSingleShot(true);
        QObject::connect(Ticks.timer, &QTimer::timeout, OnTick);
    }
    Ticks.running = true;
    Ticks.interval_ns = interval_ms * 1e6;
    Ticks.start_ns = MonotonicNs();
    Ticks.next = 1;
    Arm();
}

void StopTimer() {
    Ticks.running = false;
    if (Ticks.timer) Ticks.timer->stop();
}

bool TimerDue();

bool MustQuit() {
    return QuitSignalled() || (Start.max_ticks > 0 && TimersDelivered >= Start.max_ticks);
}

bool NextEvent(bool block, PlatformEvent* event) {
    while (true) {
        if (Ready.count > 0) {
            *event = Pop(&Ready);
            if (event->kind == PlatformEventKind::kTimer) ++TimersDelivered;
            return true;
        }
        if (MustQuit()) {
            *event = MakeEvent(PlatformEventKind::kQuit);
            event->tick = TimersDelivered + 1;
            return true;
        }
        if (!ApplicationExists()) {
            // No window yet: only the timer can come, and nothing delivers it but its time.
            if (!block && !TimerDue()) return false;
            int64_t wait_ns = Ticks.running ? DeadlineNs(Ticks.next) - MonotonicNs() : 0;
            if (wait_ns > 0) {
                timespec pause = {time_t(wait_ns / 1000000000), long(wait_ns % 1000000000)};
                nanosleep(&pause, nullptr);
            }
            if (Ticks.running) ++Ticks.next;
            Push(&Ready, MakeEvent(PlatformEventKind::kTimer));
            continue;
        }
        QCoreApplication::processEvents(block ? QEventLoop::WaitForMoreEvents
                                              : QEventLoop::AllEvents);
        if (Ready.count == 0 && !block) return false;
    }
}

bool TimerDue() {
    if (MustQuit() || TimerQueued()) return true;
    // The timer's own event comes only when Qt runs; its time is known without it.
    return Ticks.running && MonotonicNs() >= DeadlineNs(Ticks.next);
}

// ---- clock, seed and streams ----

int64_t LocalTime() {
    if (!Start.clock_given) return SystemLocalTime();
    // The given time, advancing with the real one.
    return Start.clock_start + (MonotonicNs() - StartMonotonicNs) / 100;
}

bool FixedSeed(uint32_t* seed) {
    if (!Start.seed_given) return false;
    *seed = Start.seed;
    return true;
}

// ---- the application object ----

QApplication* App = nullptr;
QtMessageHandler PreviousHandler = nullptr;
bool Constructing = false;

// A display that cannot be opened makes Qt end the process: while the application object
// is made, that becomes start-up's exit for a missing main window.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && Constructing) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "%s: cannot open the main window: the display %s cannot be opened; run "
                     "with --headless to run without one\n",
                     DiagnosticName, display && *display ? display : "of this session");
        ExitProgram(kExitNoWindow);
    }
    // The toolkit's notes and warnings are not the program's output.
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        if (PreviousHandler) PreviousHandler(type, context, message);
    }
}

class InputFilter : public QObject {
protected:
    bool eventFilter(QObject* target, QEvent* event) override;
};
InputFilter* Filter = nullptr;

}  // namespace

bool ApplicationExists() {
    return App != nullptr;
}

bool EnsureApplication(char* error, int32_t error_size) {
    if (App != nullptr) return true;
    if (QCoreApplication::instance() != nullptr) {
        // Made by someone else (the text renderer makes one when there is no window yet).
        App = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (App == nullptr) {
            std::snprintf(error, size_t(error_size),
                          "cannot open the main window: the toolkit was started without windows");
            return false;
        }
        Filter = new InputFilter();
        App->installEventFilter(Filter);
        return true;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool any = (platform && *platform) || (display && *display) || (wayland && *wayland);
    if (!any) {
        std::snprintf(error, size_t(error_size),
                      "cannot open the main window: there is no display (DISPLAY is not set); "
                      "run with --headless to run without one");
        return false;
    }
    // Qt reads its own options from these, never the program's arguments.
    static int argc = 1;
    static char name[64];
    std::snprintf(name, sizeof name, "%s", DiagnosticName);
    static char* argv[] = {name, nullptr};
    // The window class of the main window and the program's windows.
    QCoreApplication::setApplicationName(QStringLiteral("WexelProgClass"));
    PreviousHandler = qInstallMessageHandler(OnQtMessage);
    Constructing = true;
    App = new QApplication(argc, argv);
    Constructing = false;
    App->setQuitOnLastWindowClosed(false);
    Filter = new InputFilter();
    App->installEventFilter(Filter);
    return true;
}

void QueueInput(const PlatformEvent& event) {
    Push(&Held, event);
}

void QueueWindowEvent(const PlatformEvent& event) {
    Push(&Ready, event);
}

namespace {

int32_t MouseButtonsOf(Qt::MouseButtons b) {
    return ((b & Qt::LeftButton) ? kMouseLeftButton : 0) |
           ((b & Qt::RightButton) ? kMouseRightButton : 0);
}

// Keys a Qt event names without native codes (a display without X keysyms).
int32_t VirtualKeyOfQtKey(int key, bool* extended) {
    *extended = false;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    struct Pair {
        int key;
        int32_t vk;
        bool extended;
    };
    static const Pair kKeys[] = {
        {Qt::Key_Backspace, 8, false},
        {Qt::Key_Tab, 9, false},
        {Qt::Key_Backtab, 9, false},
        {Qt::Key_Return, 13, false},
        {Qt::Key_Enter, 13, true},
        {Qt::Key_Shift, 16, false},
        {Qt::Key_Control, 17, false},
        {Qt::Key_Alt, 18, false},
        {Qt::Key_AltGr, 18, true},
        {Qt::Key_Pause, 19, false},
        {Qt::Key_CapsLock, 20, false},
        {Qt::Key_Escape, 27, false},
        {Qt::Key_Space, 32, false},
        {Qt::Key_PageUp, 33, true},
        {Qt::Key_PageDown, 34, true},
        {Qt::Key_End, 35, true},
        {Qt::Key_Home, 36, true},
        {Qt::Key_Left, 37, true},
        {Qt::Key_Up, 38, true},
        {Qt::Key_Right, 39, true},
        {Qt::Key_Down, 40, true},
        {Qt::Key_Print, 42, true},
        {Qt::Key_Insert, 45, true},
        {Qt::Key_Delete, 46, true},
        {Qt::Key_Meta, 91, true},
        {Qt::Key_Menu, 93, true},
        {Qt::Key_NumLock, 144, true},
        {Qt::Key_ScrollLock, 145, false},
        {Qt::Key_Minus, 189, false},
        {Qt::Key_Equal, 187, false},
        {Qt::Key_Comma, 188, false},
        {Qt::Key_Period, 190, false},
        {Qt::Key_Slash, 191, false},
        {Qt::Key_Semicolon, 186, false},
        {Qt::Key_Apostrophe, 222, false},
        {Qt::Key_BracketLeft, 219, false},
        {Qt::Key_BracketRight, 221, false},
        {Qt::Key_Backslash, 220, false},
        {Qt::Key_QuoteLeft, 192, false},
    };
    for (const Pair& p : kKeys) {
        if (p.key == key) {
            *extended = p.extended;
            return p.vk;
        }
    }
    return 0;
}

void OnKey(QKeyEvent* k, bool down) {
    // The system repeats a held key as further key-downs, without key-ups.
    if (!down && k->isAutoRepeat()) return;
    int32_t vk = 0;
    int32_t data = 0;
    if (!NativeKeyToVirtualKey(k->nativeVirtualKey(), k->nativeScanCode(), &vk, &data)) {
        bool extended = false;
        vk = VirtualKeyOfQtKey(k->key(), &extended);
        if (vk == 0) return;
        data = extended ? kKeyExtended : 0;
        if (vk == 16 && k->nativeScanCode() == 0x3E) data |= 0x36 << kKeyScanShift;
    }
    NoteKey(vk, data, down, k->isAutoRepeat());
    // Keys pressed with Alt (and not AltGr, which also holds Ctrl's part), Alt itself and
    // F10 are the system's keys.
    bool alt =
        (k->modifiers() & Qt::AltModifier) != 0 && (k->modifiers() & Qt::ControlModifier) == 0;
    bool system = alt || (vk == 18 && (data & kKeyExtended) == 0) || vk == 121;
    PlatformEventKind kind =
        down ? (system ? PlatformEventKind::kSysKeyDown : PlatformEventKind::kKeyDown)
             : (system ? PlatformEventKind::kSysKeyUp : PlatformEventKind::kKeyUp);
    PlatformEvent e = MakeEvent(kind, vk, data);
    // The system types no character with the Delete key (46); X types DEL (127) with it.
    if (down && vk != 46) {
        QString text = k->text();
        for (int32_t i = 0; i < text.size() && e.text_bytes < kMaxEventTextBytes; ++i) {
            e.text[e.text_bytes++] = char(UnicodeToCodePage(text.at(i).unicode()));
        }
        // Where the system types otherwise than X: Shift+Tab types a tab, Ctrl+Enter a line
        // feed, Ctrl+Backspace DEL.
        Qt::KeyboardModifiers held = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (vk == 9 && e.text_bytes == 0 && held == Qt::NoModifier) e.text[e.text_bytes++] = 9;
        if (e.text_bytes == 1 && held == Qt::ControlModifier) {
            if (vk == 13) e.text[0] = 10;
            if (vk == 8) e.text[0] = 127;
        }
    }
    QueueInput(e);
}

void OnMouse(QMouseEvent* m, PlatformEventKind kind) {
    QPointF p = m->position();
    QWidget* view = FrameView();
    if (view != nullptr) {
        QPointF global = m->globalPosition();
        p = view->mapFromGlobal(global);
    }
    PlatformEvent e = MakeEvent(kind, 0, MouseButtonsOf(m->buttons()));
    e.x = std::floor(p.x());
    e.y = std::floor(p.y());
    ReportedPointerX = e.x;
    ReportedPointerY = e.y;
    PointerEventSince = true;
    QueueInput(e);
}

bool InputFilter::eventFilter(QObject* target, QEvent* event) {
    QMainWindow* main = MainWidget();
    if (main == nullptr || !target->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(target);
    if (widget->window() != main) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            // Qt delivers a key to the focus widget, and again to its parents when it is not
            // accepted: only the first delivery counts.
            if (widget == QApplication::focusWidget() || widget == FrameView()) {
                OnKey(static_cast<QKeyEvent*>(event), true);
            }
            break;
        case QEvent::KeyRelease:
            if (widget == QApplication::focusWidget() || widget == FrameView()) {
                OnKey(static_cast<QKeyEvent*>(event), false);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            if (widget != FrameView()) break;
            auto* m = static_cast<QMouseEvent*>(event);
            bool left = m->button() == Qt::LeftButton;
            bool right = m->button() == Qt::RightButton;
            using Kind = PlatformEventKind;
            if (event->type() == QEvent::MouseMove) {
                OnMouse(m, Kind::kMouseMove);
            } else if (event->type() == QEvent::MouseButtonPress && (left || right)) {
                OnMouse(m, left ? Kind::kLeftDown : Kind::kRightDown);
            } else if (event->type() == QEvent::MouseButtonRelease && (left || right)) {
                OnMouse(m, left ? Kind::kLeftUp : Kind::kRightUp);
            } else if (event->type() == QEvent::MouseButtonDblClick && (left || right)) {
                OnMouse(m, left ? Kind::kLeftDouble : Kind::kRightDouble);
            }
            break;
        }
        default:
            break;
    }
    return false;
}

const Platform kDesktopPlatform = {
    "desktop",      kFeatureWindow, LocalTime, FixedSeed,        PosixWriteStream,
    PosixReadInput, StartTimer,     StopTimer, NextEvent,        TimerDue,
    &Window,        &Input,         &Dialogs,  &ProgramControls,
};

}  // namespace

}  // namespace desktop

const Platform* StartDesktop(const PlatformStart& start) {
    desktop::Start = start;
    desktop::StartMonotonicNs = desktop::MonotonicNs();
    RunClockShift_units = 0;  // the program has not set the clock yet
    return &desktop::kDesktopPlatform;
}
