// SPDX-License-Identifier: MIT
// The installation run dialog against real packs: the outcomes of the run
// (completed, pack missing, cancelled with and without confirmation, a failed
// unpack, a damaged pack, Cancel before the run starts, a settings store that
// cannot be written) and what each leaves behind, and the reasons for a
// failure that go to standard error.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "installer/uProgres.h"
#include "pack/cPackLz.h"
#include "tests/installer/PackWriter.h"
#include "tests/installer/TestSupport.h"

namespace {

using installer::TfrmProgress;
using installer::testing::Later;
using installer::testing::ScopedEnv;
using installer::testing::ScriptedBoxes;
using installer::testing::WhenTrue;
using platform::MsgResult;

// Runs TfrmProgress on real packs in a temporary folder and checks the modal result, the message
// boxes, the installed files and the stored language. The ProgressRun fixture redirects the
// environment to that folder and packs three product files; Dialog() then gives a dialog ready for
// ShowModal. Since ShowModal blocks, tests act from inside it: Later queues a click, WhenTrue acts
// once its condition holds, and wrapped OnProgress handlers set finalEventDone_ after the last
// event. Box answers are queued in boxes_ before ShowModal.
constexpr char kQuestion[] = "Are you sure you want to cancel the installation of Vantrel ?";

// GoogleTest builds a new fixture object for each test, so the folder, the scripted answers and
// the two flags start afresh.
class ProgressRun : public ::testing::Test {
protected:
    // The order counts: the folders come first, MakeProduct() then fills productFiles_, and
    // WritePack reads those files last.
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        for (const char* dir : {"product", "target", "config", "tmp", "bin"}) QDir(work_.path()).mkpath(dir);
        config_.emplace("XDG_CONFIG_DIRS", Path("config"));
        // This folder is not created here. StoredLanguage() reads the file under config alone, so
        // a language that landed here would count as not stored.
        userConfig_.emplace("XDG_CONFIG_HOME", Path("user-config"));
        tmp_.emplace("TMPDIR", Path("tmp"));
        // No Program Manager can answer here and none can be started.
        bus_.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Path("no-bus"));
        // An empty folder is the whole PATH, so looking up a program by name finds nothing.
        path_.emplace("PATH", Path("bin"));
        MakeProduct();
        installer::testing::WritePack(Path("Vantrel.pck"), productFiles_, compression::TCompressMode::Good);
    }

    // Only builds the name and creates nothing, so tests also use it for paths that must not
    // exist, such as no-such-folder.
    std::string Path(const std::string& name) const { return work_.path().toStdString() + "/" + name; }

    // Writes the product files and keeps their full paths in productFiles_, which is both the
    // input of WritePack and the reference for the byte comparison after a completed run.
    void MakeProduct() {
        const std::vector<std::pair<std::string, std::size_t>> files = {
            {"Vantrel.exe", 70000}, {"Vantrel.hlp", 30000}, {"README.TXT", 100}};
        for (const auto& [name, size] : files) {
            const std::string path = Path("product/" + name);
            std::ofstream out(path, std::ios::binary);
            // Repeatable bytes; i / 300 shifts the pattern so that it is not one plain cycle. At i
            // = 299 the value is 2093 % 251 = 85, at i = 300 it is 2101 % 251 = 93, a step of 8
            // instead of the usual 7.
            for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 7 + i / 300) % 251));
            productFiles_.push_back(path);
        }
        // README.TXT is last in the list, so back() is that file. It is made read-only after
        // writing, and the completed run checks that its copy is read-only too.
        chmod(productFiles_.back().c_str(), 0444);
    }

    // A dialog set up as the install sequence sets it up.
    std::unique_ptr<TfrmProgress> Dialog(const std::string& directory) {
        auto dialog = std::make_unique<TfrmProgress>(nullptr);
        dialog->InstallPackLz->PackFileName = Path("Vantrel.pck");
        dialog->InstallPackLz->Directory = directory;
        // A completed run is expected to store this number as the text "100".
        dialog->FLanguage = 100;
        return dialog;
    }

    // Clicks Cancel from within the first progress event, as a click that
    // arrives while the unpack runs; marks when the final event has been handled.
    void CancelDuringUnpack(TfrmProgress& dialog) {
        // The dialog's own handler is kept and called from the wrapper. It is captured by value
        // because this local is gone by the time events arrive.
        auto handler = dialog.InstallPackLz->OnProgress;
        dialog.InstallPackLz->OnProgress = [this, &dialog, handler](pack::TCustomPack& sender,
                                                                    const pack::ShortString& name,
                                                                    std::int32_t percent, bool& cancel) {
            // The handler is called more than once in a run; without the flag each event would
            // queue another click.
            if (!clicked_) {
                clicked_ = true;
                // Queued before the dialog's handler is called, so the click can arrive as soon as
                // events are processed during the run.
                Later([&dialog] { dialog.btnCancel->click(); });
            }
            handler(sender, name, percent, cancel);
            // An empty name marks the final event. The flag is set after the handler returns, so a
            // question asked inside that event has been answered by then.
            if (name.empty()) finalEventDone_ = true;
        };
    }

    // Marks when the final progress event has been handled.
    void WatchFinalEvent(TfrmProgress& dialog) {
        // The same wrapping without the click, for tests that act only after the run's last event.
        auto handler = dialog.InstallPackLz->OnProgress;
        dialog.InstallPackLz->OnProgress = [this, handler](pack::TCustomPack& sender, const pack::ShortString& name,
                                                           std::int32_t percent, bool& cancel) {
            handler(sender, name, percent, cancel);
            if (name.empty()) finalEventDone_ = true;
        };
    }

    // Reads the INI file with QSettings and not with TRegistry, so the check does not lean on the
    // store's own reading. A missing file or value gives an empty string, which is what unfinished
    // runs expect.
    std::string StoredLanguage() const {
        QSettings store(QString::fromStdString(Path("config/registry/HKEY_LOCAL_MACHINE.ini")),
                        QSettings::IniFormat);
        return store.value("SOFTWARE/KELTOR/VANTREL/LANG/LANG").toString().toStdString();
    }

    // entryList sorts by name, so the result can be compared with a fixed list.
    QStringList Installed() const { return QDir(QString::fromStdString(Path("target"))).entryList(QDir::Files); }
    QStringList TempFiles() const { return QDir(QString::fromStdString(Path("tmp"))).entryList(QDir::Files); }

    // Declared before the ScopedEnv members, so it is destroyed after them and the folder outlasts
    // the settings that name it.
    QTemporaryDir work_;
    // Members and not locals of SetUp(), so that they last through the test body.
    std::optional<ScopedEnv> config_, userConfig_, tmp_, bus_, path_;
    std::vector<std::string> productFiles_;
    ScriptedBoxes boxes_;
    bool clicked_ = false;
    bool finalEventDone_ = false;
};

