// The program's windows and controls as Qt widgets. Program windows are top-level widgets
// kept above their owner, which is disabled while they are open; controls are children of
// their window (of the main window's frame view for the main window). The widgets follow the
// behaviour of the system's standard controls: automatic check boxes and three-state boxes
// cycling unchecked, checked, indeterminate; radio buttons that a click always checks and
// whose groups the core keeps; an icon button whose state only the program sets; labels and
// icons that report clicks. User actions reach the core through ControlEvents as they
// happen; what the program does to a widget never does (signals are blocked meanwhile).
// While the controls take the keyboard, Tab, Enter, Esc and the arrow keys go to the core's
// navigation before any widget sees them.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "display/native_keys.h"
#include "platform/desktop/desktop_internal.h"

namespace desktop {

namespace {

constexpr char kNumberProperty[] = "wexel_number";
constexpr char kKindProperty[] = "wexel_kind";
constexpr char kTextProperty[] = "wexel_text";    // text a widget holds without showing it
constexpr char kCheckProperty[] = "wexel_check";  // the icon button's state
constexpr int kMaxWidgetPixels = 32767;

// The program's light grey, the colour of the system's dialog background.
const QColor kWindowGrey(192, 192, 192);

// Set while the core presses a button: that click is not the user's to record.
bool Pressing = false;
QByteArray TextBuffer;
QByteArray ItemBuffer;

constexpr char kClosedProperty[] = "wexel_closed";  // a widget the core has closed

int32_t NumberOf(const QObject* o) {
    for (; o != nullptr; o = o->parent()) {
        if (o->property(kClosedProperty).isValid()) return -1;
        QVariant v = o->property(kNumberProperty);
        if (v.isValid()) return v.toInt();
    }
    return -1;
}

int32_t KindOf(const QObject* o) {
    for (; o != nullptr; o = o->parent()) {
        QVariant v = o->property(kKindProperty);
        if (v.isValid()) return v.toInt();
    }
    return -1;
}

void Notify(const QObject* o, int32_t code) {
    int32_t number = NumberOf(o);
    if (number > 0 && ControlEvents.notify != nullptr) ControlEvents.notify(number, code);
}

void RecordUser(const QObject* o, const char* verb, const QString* text = nullptr) {
    if (Pressing || ControlEvents.record == nullptr) return;
    int32_t number = NumberOf(o);
    if (number <= 0) return;
    QByteArray utf8 = text != nullptr ? text->toUtf8() : QByteArray();
    ControlEvents.record(verb, number, text != nullptr ? utf8.constData() : nullptr);
}

// Multi-line fields hold "\n" where the program's texts have "\r\n".
QString FromProgramLines(const char* utf8) {
    QString s = QString::fromUtf8(utf8);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

QString ToProgramLines(const QString& s) {
    QString t = s;
    t.replace(QChar::ParagraphSeparator, QChar('\n'));
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

// ---- the widgets ----

class ProgramWindow : public QWidget {
public:
    ProgramWindow(int32_t number, int32_t kind) : QWidget(nullptr, Flags(kind)) {
        setProperty(kNumberProperty, number);
        setProperty(kKindProperty, kind);
        setFocusPolicy(Qt::ClickFocus);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, kWindowGrey);
        setPalette(p);
        if (MainWidget() != nullptr) setWindowIcon(MainWidget()->windowIcon());
    }
    bool closing = false;  // the core closes it

protected:
    static Qt::WindowFlags Flags(int32_t kind) {
        Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        // A window of kind 0 has a close box; a dialog window only its caption.
        if (kind == kKindWindow) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        return f;
    }
    void closeEvent(QCloseEvent* event) override {
        if (closing) {
            event->accept();
            return;
        }
        event->ignore();
        if (property(kKindProperty).toInt() != kKindWindow) return;
        RecordUser(this, "close");
        if (ControlEvents.close != nullptr) ControlEvents.close(NumberOf(this));
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (!closing && ControlEvents.moved != nullptr) ControlEvents.moved(NumberOf(this));
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        if (event->reason() == Qt::MouseFocusReason) RecordUser(this, "click");
        if (ControlEvents.focus != nullptr) ControlEvents.focus(NumberOf(this));
    }
};

// Check boxes and radio buttons take a click anywhere in their rectangle, as the system's do.
class CheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The three-state box cycles as the system's does: unchecked, checked, indeterminate.
class ThreeStateBox : public CheckBox {
public:
    using CheckBox::CheckBox;

protected:
    void nextCheckState() override {
        Qt::CheckState s = checkState();
        setCheckState(s == Qt::Unchecked ? Qt::Checked
                      : s == Qt::Checked ? Qt::PartiallyChecked
                                         : Qt::Unchecked);
    }
};

// A click checks a radio button; unchecking the rest of its group is the core's.
class RadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override { setChecked(true); }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// Labels and icons report clicks.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QLabel::mousePressEvent(event);
        if (event->button() != Qt::LeftButton) return;
        RecordUser(this, "click");
        Notify(this, kNotifyClicked);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QLabel::mouseDoubleClickEvent(event);
        if (event->button() != Qt::LeftButton) return;
        RecordUser(this, "click");
        Notify(this, kNotifySelectionChange);
    }
};

// The list with an edit field above it.
class SimpleCombo : public QWidget {
public:
    explicit SimpleCombo(QWidget* parent) : QWidget(parent) {
        edit = new QLineEdit(this);
        list = new QListWidget(this);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        setFocusProxy(edit);
    }
    QLineEdit* edit;
    QListWidget* list;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        int h = std::min(edit->sizeHint().height(), height());
        edit->setGeometry(0, 0, width(), h);
        list->setGeometry(0, h, width(), std::max(height() - h, 0));
    }
};

