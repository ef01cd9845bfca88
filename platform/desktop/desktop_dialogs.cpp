// The standard dialogs on the desktop: the message box and the input dialog, modal over the
// main window. Timer events are lost while one is open, as the system's modal loop loses
// them.
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include "platform/desktop/desktop_internal.h"

namespace desktop {

namespace {

struct ModalScope {
    ModalScope() { InModalDialog = true; }
    ~ModalScope() { InModalDialog = false; }
};

// A box of Abort/Retry/Ignore or Yes/No has no way out but its buttons: Esc does nothing.
class NoEscape : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    }
};

QWidget* Owner() {
    // Over the program's topmost window while one is open: the main window is blocked then.
    if (QWidget* top = TopProgramWindow()) return top;
    QMainWindow* main = MainWidget();
    return main != nullptr && main->isVisible() ? main : nullptr;
}

int32_t MessageBox(const MessageBoxRequest& request) {
    if (!ApplicationExists()) return 1;
    static const QMessageBox::StandardButton kSets[6][3] = {
        {QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoButton},
        {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton},
        {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
        {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
        {QMessageBox::Yes, QMessageBox::No, QMessageBox::NoButton},
        {QMessageBox::Retry, QMessageBox::Cancel, QMessageBox::NoButton},
    };
    static const int32_t kResults[6][3] = {{1, 0, 0}, {1, 2, 0}, {3, 4, 5},
                                           {6, 7, 2}, {6, 7, 0}, {4, 2, 0}};
    static const QMessageBox::Icon kIcons[5] = {QMessageBox::NoIcon, QMessageBox::Critical,
                                                QMessageBox::Question, QMessageBox::Warning,
                                                QMessageBox::Information};
    QMessageBox box(Owner());
    box.setWindowTitle(QString::fromUtf8(request.caption));
    // The program's texts are shown as written: angle brackets are letters, not markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(request.text));
    box.setIcon(kIcons[request.icon]);
    box.setWindowModality(Qt::ApplicationModal);
    QAbstractButton* buttons[3] = {nullptr, nullptr, nullptr};
    for (int32_t k = 0; k < 3; ++k) {
        if (kSets[request.buttons][k] != QMessageBox::NoButton) {
            buttons[k] = box.addButton(kSets[request.buttons][k]);
        }
    }
    box.setDefaultButton(static_cast<QPushButton*>(buttons[request.default_button - 1]));
    NoEscape no_escape;
    if (request.buttons == 2 || request.buttons == 4) {
        box.setWindowFlag(Qt::WindowCloseButtonHint, false);
        box.installEventFilter(&no_escape);
    }
    {
        ModalScope modal;
        box.exec();
    }
    // The button clicked, not exec's answer: a box ended otherwise reports none.
    QAbstractButton* clicked = box.clickedButton();
    for (int32_t k = 0; k < 3; ++k) {
        if (clicked != nullptr && clicked == buttons[k]) return kResults[request.buttons][k];
    }
    // Closed without a button: Cancel where the box has it, else its default.
    for (int32_t k = 0; k < 3; ++k)
        if (kResults[request.buttons][k] == 2) return 2;
    return kResults[request.buttons][request.default_button - 1];
}

QByteArray Typed;

const char* InputBox(const InputBoxRequest& request, int32_t* length) {
    if (!ApplicationExists()) return nullptr;
    QDialog dialog(Owner(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QString::fromUtf8(request.caption));
    dialog.setWindowModality(Qt::ApplicationModal);
    // The layout in dialog units: a quarter of the font's average character width across,
    // an eighth of its height down.
    QFontMetrics metrics(dialog.font());
    double unit_x = metrics.averageCharWidth() / 4.0;
    double unit_y = metrics.height() / 8.0;
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(int(x * unit_x), int(y * unit_y), int(width * unit_x), int(height * unit_y));
    };
    dialog.setFixedSize(int(246 * unit_x), int(82 * unit_y));
    const int kLineTops[3] = {7, 16, 25};
    for (int32_t k = 0; k < 3; ++k) {
        auto* label = new QLabel(QString::fromUtf8(request.lines[k]), &dialog);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        place(label, 4, kLineTops[k], 238, 8);
    }
    auto* edit = new QLineEdit(QString::fromUtf8(request.initial), &dialog);
    place(edit, 2, 42, 241, 12);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    place(ok, 65, 61, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("Storno"), &dialog);
    place(cancel, 131, 61, 50, 14);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    edit->selectAll();
    edit->setFocus();
    if (QWidget* owner = Owner()) {
        QRect frame = owner->frameGeometry();
        dialog.move(frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    int result;
    {
        ModalScope modal;
        result = dialog.exec();
    }
    if (result != QDialog::Accepted) return nullptr;
    Typed = edit->text().toUtf8();
    *length = int32_t(Typed.size());
    return Typed.constData();
}

void FatalMessage(const char* caption, const char* text) {
    if (!ApplicationExists()) return;  // standard error has said it
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption), QString::fromUtf8(text),
                    QMessageBox::Ok, Owner());
    ModalScope modal;
    box.exec();
}

}  // namespace

const PlatformDialogs Dialogs = {MessageBox, InputBox, FatalMessage};

}  // namespace desktop