TEST_F(ProgressRun, CompletedRunInstallsStoresTheLanguageAndEndsWithOk) {
    auto dialog = Dialog(Path("target"));
    // Nothing is clicked or answered here: the run must start, finish and close the dialog by
    // itself.
    EXPECT_EQ(dialog->ShowModal(), installer::mrOk);
    EXPECT_TRUE(boxes_.Asked().empty());
    EXPECT_TRUE(dialog->FFinished);
    EXPECT_EQ(Installed(), QStringList({"README.TXT", "Vantrel.exe", "Vantrel.hlp"}));
    for (const std::string& file : productFiles_) {
        const std::string copy = Path("target/") + file.substr(file.rfind('/') + 1);
        QFile a(QString::fromStdString(file)), b(QString::fromStdString(copy));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << copy;
    }
    struct stat info {};
    ASSERT_EQ(stat(Path("target/README.TXT").c_str(), &info), 0);
    // 0222 covers the write bits of owner, group and others; the packed file had mode 0444, so
    // none may be set.
    EXPECT_EQ(info.st_mode & 0222, 0u) << "read-only entry lost its read-only bit";
    EXPECT_EQ(StoredLanguage(), "100");
    EXPECT_TRUE(TempFiles().isEmpty());
    EXPECT_EQ(dialog->lblFilename->text(), "");
    EXPECT_EQ(dialog->ProgressBar->value(), 100);
}

