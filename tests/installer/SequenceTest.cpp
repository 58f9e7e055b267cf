// SPDX-License-Identifier: MIT
// The install sequence from the backdrop: the question answered No, the
// options cancelled, a completed and an aborted installation, an installation
// into the current folder from an empty PATH entry, and a second showing that
// starts nothing.
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include "installer/uInstall.h"
#include "installer/uOpts.h"
#include "installer/uProgres.h"
#include "pack/cPackLz.h"
#include "tests/installer/PackWriter.h"
#include "tests/installer/TestSupport.h"

namespace {

using installer::TfrmInstall;
using installer::TfrmOptions;
using installer::TfrmProgress;
using installer::testing::Later;
using installer::testing::RunUntil;
using installer::testing::ScopedEnv;
using installer::testing::ScriptedBoxes;
using installer::testing::ShowWatcher;
using platform::MsgResult;

// Runs the installer's whole flow from the backdrop TfrmInstall: the opening question, the options
// dialog, the progress dialog and the closing message. A test first scripts its answers, then
// RunBackdrop() shows the backdrop and processes events until it is hidden. Box answers come from
// boxes_ in the order queued; watcher_ catches windows by name as they are shown, so that
// callbacks can click or set the pack path. The fixture redirects PATH, settings, temporary files
// and the session bus into a temporary folder.
class Sequence : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        for (const char* dir : {"target", "other", "config", "tmp"}) QDir(work_.path()).mkpath(dir);
        // The options list is sorted, so "other" is row 0 and "target" row 1. AnswerOptions()
        // picks row 1, which proves that the choice and not the preselection is used.
        path_.emplace("PATH", Path("other") + ":" + Path("target"));
        config_.emplace("XDG_CONFIG_DIRS", Path("config"));
        userConfig_.emplace("XDG_CONFIG_HOME", Path("user-config"));
        tmp_.emplace("TMPDIR", Path("tmp"));
        bus_.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Path("no-bus"));
    }

    std::string Path(const std::string& name) const { return work_.path().toStdString() + "/" + name; }

    void MakePack() {
        // Made outside target, so a Vantrel.exe found there later must come from the installation.
        const std::string file = Path("Vantrel.exe");
        // The temporary stream closes at the end of the statement, so the file is complete when
        // WritePack reads it.
        std::ofstream(file, std::ios::binary) << std::string(5000, 'v');
        installer::testing::WritePack(Path("Vantrel.pck"), {file}, compression::TCompressMode::Good);
    }

    // Shows the backdrop and runs the event loop until it has closed.
    void RunBackdrop() {
        frmInstall_.ShowMaximised();
        // The backdrop must be shown first: isVisible() is false before that and the wait would
        // end at once. A timeout leaves only this method, not the calling test.
        ASSERT_TRUE(RunUntil([&] { return !frmInstall_.isVisible(); })) << "the backdrop never closed";
    }

    // In the options dialog: the second folder (".../target"), the language, then `button`.
    void AnswerOptions(int language, bool install) {
        // Captured by value, because the callback runs after AnswerOptions() has returned.
        watcher_.On("frmOptions", [language, install](QWidget* window) {
            auto* options = static_cast<TfrmOptions*>(window);
            // Queued, so that the clicks come after the show that triggered this callback has
            // finished.
            Later([options, language, install] {
                options->lstPath->setCurrentRow(1);
                options->cbLanguage->setCurrentIndex(language);
                (install ? options->btnInstall : options->btnCancel)->click();
            });
        });
    }

    // Points the run at this test's pack before its start timer can fire.
    void UsePack(const std::string& pack) {
        // Set directly in the callback and not through Later, since a queued assignment could come
        // after the timer.
        watcher_.On("frmProgress", [pack](QWidget* window) {
            static_cast<TfrmProgress*>(window)->InstallPackLz->PackFileName = pack;
        });
    }

    QTemporaryDir work_;
    std::optional<ScopedEnv> path_, config_, userConfig_, tmp_, bus_;
    ScriptedBoxes boxes_;
    ShowWatcher watcher_;
    // Declared last, so it is destroyed first, while the scripted boxes and the watcher still
    // exist. It is also constructed before SetUp() changes the environment.
    TfrmInstall frmInstall_;
};