QLineEdit* EditOf(QWidget* w) {
    switch (KindOf(w)) {
        case kKindEdit:
            return static_cast<QLineEdit*>(w);
        case kKindComboBox:
            return static_cast<SimpleCombo*>(w)->edit;
        case kKindComboEdit:
            return static_cast<QComboBox*>(w)->lineEdit();
        default:
            return nullptr;
    }
}

QListWidget* ListOf(QWidget* w) {
    switch (KindOf(w)) {
        case kKindListBox:
            return static_cast<QListWidget*>(w);
        case kKindComboBox:
            return static_cast<SimpleCombo*>(w)->list;
        default:
            return nullptr;
    }
}

QComboBox* ComboOf(QWidget* w) {
    int32_t kind = KindOf(w);
    return kind == kKindComboList || kind == kKindComboEdit ? static_cast<QComboBox*>(w) : nullptr;
}

int32_t SelectedRow(QListWidget* list) {
    QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.first());
}

// Focus notices and, for the fields a click puts the focus in, the recording's click.
class FocusWatch : public QObject {
protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::FocusIn) return false;
        if (target == FrameView()) {
            // The main window itself has the focus: none of its controls.
            bool controls =
                ControlEvents.keys_to_controls != nullptr && ControlEvents.keys_to_controls();
            if (controls && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason &&
                ControlEvents.record != nullptr) {
                ControlEvents.record("click", 0, nullptr);
            }
            if (ControlEvents.focus != nullptr) ControlEvents.focus(0);
            return false;
        }
        int32_t kind = KindOf(target);
        auto* focus = static_cast<QFocusEvent*>(event);
        int32_t code = kNotifyButtonFocus;
        if (kind == kKindEdit || kind == kKindMemo) code = kNotifyEditFocus;
        if (kind == kKindListBox) code = kNotifyListFocus;
        if (kind >= kKindComboBox && kind <= kKindComboEdit) code = kNotifyComboFocus;
        if (focus->reason() == Qt::MouseFocusReason && code != kNotifyButtonFocus) {
            RecordUser(target, "click");
        }
        Notify(target, code);
        return false;
    }
};
FocusWatch* Watch = nullptr;

void WatchFocus(QWidget* w) {
    if (Watch == nullptr) Watch = new FocusWatch();
    w->installEventFilter(Watch);
}

// ---- keys for the controls ----

class ControlKeys : public QObject {
protected:
    bool eventFilter(QObject* target, QEvent* event) override;
};
ControlKeys* Keys = nullptr;

bool IsProgramWindow(const QWidget* w) {
    return w != nullptr && w->isWindow() && w->property(kNumberProperty).isValid();
}

