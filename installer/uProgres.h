// SPDX-License-Identifier: MIT
// The installation run dialog: unpacks the product's pack into the chosen
// folder with a progress display and a confirmed Cancel, stores the chosen
// language in the machine-wide settings store and creates the product's
// Program Manager group with its two items.
#pragma once

#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

#include "installer/Installation.h"
#include "installer/ModalDialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pack {
class ShortString;
class TCustomPack;
class TPackLz;
}  // namespace pack

namespace installer {

class TBevelPanel;
class TInstallLog;


class TfrmProgress : public TModalDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* owner);
    ~TfrmProgress() override;

    TBevelPanel* Panel1 = nullptr;
    QLabel* lblFilename = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnCancel = nullptr;
    std::unique_ptr<pack::TPackLz> InstallPackLz;
    QTimer tmrInstall;

    bool FFinished = false;  // the unpack succeeded; the dialog may close
    bool FCancel = false;    // the user asked to cancel
    int FLanguage = 0;       // 0, 100 or 200
    TInstallLog* FLog = nullptr;  // where the run logs its actions, if anywhere

    // After a result other than OK: whether the person chose not to install
    // (Cancel before the run began, or a confirmed cancel) rather than the
    // installation failing.
    bool CancelledByPerson() const { return FCancelConfirmed || !FRunStarted; }
    // Ends the run as a confirmed Cancel does, without asking.
    void Interrupt() override;

    void RunInstallation();
    void InstallPackLzProgress(pack::TCustomPack& sender, const pack::ShortString& fileName,
                               std::int32_t percent, bool& cancel);
    void CreateProgramGroup(const std::string& groupName);
    void AddProgramItem(const std::string& itemName, const std::string& commandLine);

protected:
    bool FormCloseQuery() override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateControls();
    void CreatePackComponent();
    void FormCreate();
    void tmrInstallTimer();
    void btnCancelClick();
    void StoreLanguage();
    TCommandObserver CommandObserver();

    bool FRunStarted = false;
    bool FCancelConfirmed = false;
    std::unique_ptr<TInstallation> FInstallation;  // during the run
};

}  // namespace installer