TEST_F(ProgressRun, MissingPackShowsItsPathCutAt255AndEndsWithCancel) {
    const std::vector<std::size_t> lengths = {20, 300};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        auto dialog = Dialog(Path("target"));
        dialog->InstallPackLz->PackFileName = Path(std::string(lengths[i], 'p') + ".pck");
        // Read back from the component, so the expected text follows what it kept of the name; the
        // second name is 304 characters long even without its folder.
        const std::string shortPath = dialog->InstallPackLz->PackFileName.str();
        EXPECT_EQ(dialog->ShowModal(), installer::mrCancel);
        // boxes_ collects over both passes, so box i belongs to pass i.
        ASSERT_EQ(boxes_.Asked().size(), i + 1);
        EXPECT_EQ(boxes_.Asked()[i].title, "Error");
        const std::string full = "Package file \"" + shortPath + " not found!";
        // The text before the path takes 14 characters, so a path of 241 or more fills the 255 and
        // the closing words are lost.
        EXPECT_EQ(boxes_.Asked()[i].text, full.substr(0, 255));
        EXPECT_TRUE(dialog->FCancel);
    }
    // Built from the path asked for, not from the one read back, so a short path that came out
    // altered would show.
    EXPECT_EQ(boxes_.Asked()[0].text, "Package file \"" + Path(std::string(20, 'p') + ".pck") + " not found!");
    EXPECT_TRUE(Installed().isEmpty());
}

TEST_F(ProgressRun, ConfirmedCancelAsksAgainInTheFinalEventAndAborts) {
    auto dialog = Dialog(Path("target"));
    CancelDuringUnpack(*dialog);
    // The first answer is for the click during the unpack, the second for the question in the
    // final event.
    boxes_.Then(MsgResult::Yes);
    boxes_.Then(MsgResult::Yes);
    EXPECT_EQ(dialog->ShowModal(), installer::mrCancel);
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>({kQuestion, kQuestion}));
    EXPECT_EQ(boxes_.Asked()[0].title, "Confirm");
    EXPECT_TRUE(Installed().isEmpty());
    EXPECT_EQ(StoredLanguage(), "");
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(ProgressRun, NoToTheSecondQuestionKeepsTheStoppedDialogOpenUntilCancel) {
    auto dialog = Dialog(Path("target"));
    CancelDuringUnpack(*dialog);
    boxes_.Then(MsgResult::Yes);
    boxes_.Then(MsgResult::No);
    bool openAfterRun = false;
    // Once the run has returned and the modal loop has refused to close.
    WhenTrue pressCancelAgain([&] { return finalEventDone_ && dialog->ModalResult() == installer::mrNone; },
                              [&] {
                                  // Sampled before the click, which closes the dialog. After the
                                  // No, FCancel must be false again and the window still up.
                                  openAfterRun = dialog->isVisible() && !dialog->FCancel;
                                  dialog->btnCancel->click();
                              });
    EXPECT_EQ(dialog->ShowModal(), installer::mrCancel);
    EXPECT_TRUE(openAfterRun);
    EXPECT_EQ(boxes_.Texts().size(), 2u) << "Cancel after the run must not ask again";
    EXPECT_EQ(dialog->lblFilename->text(), "");
    // An empty file name and a full bar are what the final event leaves, whether or not files were
    // installed; a completed run looks the same.
    EXPECT_EQ(dialog->ProgressBar->value(), 100);
    EXPECT_TRUE(Installed().isEmpty());
}

TEST_F(ProgressRun, CancelAnsweredNoLetsTheRunComplete) {
    auto dialog = Dialog(Path("target"));
    CancelDuringUnpack(*dialog);
    // One answer is enough: after a No the run goes on and its final event asks nothing.
    boxes_.Then(MsgResult::No);
    EXPECT_EQ(dialog->ShowModal(), installer::mrOk);
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>({kQuestion}));
    EXPECT_EQ(Installed().size(), 3);
    EXPECT_EQ(StoredLanguage(), "100");
}