// The virtual key and key data of a key event; false when the key has none. `navigation`:
// one of the keys the controls navigate by (Tab, Enter, Esc, the arrows).
bool KeyOf(QKeyEvent* k, int32_t* vk, int32_t* data, bool* navigation) {
    *vk = 0;
    *data = 0;
    if (!NativeKeyToVirtualKey(k->nativeVirtualKey(), k->nativeScanCode(), vk, data)) {
        // Without the window system's codes (synthetic events): the navigation keys alone.
        switch (k->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                *vk = 9;
                break;
            case Qt::Key_Return:
                *vk = 13;
                break;
            case Qt::Key_Enter:
                *vk = 13, *data = kKeyExtended;
                break;
            case Qt::Key_Escape:
                *vk = 27;
                break;
            case Qt::Key_Left:
                *vk = 37, *data = kKeyExtended;
                break;
            case Qt::Key_Up:
                *vk = 38, *data = kKeyExtended;
                break;
            case Qt::Key_Right:
                *vk = 39, *data = kKeyExtended;
                break;
            case Qt::Key_Down:
                *vk = 40, *data = kKeyExtended;
                break;
            default:
                return false;
        }
    }
    *navigation = *vk == 9 || *vk == 13 || *vk == 27 || (*vk >= 37 && *vk <= 40);
    return true;
}