TEST_F(Sequence, NoEndsAtOnceWithoutAnyOtherWindow) {
    boxes_.Then(MsgResult::No);
    RunBackdrop();
    ASSERT_EQ(boxes_.Asked().size(), 1u);
    EXPECT_EQ(boxes_.Asked()[0].title, "Confirm");
    EXPECT_EQ(boxes_.Asked()[0].text, "Do you want to install Vantrel now?");
    // The list names every window the watcher saw, so an options or progress dialog would show up
    // here.
    EXPECT_EQ(watcher_.Shown(), QStringList({"frmInstall"}));
}

TEST_F(Sequence, CancelledOptionsEndWithoutMessage) {
    boxes_.Then(MsgResult::Yes);
    AnswerOptions(1, false);
    RunBackdrop();
    EXPECT_EQ(boxes_.Asked().size(), 1u);
    // Without frmProgress in the list, the cancel is known to have stopped the sequence before the
    // run.
    EXPECT_EQ(watcher_.Shown(), QStringList({"frmInstall", "frmOptions"}));
}

TEST_F(Sequence, CompletedInstallationReportsCompleted) {
    MakePack();
    boxes_.Then(MsgResult::Yes);
    AnswerOptions(2, true);
    UsePack(Path("Vantrel.pck"));
    RunBackdrop();
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>({"Do you want to install Vantrel now?",
                                                         "Vantrel installation completed!"}));
    EXPECT_EQ(boxes_.Asked().back().title, "Information");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("target/Vantrel.exe"))));
    QSettings store(QString::fromStdString(Path("config/registry/HKEY_LOCAL_MACHINE.ini")), QSettings::IniFormat);
    // Language index 2, chosen above, is stored as "200".
    EXPECT_EQ(store.value("SOFTWARE/KELTOR/VANTREL/LANG/LANG").toString(), "200");
}

// The empty entry that an empty PATH element gives is preselected; it means
// the current folder, which the run gets as an absolute path.
TEST_F(Sequence, PreselectedEmptyPathEntryInstallsIntoTheCurrentFolder) {
    MakePack();
    // The elements are "" and ".../other". The empty one sorts first and is preselected, so the
    // callback below picks no row.
    ScopedEnv path("PATH", ":" + Path("other"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(Path("target"))));
    // Read back from Qt and not taken from Path("target"), because a temporary folder reached
    // through a symbolic link has two spellings.
    const std::string current = QDir::currentPath().toStdString();
    std::string directory;
    boxes_.Then(MsgResult::Yes);
    watcher_.On("frmOptions", [](QWidget* window) {
        Later([window] { static_cast<TfrmOptions*>(window)->btnInstall->click(); });
    });
    watcher_.On("frmProgress", [&](QWidget* window) {
        auto* progress = static_cast<TfrmProgress*>(window);
        progress->InstallPackLz->PackFileName = Path("Vantrel.pck");
        // Taken when the progress dialog appears, so it is the folder the sequence handed over,
        // before the run starts.
        directory = progress->InstallPackLz->Directory.str();
    });
    RunBackdrop();
    // Restored before the checks, so the process does not stay in a folder that goes away with the
    // fixture.
    QDir::setCurrent(before);
    EXPECT_EQ(directory, current);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("target/Vantrel.exe"))));
    EXPECT_EQ(boxes_.Texts().back(), "Vantrel installation completed!");
}

TEST_F(Sequence, MissingPackReportsAborted) {
    boxes_.Then(MsgResult::Yes);
    AnswerOptions(0, true);
    UsePack(Path("missing.pck"));
    RunBackdrop();
    // The opening question, the progress dialog's error and the closing message, in that order.
    ASSERT_EQ(boxes_.Asked().size(), 3u);
    EXPECT_EQ(boxes_.Asked()[1].text, "Package file \"" + Path("missing.pck") + " not found!");
    EXPECT_EQ(boxes_.Asked()[2].title, "Error");
    EXPECT_EQ(boxes_.Asked()[2].text, "Vantrel installation aborted!");
}

TEST_F(Sequence, ShowingAgainStartsNoSecondSequence) {
    boxes_.Then(MsgResult::No);
    RunBackdrop();
    frmInstall_.show();
    // Checked right after show(), with no event loop in between: an active timer here would be the
    // start of a second sequence.
    EXPECT_FALSE(frmInstall_.tmr.isActive());
    frmInstall_.hide();
    EXPECT_EQ(boxes_.Asked().size(), 1u);
}

}  // namespace
