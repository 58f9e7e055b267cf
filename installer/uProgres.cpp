// SPDX-License-Identifier: MIT
// The installation run dialog: layout, the run started from its own timer, the
// progress handler with the cancel confirmation, and the settings store write.
#include "installer/uProgres.h"

#include <QCoreApplication>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <exception>

#include "installer/Controls.h"
#include "installer/MessageBoxes.h"
#include "installer/ProgramGroup.h"
#include "pack/cPackLz.h"
#include "platform/FileSystem.h"
#include "platform/Interrupt.h"

namespace installer {
namespace {

// Runs the installation inside a modal dialog, on the GUI thread. The constructor prepares the
// pack component and starts a timer, whose first tick unpacks the files, stores the language and
// creates the program group. While unpacking, the progress callback processes pending events, so a
// Cancel click can set a flag that the callback then turns into a question. FCancel and FFinished
// decide whether the dialog may close, while FCancelConfirmed and FRunStarted tell a user's cancel
// from a failure. FLog must be set before the timer fires, and FLanguage before unpacking ends.
constexpr int kStartDelayMs = 200;
constexpr char kCancelQuestion[] = "Are you sure you want to cancel the installation of Vantrel ?";

}  // namespace

TfrmProgress::TfrmProgress(QWidget* owner) : TModalDialog(owner) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setFont(DesignFont(11));
    SetClientSize(275, 90);
    CentreOnScreen();
    CreateControls();
    CreatePackComponent();
    tmrInstall.setInterval(kStartDelayMs);
    connect(&tmrInstall, &QTimer::timeout, this, &TfrmProgress::tmrInstallTimer);
    // This comes last because it starts the timer and needs the pack component created above.
    FormCreate();
}

// Defined here because the header only forward-declares TPackLz, and unique_ptr needs the complete
// type to delete it.
TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::CreateControls() {
    Panel1 = new TBevelPanel(this, TBevelPanel::Bevel::Raised, TBevelPanel::Bevel::Lowered, 1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 275, 90);

    lblFilename = MakeLabel(Panel1, QStringLiteral("..."), QRect(12, 10, 249, 32));
    lblFilename->setObjectName(QStringLiteral("lblFilename"));

    ProgressBar = new QProgressBar(Panel1);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(12, 55, 173, 20);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), Panel1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(197, 52, 64, 25);
    btnCancel->setAutoDefault(false);
    CarryResult(btnCancel, mrCancel);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);
}

void TfrmProgress::CreatePackComponent() {
    InstallPackLz = std::make_unique<pack::TPackLz>(nullptr);
    InstallPackLz->SetName("InstallPackLz");
    SetUpInstallPack(*InstallPackLz);
    // The component's FireProgress passes its cancelled state in through cancel and takes back
    // whatever the handler leaves there.
    InstallPackLz->OnProgress = [this](pack::TCustomPack& sender, const pack::ShortString& fileName,
                                       std::int32_t percent, bool& cancel) {
        InstallPackLzProgress(sender, fileName, percent, cancel);
    };
}

void TfrmProgress::FormCreate() {
    FFinished = false;
    FCancel = false;
    InstallPackLz->PackFileName = PackFilePath();
    tmrInstall.start();
}

void TfrmProgress::tmrInstallTimer() {
    // QTimer repeats by default, and the progress handler processes events, so a timer left
    // running could start a second run inside the first.
    tmrInstall.stop();
    if (CloseIfRequested()) return;
    // Paints at once, because the run keeps the event loop blocked until the first progress call.
    repaint();
    try {
        RunInstallation();
    } catch (const std::exception& error) {
        // The application's error report for an error escaping an event: the
        // run ends here and the dialog stays open until Cancel.
        if (FInstallation) FInstallation->Report(error.what());
        ErrorBox(error.what());
    }
}

