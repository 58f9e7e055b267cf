// SPDX-License-Identifier: MIT
// TModalDialog: a fixed-size dialog with the setup program's result mechanism.
// While shown modally its result is 0. A button that carries a result sets it
// before the button's own click handler runs. After each batch of events the
// modal loop looks at the result: when it is not 0 it asks FormCloseQuery; an
// allowed close ends the showing with that result, a refused one puts the
// result back to 0. Handlers that let messages run (ProcessMessages) are never
// interrupted: the loop checks only between events, never inside one.
#pragma once

#include <QDialog>

class QAbstractButton;

namespace installer {

// Dialog results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class TModalDialog : public QDialog {
    Q_OBJECT
public:
    explicit TModalDialog(QWidget* owner);

    // Shows the dialog modally and returns its result once it closes.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    bool IsShowingModal() const { return showingModal_; }

    // The loop's look at the result, taken now: a handler that is about to
    // start long work calls it first, so that a result set by an event that
    // came just before in the same batch closes the dialog instead. True when
    // the dialog is closing.
    bool CloseIfRequested();

    // An interrupt request (SIGINT, SIGTERM, SIGHUP) closes the dialog as its
    // Cancel would.
    virtual void Interrupt() { SetModalResult(mrCancel); }

protected:
    // Fixed dialog border without border icons, client area of this size.
    void SetClientSize(int width, int height);
    // Places the dialog in the middle of the primary screen.
    void CentreOnScreen();
    // Clicking `button` sets the dialog result to `result` before any handler
    // connected afterwards runs.
    void CarryResult(QAbstractButton* button, int result);
    // The button that Escape presses; none by default (Escape then does nothing).
    void SetEscapeButton(QAbstractButton* button) { escapeButton_ = button; }
    // Whether the dialog may close now; allowed unless a dialog says otherwise.
    virtual bool FormCloseQuery() { return true; }

    // Closing the window by other means asks to close with result 2.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // accept() and reject() set results instead of hiding the dialog at once.
    void done(int result) override;

private:
    bool CloseAllowed();

    int modalResult_ = mrNone;
    bool showingModal_ = false;
    bool closing_ = false;
    QAbstractButton* escapeButton_ = nullptr;
};

// Installed on the application: a dialog or message box that is minimised is
// shown again at once. Some window managers draw a minimise button on every
// dialog, whatever it asks for; minimised, the dialog would vanish behind the
// full-screen backdrop and leave nothing to answer.
class TKeepDialogsShown : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace installer
