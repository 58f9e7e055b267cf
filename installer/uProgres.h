// The installation run dialog: unpacks the product's pack into the chosen
// folder with a progress display and a confirmed Cancel, stores the chosen
// language in the machine-wide settings store and creates the product's
// Program Manager group with its two items.
#pragma once

#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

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

// The pack file, beside the setup program.
inline constexpr char kPackFileName[] = "Vantrel.pck";
// Where the product finds its language: a string "0", "100" or "200".
inline constexpr char kSettingsKey[] = "\\SOFTWARE\\KELTOR\\VANTREL\\LANG";
inline constexpr char kSettingsValue[] = "LANG";
// The Program Manager group and its items.
inline constexpr char kGroupName[] = "Vantrel 1.1";
inline constexpr char kProgramItemName[] = "Vantrel 1.1";
inline constexpr char kHelpItemName[] = "Vantrel Help";
inline constexpr char kProgramFile[] = "Vantrel.exe";
inline constexpr char kHelpFile[] = "Vantrel.hlp";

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
    pack::ShortString ItemCommandLine(const char* fileName) const;
};

}  // namespace installer