TEST_F(ProgressRun, FailedUnpackLeavesTheDialogOpenUntilCancel) {
    auto dialog = Dialog(Path("no-such-folder"));
    WatchFinalEvent(*dialog);
    ::testing::internal::CaptureStderr();
    bool openAfterRun = false;
    // A failed run does not close the dialog, so without this click ShowModal would not return.
    WhenTrue pressCancel([&] { return finalEventDone_; },
                         [&] {
                             openAfterRun = dialog->isVisible();
                             dialog->btnCancel->click();
                         });
    EXPECT_EQ(dialog->ShowModal(), installer::mrCancel);
    // The windows show what they always showed; the reasons go to standard error.
    const std::string said = ::testing::internal::GetCapturedStderr();
    // All three names are expected, so one file that fails must not keep the run from trying the
    // next.
    for (const char* name : {"Vantrel.exe", "Vantrel.hlp", "README.TXT"})
        EXPECT_NE(said.find("setup: cannot install " + Path("no-such-folder/") + name + ": "), std::string::npos) << said;
    EXPECT_TRUE(openAfterRun);
    EXPECT_TRUE(boxes_.Asked().empty());
    // The final event alone does not mean success: it has been handled here, yet FFinished stays
    // false.
    EXPECT_FALSE(dialog->FFinished);
    EXPECT_EQ(dialog->lblFilename->text(), "");
    EXPECT_EQ(dialog->ProgressBar->value(), 100);
    EXPECT_EQ(StoredLanguage(), "");
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(ProgressRun, DamagedPackSaysWhyOnStandardErrorAndLeavesNoRecord) {
    {
        // Opening with in and out keeps the existing content, so the write replaces just the first
        // five bytes. The block closes the file before the dialog reads it.
        std::fstream pack(Path("Vantrel.pck"), std::ios::in | std::ios::out | std::ios::binary);
        pack.write("XXXXX", 5);
    }
    auto dialog = Dialog(Path("target"));
    WatchFinalEvent(*dialog);
    WhenTrue pressCancel([&] { return finalEventDone_; }, [&] { dialog->btnCancel->click(); });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dialog->ShowModal(), installer::mrCancel);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("setup: the product could not be unpacked from " + Path("Vantrel.pck") +
                        ": it is not a pack, or its first volume is damaged\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(boxes_.Asked().empty());
    EXPECT_TRUE(Installed().isEmpty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("config/registry/Vantrel-installation.ini"))));
}

TEST_F(ProgressRun, CancelBeforeTheFirstTickClosesAtOnceAndInstallsNothing) {
    auto dialog = Dialog(Path("target"));
    // Queued before ShowModal so that it runs ahead of the install timer's first tick.
    Later([&] { dialog->btnCancel->click(); });
    EXPECT_EQ(dialog->ShowModal(), installer::mrCancel);
    EXPECT_FALSE(dialog->tmrInstall.isActive());
    // The label still has its text from before the run; a handled final event would have left it
    // empty.
    EXPECT_EQ(dialog->lblFilename->text(), "...");
    EXPECT_TRUE(boxes_.Asked().empty());
    EXPECT_TRUE(Installed().isEmpty());
}

TEST_F(ProgressRun, UnwritableSettingsStoreReportsTheErrorAndWaitsForCancel) {
    // A plain file in place of both configuration folders: no store can be created below it, even
    // by a user whom permission bits would not stop.
    QFile(QString::fromStdString(Path("blocked"))).open(QIODevice::WriteOnly);
    ScopedEnv blocked("XDG_CONFIG_DIRS", Path("blocked"));
    ScopedEnv userBlocked("XDG_CONFIG_HOME", Path("blocked"));
    auto dialog = Dialog(Path("target"));
    // Waits for the error box and not for the final event, because storing the language comes
    // after the unpack.
    WhenTrue pressCancel([&] { return !boxes_.Asked().empty(); }, [&] { dialog->btnCancel->click(); });
    EXPECT_EQ(dialog->ShowModal(), installer::mrCancel);
    ASSERT_EQ(boxes_.Asked().size(), 1u);
    EXPECT_EQ(boxes_.Asked()[0].title, "Error");
    EXPECT_EQ(boxes_.Asked()[0].text, "Failed to set data for 'LANG'");
    // True although the dialog ends with mrCancel: the unpack succeeded and only the settings step
    // failed.
    EXPECT_TRUE(dialog->FFinished);
    EXPECT_EQ(Installed().size(), 3) << "the files stay unpacked";
}

}  // namespace