void TfrmProgress::RunInstallation() {
    // From here on, a result other than OK counts as a failure unless a cancel was confirmed, so a
    // missing pack is not taken for the user's choice.
    FRunStarted = true;
    // Failures go to standard error and the log; the windows show what they
    // always showed.
    FInstallation = std::make_unique<TInstallation>(FLog, SayOnStandardError);
    if (!platform::FileExists(InstallPackLz->PackFileName)) {
        ErrorBox(MissingPackMessage(InstallPackLz->PackFileName.str()));
        // FormCloseQuery refuses to close while both flags are false. FCancelConfirmed stays
        // false, as nobody cancelled.
        FCancel = true;
        SetModalResult(mrCancel);
        return;
    }
    const TInstallation::TUnpackResult result =
        FInstallation->Unpack(*InstallPackLz, [this](const TInstallation::TUnpackEnd& end) {
            // A raised error is reported by the timer's handler, which shows it.
            return end.error != nullptr || InstallPackLz->Cancelled();
        });
    // Passes the error to the catch block in tmrInstallTimer, so the language and group steps are
    // skipped.
    if (result.error) std::rethrow_exception(result.error);
    if (!result.unpacked) return;
    // Set before the modal result, since FormCloseQuery needs it to let a successful run close.
    FFinished = true;
    StoreLanguage();
    FInstallation->MakeProgramGroup(
        InstallPackLz->Directory.str(), [this](const std::string& groupName) { CreateProgramGroup(groupName); },
        [this](const std::string& itemName, const std::string& commandLine) { AddProgramItem(itemName, commandLine); });
    SetModalResult(mrOk);
}

// FLanguage holds the language box's index times 100, so Spanish at index 1 is stored as 100; left
// at its default, 0 stands for English.
void TfrmProgress::StoreLanguage() { FInstallation->StoreLanguage(FLanguage); }

void TfrmProgress::InstallPackLzProgress(pack::TCustomPack&, const pack::ShortString& fileName,
                                         std::int32_t percent, bool& cancel) {
    lblFilename->setText(QString::fromStdString(fileName.str()));
    ProgressBar->setValue(percent);
    // Delivers waiting clicks before the flags are tested, so a Cancel pressed since the last call
    // is handled in this one.
    QCoreApplication::processEvents();
    if (platform::PendingInterrupt()) {
        // Interrupted: the component stops as for a confirmed Cancel.
        cancel = true;
        FCancelConfirmed = true;
    } else if (FCancel) {
        // The question is asked inside the callback, so unpacking waits for the answer.
        cancel = ConfirmBox(kCancelQuestion);
        FCancelConfirmed = FCancelConfirmed || cancel;
    }
    // A refused question clears the request, so unpacking goes on and the user is asked again only
    // after another click. A confirmed one keeps FCancel true, which lets the dialog close.
    FCancel = cancel;
}

void TfrmProgress::btnCancelClick() { FCancel = true; }

void TfrmProgress::Interrupt() {
    // Both flags go before the result: the first permits closing, the second makes
    // CancelledByPerson true even after the run has begun.
    FCancel = true;
    FCancelConfirmed = true;
    SetModalResult(mrCancel);
}

bool TfrmProgress::FormCloseQuery() { return FCancel || FFinished; }

void TfrmProgress::hideEvent(QHideEvent* event) {
    // A closed dialog never starts the run afterwards.
    tmrInstall.stop();
    TModalDialog::hideEvent(event);
}

// Each command goes on a conversation of its own; failures are silent.
void TfrmProgress::CreateProgramGroup(const std::string& groupName) {
    // The namespace is needed because the member of the same name hides the free function.
    installer::CreateProgramGroup(groupName, CommandObserver());
}

void TfrmProgress::AddProgramItem(const std::string& itemName, const std::string& commandLine) {
    installer::AddProgramItem(itemName, commandLine, CommandObserver());
}

TCommandObserver TfrmProgress::CommandObserver() {
    // Before a run has created FInstallation there is nothing to observe with, so an empty
    // observer is passed.
    return FInstallation ? FInstallation->Observer() : TCommandObserver{};
}

}  // namespace installer
