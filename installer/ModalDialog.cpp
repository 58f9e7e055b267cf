// SPDX-License-Identifier: MIT
// The result mechanism of the setup program's dialogs over QDialog.
#include "installer/ModalDialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QTimer>

namespace installer {

TModalDialog::TModalDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::MSWindowsFixedSizeDialogHint) {
    setModal(true);
}

void TModalDialog::SetClientSize(int width, int height) { setFixedSize(width, height); }

void TModalDialog::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect bounds(QPoint(0, 0), size());
        bounds.moveCenter(screen->geometry().center());
        move(bounds.topLeft());
    }
}

void TModalDialog::CarryResult(QAbstractButton* button, int result) {
    connect(button, &QAbstractButton::clicked, this, [this, result] { SetModalResult(result); });
}

int TModalDialog::ShowModal() {
    modalResult_ = mrNone;
    closing_ = false;
    showingModal_ = true;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    while (!CloseIfRequested())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    showingModal_ = false;
    return modalResult_;
}

bool TModalDialog::CloseIfRequested() {
    if (!closing_ && showingModal_ && modalResult_ != mrNone && CloseAllowed()) {
        closing_ = true;
        hide();
    }
    return closing_;
}

bool TModalDialog::CloseAllowed() {
    if (FormCloseQuery()) return true;
    modalResult_ = mrNone;
    return false;
}

void TModalDialog::closeEvent(QCloseEvent* event) {
    // The modal loop decides; closing from the window system counts as Cancel.
    event->ignore();
    if (showingModal_) SetModalResult(mrCancel);
}

void TModalDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (escapeButton_ && escapeButton_->isEnabled()) escapeButton_->click();
        event->accept();
        return;
    }
    // Enter presses the focused button, as Space does; elsewhere it presses
    // the default button. A held key's repeats press nothing, so that the
    // Enter that closed one dialog never reaches the next.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->isAutoRepeat()) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && button->isEnabled()) {
            button->click();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TModalDialog::done(int result) {
    // Keeps QDialog from hiding the window behind the loop's back.
    if (showingModal_) SetModalResult(result == QDialog::Accepted ? mrOk : mrCancel);
}

bool TKeepDialogsShown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::WindowStateChange) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && window->windowType() == Qt::Dialog && window->isMinimized()) {
        // After the change has been handled; dropped if the window goes first.
        QTimer::singleShot(0, window, [window] {
            if (!window->isVisible()) return;
            window->showNormal();
            window->raise();
            window->activateWindow();
        });
    }
    return false;
}

}  // namespace installer