// The keys of the main window's widgets and of the program's windows while the controls
// take the keyboard. The navigation keys go to the core at once, before the next key
// reaches a widget (Tab must have moved the focus before the letters typed after it); what
// the core does not consume is the widget's, as the system hands it on. A program window's
// other keys are written to a recording; the main window's input filter keeps the rest.
bool ControlKeys::eventFilter(QObject* target, QEvent* event) {
    bool press = event->type() == QEvent::KeyPress;
    if ((!press && event->type() != QEvent::KeyRelease) || !target->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(target);
    QWidget* focus = QApplication::focusWidget();
    // A key a control of the main window left goes on to the frame view, its parent: it was
    // the control's, and the main window's input filter has seen it there already.
    if (w == FrameView() && focus != nullptr && focus != w && w->isAncestorOf(focus)) return true;
    if (w != focus) return false;
    QWidget* top = w->window();
    bool program = IsProgramWindow(top);
    if (top != MainWidget() && !program) return false;
    if (ControlEvents.keys_to_controls == nullptr || !ControlEvents.keys_to_controls()) {
        return false;
    }
    auto* k = static_cast<QKeyEvent*>(event);
    Qt::KeyboardModifiers m = k->modifiers();
    if ((m & Qt::AltModifier) != 0 && (m & Qt::ControlModifier) == 0) return false;
    int32_t vk = 0;
    int32_t data = 0;
    bool navigation = false;
    if (!KeyOf(k, &vk, &data, &navigation)) return false;
    if (!program && (!navigation || !press)) return false;
    NoteKey(vk, data, press, k->isAutoRepeat());
    // The key says whether Shift was held: the keyboard's state may have moved on when a
    // replay reads it.
    if ((m & Qt::ShiftModifier) != 0 || k->key() == Qt::Key_Backtab) data |= kKeyShiftAtPress;
    PlatformEvent e =
        MakeEvent(press ? PlatformEventKind::kKeyDown : PlatformEventKind::kKeyUp, vk, data);
    e.window = program ? NumberOf(top) : 0;
    bool consumed = ControlEvents.key != nullptr && ControlEvents.key(e);
    if (!press || !navigation) return false;
    if (consumed) return true;
    // The widget's own, past the input filters that saw it already.
    static_cast<QObject*>(w)->event(event);
    return true;
}

QPointer<QWidget> WatchedView;

void EnsureKeyFilter() {
    if (!ApplicationExists()) return;
    if (Keys == nullptr) {
        // Installed after the main window's input filter, so it sees the keys first.
        Keys = new ControlKeys();
        qApp->installEventFilter(Keys);
    }
    if (FrameView() != nullptr && WatchedView.data() != FrameView()) {
        WatchedView = FrameView();
        WatchFocus(FrameView());
    }
}

QWidget* W(void* handle) {
    return static_cast<QWidget*>(handle);
}

// Window frames: the program window's own once shown, before that the main window's.
PlatformRect FrameMarginsOf(QWidget* w) {
    if (w->isVisible()) {
        QRect frame = w->frameGeometry();
        QRect inner = w->geometry();
        return {inner.x() - frame.x(), inner.y() - frame.y(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    }
    return CurrentPlatform->window->frame_margins();
}

int ClampSize(int32_t v) {
    return std::clamp(v, 0, kMaxWidgetPixels);
}

int ClampPosition(int32_t v) {
    return std::clamp(v, -kMaxWidgetPixels, kMaxWidgetPixels);
}

void PlaceWindow(QWidget* w, PlatformRect outer) {
    PlatformRect m = FrameMarginsOf(w);
    int width = std::max(ClampSize(outer.width - m.x - m.width), 1);
    int height = std::max(ClampSize(outer.height - m.y - m.height), 1);
    // No sizing border: only the program sizes it.
    w->setFixedSize(width, height);
    w->move(ClampPosition(outer.x), ClampPosition(outer.y));
}

void PlaceControl(QWidget* w, PlatformRect rect) {
    int width = ClampSize(rect.width);
    int height = ClampSize(rect.height);
    QComboBox* combo = ComboOf(w);
    if (combo != nullptr) {
        // The rectangle's height is the dropped-down list's; the box itself stands at its
        // top, as high as its field.
        height = std::min(height, combo->sizeHint().height());
        int rows = (ClampSize(rect.height) - height) / std::max(combo->fontMetrics().height(), 1);
        combo->setMaxVisibleItems(std::max(rows, 1));
    }
    w->setGeometry(ClampPosition(rect.x), ClampPosition(rect.y), width, height);
}

// ---- the interface ----

// The program's windows in the order they were made.
QList<QPointer<QWidget>> ProgramWindows;

void* CreateProgramWindow(int32_t number, int32_t kind, void* owner, PlatformRect outer) {
    char error[200];
    if (!EnsureApplication(error, int32_t(sizeof error))) return nullptr;
    EnsureKeyFilter();
    auto* w = new ProgramWindow(number, kind);
    ProgramWindows.removeAll(nullptr);
    ProgramWindows.append(w);
    PlaceWindow(w, outer);
    // Kept above its owner by the window system.
    QWidget* over = owner != nullptr ? W(owner) : MainWidget();
    w->winId();
    if (over != nullptr) {
        over->winId();
        if (w->windowHandle() != nullptr)
            w->windowHandle()->setTransientParent(over->windowHandle());
    }
    return w;
}

void ConnectButton(QAbstractButton* b) {
    QObject::connect(b, &QAbstractButton::clicked, b, [b](bool) {
        if (KindOf(b) == kKindIconButton) {
            // The icon button's state is the program's: the click does not change it.
            QSignalBlocker block(b);
            b->setChecked(b->property(kCheckProperty).toInt() == kChecked);
        }
        RecordUser(b, "click");
        Notify(b, kNotifyClicked);
    });
}

QWidget* MakeControl(int32_t kind, QWidget* parent) {
    switch (kind) {
        case kKindButton:
        case kKindDefaultButton:
        case kKindIconButton: {
            auto* b = new QPushButton(parent);
            if (kind == kKindDefaultButton) b->setDefault(true);
            if (kind == kKindIconButton) {
                b->setCheckable(true);
                b->setIconSize(QSize(32, 32));
                b->setProperty(kCheckProperty, kUnchecked);
            }
            ConnectButton(b);
            return b;
        }
        case kKindCheckBox:
        case kKindCheckBox3: {
            QCheckBox* c =
                kind == kKindCheckBox ? new QCheckBox(parent) : new ThreeStateBox(parent);
            c->setTristate(kind == kKindCheckBox3);
            ConnectButton(c);
            return c;
        }
        case kKindRadio:
        case kKindRadioGroup: {
            auto* r = new RadioButton(parent);
            r->setAutoExclusive(false);
            ConnectButton(r);
            return r;
        }
        case kKindEdit: {
            auto* e = new QLineEdit(parent);
            QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
                RecordUser(e, "type", &text);
                Notify(e, kNotifyEditChange);
            });
            return e;
        }
        case kKindMemo: {
            auto* m = new QPlainTextEdit(parent);
            m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            QObject::connect(m, &QPlainTextEdit::textChanged, m, [m]() {
                QString text = ToProgramLines(m->toPlainText());
                RecordUser(m, "type", &text);
                Notify(m, kNotifyEditChange);
            });
            return m;
        }
        case kKindGroupBox: {
            auto* g = new QGroupBox(parent);
            // A frame over the controls it surrounds: clicks reach them.
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            g->setFocusPolicy(Qt::NoFocus);
            return g;
        }
        case kKindListBox: {
            auto* l = new QListWidget(parent);
            l->setSelectionMode(QAbstractItemView::SingleSelection);
            QObject::connect(l, &QListWidget::itemSelectionChanged, l, [l]() {
                int32_t row = SelectedRow(l);
                if (row < 0) return;
                QString text = l->item(row)->text();
                RecordUser(l, "select", &text);
                Notify(l, kNotifySelectionChange);
            });
            QObject::connect(l, &QListWidget::itemDoubleClicked, l,
                             [l](QListWidgetItem*) { Notify(l, kNotifyDoubleClick); });
            return l;
        }
        case kKindComboBox: {
            auto* c = new SimpleCombo(parent);
            QObject::connect(c->edit, &QLineEdit::textEdited, c, [c](const QString& text) {
                RecordUser(c, "type", &text);
                Notify(c, kNotifyComboEditChange);
            });
            QObject::connect(c->list, &QListWidget::itemSelectionChanged, c, [c]() {
                int32_t row = SelectedRow(c->list);
                if (row < 0) return;
                QString text = c->list->item(row)->text();
                {
                    QSignalBlocker block(c->edit);
                    c->edit->setText(text);
                }
                RecordUser(c, "select", &text);
                Notify(c, kNotifySelectionChange);
            });
            WatchFocus(c->edit);
            WatchFocus(c->list);
            return c;
        }
        case kKindComboList:
        case kKindComboEdit: {
            auto* c = new QComboBox(parent);
            c->setEditable(kind == kKindComboEdit);
            c->setInsertPolicy(QComboBox::NoInsert);
            QObject::connect(c, &QComboBox::activated, c, [c](int index) {
                QString text = c->itemText(index);
                RecordUser(c, "select", &text);
                Notify(c, kNotifySelectionChange);
            });
            if (c->lineEdit() != nullptr) {
                QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c,
                                 [c](const QString& text) {
                                     RecordUser(c, "type", &text);
                                     Notify(c, kNotifyComboEditChange);
                                 });
                WatchFocus(c->lineEdit());
            }
            return c;
        }
        case kKindLabel: {
            auto* l = new ClickLabel(parent);
            l->setTextFormat(Qt::PlainText);
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return l;
        }
        case kKindIcon: {
            auto* l = new ClickLabel(parent);
            l->setAlignment(Qt::AlignCenter);
            return l;
        }
        default:
            return nullptr;
    }
}

