// SPDX-License-Identifier: MIT
// The Qt message box behind the platform hook: title, text, icon, buttons,
// default button, its place in the middle of the screen, and the answer.
#include <QAbstractButton>
#include <QKeyEvent>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include "installer/MessageBoxes.h"
#include "tests/installer/TestSupport.h"

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// Drives installer::ShowQtMessageBox with a table of requests and inspects the QMessageBox it
// opens. The call blocks while the box is up, so the checks are queued with Later beforehand and
// run inside the call, where QApplication::activeModalWidget() finds the box. The queued code must
// also end the box, by a button or by Escape, or the call under test would not return. The second
// test uses the same pattern to read the box's parent.
struct BoxCase {
    platform::MessageBoxRequest request;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton press;  // NoButton: close the box by Escape
    MsgResult result;
};

TEST(MessageBox, ShowsTheRequestAndReturnsTheButtonPressed) {
    const std::vector<BoxCase> cases = {
        {{"Confirm", "Do you want to install Vantrel now?", MsgIcon::Question, MsgButtons::YesNo},
         QMessageBox::Question, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Yes,
         QMessageBox::Yes, MsgResult::Yes},
        {{"Confirm", "q", MsgIcon::Question, MsgButtons::YesNo}, QMessageBox::Question,
         {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Yes, QMessageBox::NoButton, MsgResult::No},
        {{"Information", "Vantrel installation completed!", MsgIcon::Information, MsgButtons::Ok},
         QMessageBox::Information, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Ok, MsgResult::Ok},
        {{"Error", "Vantrel installation aborted!", MsgIcon::Error, MsgButtons::Ok},
         QMessageBox::Critical, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Ok, MsgResult::Ok},
        {{"Information", "Please, insert next disk [2]", MsgIcon::Information, MsgButtons::OkCancel},
         QMessageBox::Information, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Ok,
         QMessageBox::Cancel, MsgResult::Cancel},
    };
    for (const BoxCase& c : cases) {
        installer::testing::Later([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed ASSERT returns from this lambda alone, not from the test; it keeps the
            // lines below from using a null box.
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle().toStdString(), c.request.title);
            EXPECT_EQ(box->text().toStdString(), c.request.text);
            EXPECT_EQ(box->icon(), c.icon);
            // Equal counts plus the lookups below mean exactly the listed buttons: an extra one
            // changes the size, a missing one makes button() return null.
            EXPECT_EQ(box->buttons().size(), c.buttons.size());
            for (auto button : c.buttons) EXPECT_NE(box->button(button), nullptr);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.defaultButton));
            const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
            // The length is |dx| + |dy|, so an offset of (1, 1) from rounding passes and (2, 1)
            // does not.
            EXPECT_LE((box->frameGeometry().center() - middle).manhattanLength(), 2);
            // The Yes/No row with NoButton expects No, so Escape must not pick the default button,
            // which is Yes there.
            if (c.press == QMessageBox::NoButton) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &escape);
            } else {
                box->button(c.press)->click();
            }
        });
        EXPECT_EQ(installer::ShowQtMessageBox(c.request), c.result) << c.request.text;
    }
}

// A box belongs to the dialog on the screen, else to the main window, so that
// the window manager keeps it with them (and a full-screen main window above
// the panels while the box is up).
TEST(MessageBox, BelongsToTheDialogOnTheScreenElseTheMainWindow) {
    QWidget main;
    main.show();
    // Declared after main so that it is destroyed first; a parent destroyed earlier would delete
    // this stack object as its child.
    QDialog dialog(&main);
    const auto ownerOfTheBox = [] {
        QWidget* owner = nullptr;
        installer::testing::Later([&owner] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            owner = box->parentWidget();
            box->button(QMessageBox::Ok)->click();
        });
        installer::ShowQtMessageBox({"Error", "e", MsgIcon::Error, MsgButtons::Ok});
        return owner;
    };
    // The dialog exists but is not shown yet, so being a child of main does not make it the owner.
    EXPECT_EQ(ownerOfTheBox(), &main);
    // Set before show(), because Qt does not apply a change of modality to a window already
    // visible.
    dialog.setModal(true);
    dialog.show();
    EXPECT_EQ(ownerOfTheBox(), &dialog);
}

}  // namespace
