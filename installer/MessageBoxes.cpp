// SPDX-License-Identifier: MIT
// Message boxes of the setup program: the Qt box behind the platform hook and
// the three kinds of box the windows ask for.
#include "installer/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace installer {
namespace {

QMessageBox::Icon QtIcon(platform::MsgIcon icon) {
    switch (icon) {
        case platform::MsgIcon::Information: return QMessageBox::Information;
        case platform::MsgIcon::Warning: return QMessageBox::Warning;
        case platform::MsgIcon::Error: return QMessageBox::Critical;
        case platform::MsgIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A message box that places itself in the middle of the primary screen once
// its size is known, whatever window is active.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->geometry().center());
            move(frame.topLeft());
        }
    }
};

void AddButtons(QMessageBox& box, platform::MsgButtons buttons) {
    switch (buttons) {
        case platform::MsgButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
        case platform::MsgButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case platform::MsgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::No);
            break;
    }
}

platform::MsgResult ToResult(int button, platform::MsgButtons buttons) {
    switch (button) {
        case QMessageBox::Ok: return platform::MsgResult::Ok;
        case QMessageBox::Yes: return platform::MsgResult::Yes;
        case QMessageBox::No: return platform::MsgResult::No;
        case QMessageBox::Cancel: return platform::MsgResult::Cancel;
        default: break;
    }
    return buttons == platform::MsgButtons::YesNo ? platform::MsgResult::No
                                                  : platform::MsgResult::Cancel;
}

// The window a box belongs to: the dialog on the screen, else the program's
// main window. The window manager then keeps the box with that window, and a
// full-screen window stays above panels while its box is answered.
QWidget* BoxOwner() {
    if (QWidget* dialog = QApplication::activeModalWidget()) return dialog;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowType() == Qt::Window) return window;
    return nullptr;
}

platform::MsgResult Ask(const char* title, platform::MsgIcon icon, platform::MsgButtons buttons,
                        const std::string& text) {
    return platform::ShowMessageBox({title, text, icon, buttons});
}

}  // namespace

platform::MsgResult ShowQtMessageBox(const platform::MessageBoxRequest& request) {
    CentredMessageBox box(BoxOwner());
    // A title bar without minimise, maximise or close buttons: the box is
    // answered with its own buttons.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    box.setWindowTitle(QString::fromStdString(request.title));
    box.setText(QString::fromStdString(request.text));
    box.setIcon(QtIcon(request.icon));
    box.setTextFormat(Qt::PlainText);
    AddButtons(box, request.buttons);
    return ToResult(box.exec(), request.buttons);
}

bool ConfirmBox(const std::string& text) {
    return Ask(kTitleConfirm, platform::MsgIcon::Question, platform::MsgButtons::YesNo, text)
           == platform::MsgResult::Yes;
}

void InformationBox(const std::string& text) {
    Ask(kTitleInformation, platform::MsgIcon::Information, platform::MsgButtons::Ok, text);
}

void ErrorBox(const std::string& text) {
    Ask(kTitleError, platform::MsgIcon::Error, platform::MsgButtons::Ok, text);
}

}  // namespace installer