void* CreateControl(int32_t number, int32_t kind, void* parent, PlatformRect rect) {
    QWidget* host = parent != nullptr ? W(parent) : FrameView();
    if (host == nullptr) return nullptr;
    EnsureKeyFilter();
    QWidget* w = MakeControl(kind, host);
    if (w == nullptr) return nullptr;
    w->setProperty(kNumberProperty, number);
    w->setProperty(kKindProperty, kind);
    w->hide();
    bool focusable = kind != kKindGroupBox && kind != kKindLabel && kind != kKindIcon;
    w->setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus);
    if (focusable) WatchFocus(w);
    PlaceControl(w, rect);
    return w;
}

void Destroy(void* handle) {
    if (handle == nullptr) return;
    QWidget* w = W(handle);
    if (auto* window = dynamic_cast<ProgramWindow*>(w)) window->closing = true;
    w->blockSignals(true);
    w->setProperty(kNumberProperty, QVariant());
    w->setProperty(kClosedProperty, true);
    w->hide();
    // Deleted once Qt runs its timers again: the close may come from the widget's own event
    // handler. A control goes with its window when that is deleted first.
    QPointer<QWidget> doomed(w);
    QTimer::singleShot(0, qApp, [doomed]() { delete doomed.data(); });
}

void Show(void* handle, bool show) {
    if (handle == nullptr) return;
    QWidget* w = W(handle);
    if (!show) {
        w->hide();
        return;
    }
    w->show();
    if (w->isWindow()) {
        // Showing a window activates it, as the system's does.
        w->raise();
        w->activateWindow();
    }
}

void SetRect(void* handle, PlatformRect rect) {
    if (handle == nullptr) return;
    QWidget* w = W(handle);
    if (w->isWindow()) {
        PlaceWindow(w, rect);
    } else {
        PlaceControl(w, rect);
    }
}

