// SPDX-License-Identifier: MIT
// The dialogs' result mechanism: a button's result is set before its click
// handler, the close query decides after each event, a refused close puts the
// result back to 0, and a handler that lets messages run is not interrupted.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include "installer/ModalDialog.h"
#include "tests/installer/TestSupport.h"

namespace {

using installer::TModalDialog;
using installer::testing::Later;

class TestDialog : public TModalDialog {
public:
    TestDialog() : TModalDialog(nullptr) {
        btnOk = new QPushButton(QStringLiteral("OK"), this);
        CarryResult(btnOk, installer::mrOk);
        connect(btnOk, &QPushButton::clicked, this, [this] {
            resultSeenByHandler = ModalResult();
            if (onClick) onClick();
        });
    }
    QPushButton* btnOk;
    bool mayClose = true;
    int closeQueries = 0;
    int resultSeenByHandler = -1;
    std::function<void()> onClick;

protected:
    bool FormCloseQuery() override {
        ++closeQueries;
        return mayClose;
    }
};

TEST(DialogResult, ButtonResultIsSetBeforeItsHandler) {
    TestDialog dialog;
    Later([&] { dialog.btnOk->click(); });
    EXPECT_EQ(dialog.ShowModal(), installer::mrOk);
    EXPECT_EQ(dialog.resultSeenByHandler, installer::mrOk);
    EXPECT_EQ(dialog.closeQueries, 1);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogResult, RefusedCloseResetsTheResultAndKeepsTheDialogOpen) {
    TestDialog dialog;
    dialog.mayClose = false;
    Later([&] {
        dialog.btnOk->click();
        Later([&] {
            EXPECT_EQ(dialog.ModalResult(), installer::mrNone);
            EXPECT_TRUE(dialog.isVisible());
            dialog.mayClose = true;
            dialog.close();  // the window system's close asks with result 2
        });
    });
    EXPECT_EQ(dialog.ShowModal(), installer::mrCancel);
    EXPECT_EQ(dialog.closeQueries, 2);
}

TEST(DialogResult, RunningHandlerIsNotInterrupted) {
    TestDialog dialog;
    bool visibleAfterPumping = false;
    int closeQueriesDuringHandler = -1;
    dialog.onClick = [&] {
        // A second click arrives while this handler lets messages run.
        Later([&] { dialog.SetModalResult(installer::mrCancel); });
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        visibleAfterPumping = dialog.isVisible();
        closeQueriesDuringHandler = dialog.closeQueries;
    };
    Later([&] { dialog.btnOk->click(); });
    EXPECT_EQ(dialog.ShowModal(), installer::mrCancel);
    EXPECT_TRUE(visibleAfterPumping);
    EXPECT_EQ(closeQueriesDuringHandler, 0);
}

TEST(DialogResult, EscapeDoesNothingWithoutAnEscapeButton) {
    TestDialog dialog;
    Later([&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
        Later([&] {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.closeQueries, 0);
            dialog.btnOk->click();
        });
    });
    EXPECT_EQ(dialog.ShowModal(), installer::mrOk);
}

// A dialog that a window manager minimises comes back at once (the backdrop
// would hide it); the backdrop itself, a plain window, is left alone.
TEST(KeepDialogsShown, MinimisedDialogIsShownAgain) {
    installer::TKeepDialogsShown keepDialogsShown;
    QCoreApplication::instance()->installEventFilter(&keepDialogsShown);
    TestDialog dialog;
    QWidget window;
    for (QWidget* shown : {static_cast<QWidget*>(&dialog), &window}) {
        shown->show();
        shown->setWindowState(Qt::WindowMinimized);
    }
    EXPECT_TRUE(installer::testing::RunUntil([&] { return !dialog.isMinimized(); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(window.isMinimized());
    QCoreApplication::instance()->removeEventFilter(&keepDialogsShown);
}

}  // namespace