PlatformRect WindowRect(void* handle) {
    if (handle == nullptr) return CurrentPlatform->window->window_rect();
    QWidget* w = W(handle);
    if (!w->isWindow()) return {w->x(), w->y(), w->width(), w->height()};
    PlatformRect m = FrameMarginsOf(w);
    QRect g = w->geometry();
    return {g.x() - m.x, g.y() - m.y, g.width() + m.x + m.width, g.height() + m.y + m.height};
}

void ClientSize(void* handle, int32_t* width, int32_t* height) {
    QWidget* w = handle != nullptr ? W(handle) : FrameView();
    *width = w != nullptr ? w->width() : 0;
    *height = w != nullptr ? w->height() : 0;
}

void SetEnabled(void* handle, bool enabled) {
    if (handle != nullptr) {
        W(handle)->setEnabled(enabled);
        return;
    }
    // The main window's contents, not the window: the message box and the input dialog are
    // its children and stay usable over it, as the system's boxes over a disabled owner do.
    if (FrameView() != nullptr) FrameView()->setEnabled(enabled);
    if (MainWidget() != nullptr) MainWidget()->statusBar()->setEnabled(enabled);
}

void SetReadOnly(void* handle, bool read_only) {
    if (handle == nullptr) return;
    if (auto* e = qobject_cast<QLineEdit*>(W(handle))) e->setReadOnly(read_only);
    if (auto* m = qobject_cast<QPlainTextEdit*>(W(handle))) m->setReadOnly(read_only);
}

void SetFocus(void* handle) {
    if (handle == nullptr) return;  // the main window's own focus is the window's
    QWidget* w = W(handle);
    w->setFocus(Qt::OtherFocusReason);
    // Focusing a control of a window activates that window.
    QWidget* top = w->window();
    if (top->isVisible() && !top->isActiveWindow()) top->activateWindow();
}

void SetText(void* handle, const char* text) {
    if (handle == nullptr) return;
    QWidget* w = W(handle);
    QSignalBlocker block(w);
    QString s = QString::fromUtf8(text);
    switch (KindOf(w)) {
        case kKindWindow:
        case kKindDialog:
            w->setWindowTitle(s);
            break;
        case kKindButton:
        case kKindDefaultButton:
        case kKindCheckBox:
        case kKindCheckBox3:
        case kKindRadio:
        case kKindRadioGroup:
            static_cast<QAbstractButton*>(w)->setText(s);
            break;
        case kKindMemo:
            static_cast<QPlainTextEdit*>(w)->setPlainText(FromProgramLines(text));
            break;
        case kKindGroupBox:
            static_cast<QGroupBox*>(w)->setTitle(s);
            break;
        case kKindLabel:
            static_cast<QLabel*>(w)->setText(s);
            break;
        case kKindEdit:
        case kKindComboBox:
        case kKindComboEdit: {
            QLineEdit* e = EditOf(w);
            QSignalBlocker block_edit(e);
            e->setText(s);
            break;
        }
        default:
            // An icon button shows its icon; lists and icons show no text of their own.
            w->setProperty(kTextProperty, s);
            break;
    }
}

const char* GetText(void* handle) {
    if (handle == nullptr) return "";
    QWidget* w = W(handle);
    QString s;
    switch (KindOf(w)) {
        case kKindWindow:
        case kKindDialog:
            s = w->windowTitle();
            break;
        case kKindButton:
        case kKindDefaultButton:
        case kKindCheckBox:
        case kKindCheckBox3:
        case kKindRadio:
        case kKindRadioGroup:
            s = static_cast<QAbstractButton*>(w)->text();
            break;
        case kKindMemo:
            s = ToProgramLines(static_cast<QPlainTextEdit*>(w)->toPlainText());
            break;
        case kKindGroupBox:
            s = static_cast<QGroupBox*>(w)->title();
            break;
        case kKindLabel:
            s = static_cast<QLabel*>(w)->text();
            break;
        case kKindEdit:
        case kKindComboBox:
        case kKindComboEdit:
            s = EditOf(w)->text();
            break;
        default:
            s = w->property(kTextProperty).toString();
            break;
    }
    TextBuffer = s.toUtf8();
    return TextBuffer.constData();
}

// Positions of the program's texts, where a line break counts two characters.
int32_t ProgramPosition(QPlainTextEdit* m, int32_t document_position) {
    QString text = m->toPlainText().left(document_position);
    return document_position + int32_t(text.count(QChar('\n')));
}

int32_t DocumentPosition(QPlainTextEdit* m, int32_t program_position) {
    QString text = m->toPlainText();
    int32_t p = 0;
    for (int32_t i = 0; i < text.size(); ++i) {
        int32_t step = text.at(i) == QChar('\n') ? 2 : 1;
        if (p + step > program_position) return i;
        p += step;
    }
    return int32_t(text.size());
}

int32_t SelectionStart(void* handle) {
    if (handle == nullptr) return 0;
    QWidget* w = W(handle);
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        return ProgramPosition(m, m->textCursor().selectionStart());
    }
    QLineEdit* e = EditOf(w);
    if (e == nullptr) return 0;
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void SetCaret(void* handle, int32_t position) {
    if (handle == nullptr) return;
    QWidget* w = W(handle);
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        QSignalBlocker block(m);
        QTextCursor c = m->textCursor();
        c.setPosition(DocumentPosition(m, std::max(position, 0)));
        m->setTextCursor(c);
        return;
    }
    QLineEdit* e = EditOf(w);
    if (e == nullptr) return;
    QSignalBlocker block(e);
    e->setCursorPosition(std::clamp(position, 0, int32_t(e->text().size())));
}

void SetCheck(void* handle, int32_t state) {
    if (handle == nullptr) return;
    QWidget* w = W(handle);
    QSignalBlocker block(w);
    switch (KindOf(w)) {
        case kKindIconButton:
            w->setProperty(kCheckProperty, state);
            static_cast<QPushButton*>(w)->setChecked(state == kChecked);
            break;
        case kKindCheckBox:
        case kKindCheckBox3:
            static_cast<QCheckBox*>(w)->setCheckState(state == kChecked ? Qt::Checked
                                                      : state == kIndeterminate
                                                          ? Qt::PartiallyChecked
                                                          : Qt::Unchecked);
            break;
        case kKindRadio:
        case kKindRadioGroup:
            static_cast<QRadioButton*>(w)->setChecked(state == kChecked);
            break;
        default:
            break;
    }
}

int32_t CheckStateOf(void* handle) {
    if (handle == nullptr) return kUnchecked;
    QWidget* w = W(handle);
    switch (KindOf(w)) {
        case kKindIconButton:
            return w->property(kCheckProperty).toInt();
        case kKindCheckBox:
        case kKindCheckBox3: {
            Qt::CheckState s = static_cast<QCheckBox*>(w)->checkState();
            return s == Qt::Checked            ? kChecked
                   : s == Qt::PartiallyChecked ? kIndeterminate
                                               : kUnchecked;
        }
        case kKindRadio:
        case kKindRadioGroup:
            return static_cast<QRadioButton*>(w)->isChecked() ? kChecked : kUnchecked;
        default:
            return kUnchecked;
    }
}

void SetFont(void* handle, bool bold, bool fixed_pitch) {
    if (handle == nullptr) return;
    // The four stock fonts of the system, by fixed choices: the proportional dialog font,
    // the bold system font, and their fixed-pitch kin.
    QFont font(QString::fromLatin1(fixed_pitch ? "Courier New" : "Arial"));
    font.setStyleHint(fixed_pitch ? QFont::TypeWriter : QFont::SansSerif);
    font.setFixedPitch(fixed_pitch);
    font.setPixelSize(bold ? (fixed_pitch ? 15 : 16) : 13);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    W(handle)->setFont(font);
}

void Press(void* handle) {
    if (handle == nullptr) return;
    auto* b = qobject_cast<QAbstractButton*>(W(handle));
    if (b == nullptr) return;
    Pressing = true;
    b->click();
    Pressing = false;
}

void ListAdd(void* handle, const char* item) {
    if (handle == nullptr) return;
    QWidget* w = W(handle);
    QString s = QString::fromUtf8(item);
    if (QListWidget* l = ListOf(w)) {
        QSignalBlocker block(l);
        l->addItem(s);
    } else if (QComboBox* c = ComboOf(w)) {
        QSignalBlocker block(c);
        int before = c->currentIndex();
        QString edit = c->isEditable() ? c->currentText() : QString();
        c->addItem(s);
        // Adding selects nothing, as the system's lists do.
        if (before < 0) {
            c->setCurrentIndex(-1);
            if (c->isEditable()) c->setEditText(edit);
        }
    }
}

void ListClear(void* handle) {
    if (handle == nullptr) return;
    QWidget* w = W(handle);
    if (QListWidget* l = ListOf(w)) {
        QSignalBlocker block(l);
        l->clear();
    } else if (QComboBox* c = ComboOf(w)) {
        QSignalBlocker block(c);
        c->clear();
        if (c->isEditable()) c->setEditText(QString());
    }
    if (KindOf(w) == kKindComboBox) {
        QLineEdit* e = EditOf(w);
        QSignalBlocker block(e);
        e->clear();
    }
}

int32_t ListCount(void* handle) {
    if (handle == nullptr) return 0;
    if (QListWidget* l = ListOf(W(handle))) return l->count();
    if (QComboBox* c = ComboOf(W(handle))) return c->count();
    return 0;
}

const char* ListItem(void* handle, int32_t index) {
    QString s;
    if (handle != nullptr) {
        if (QListWidget* l = ListOf(W(handle))) {
            if (index >= 0 && index < l->count()) s = l->item(index)->text();
        } else if (QComboBox* c = ComboOf(W(handle))) {
            if (index >= 0 && index < c->count()) s = c->itemText(index);
        }
    }
    ItemBuffer = s.toUtf8();
    return ItemBuffer.constData();
}

int32_t ListSelected(void* handle) {
    if (handle == nullptr) return -1;
    if (QListWidget* l = ListOf(W(handle))) return SelectedRow(l);
    if (QComboBox* c = ComboOf(W(handle))) return c->currentIndex();
    return -1;
}

void ListSelect(void* handle, int32_t index) {
    if (handle == nullptr) return;
    QWidget* w = W(handle);
    if (QListWidget* l = ListOf(w)) {
        if (index < 0 || index >= l->count()) return;
        QSignalBlocker block(l);
        l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        if (KindOf(w) == kKindComboBox) {
            QLineEdit* e = EditOf(w);
            QSignalBlocker block_edit(e);
            e->setText(l->item(index)->text());
        }
    } else if (QComboBox* c = ComboOf(w)) {
        if (index < 0 || index >= c->count()) return;
        QSignalBlocker block(c);
        c->setCurrentIndex(index);
    }
}

void* MakeIcon(const uint32_t* argb) {
    QImage image(reinterpret_cast<const uchar*>(argb), 32, 32, 32 * 4, QImage::Format_ARGB32);
    return new QIcon(QPixmap::fromImage(image.copy()));
}

void ReleaseIcon(void* icon) {
    delete static_cast<QIcon*>(icon);
}

void SetIcon(void* handle, void* icon) {
    QIcon shown = icon != nullptr ? *static_cast<QIcon*>(icon) : QIcon();
    QWidget* w = handle != nullptr ? W(handle) : MainWidget();
    if (w == nullptr) return;
    switch (handle != nullptr ? KindOf(w) : kKindWindow) {
        case kKindWindow:
        case kKindDialog:
            w->setWindowIcon(shown);
            break;
        case kKindIconButton:
            static_cast<QPushButton*>(w)->setIcon(shown);
            break;
        case kKindIcon:
            static_cast<QLabel*>(w)->setPixmap(shown.pixmap(32, 32));
            break;
        default:
            break;
    }
}

}  // namespace

QWidget* TopProgramWindow() {
    for (qsizetype k = ProgramWindows.size() - 1; k >= 0; --k) {
        QWidget* w = ProgramWindows[k].data();
        if (w != nullptr && w->isVisible() && w->isEnabled() && NumberOf(w) > 0) return w;
    }
    return nullptr;
}

const PlatformControls ProgramControls = {
    CreateProgramWindow,
    CreateControl,
    Destroy,
    Show,
    SetRect,
    WindowRect,
    ClientSize,
    SetEnabled,
    SetReadOnly,
    SetFocus,
    SetText,
    GetText,
    SelectionStart,
    SetCaret,
    SetCheck,
    CheckStateOf,
    SetFont,
    Press,
    ListAdd,
    ListClear,
    ListCount,
    ListItem,
    ListSelected,
    ListSelect,
    MakeIcon,
    ReleaseIcon,
    SetIcon,
};

}  // namespace desktop
