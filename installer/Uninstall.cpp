// SPDX-License-Identifier: MIT
// Uninstall: finding the record, then files, settings value, menu group, record.
#include "installer/Uninstall.h"

#include <QFile>

#include "installer/FileRemoval.h"
#include "installer/InstallLog.h"
#include "installer/ProgramGroup.h"
#include "platform/FileSystem.h"
#include "platform/Identity.h"
#include "platform/registry/Registry.h"

namespace installer {
namespace {

// Removes what an installation record lists and leaves in the record what must be tried again.
// FindInstallation reads the record or says why it may not be used; Uninstall then takes a copy
// through this class, files first, then the settings value, then the menu group. Each step strikes
// out what is dealt with, while files kept, files failed and other problems gather in the shared
// TUninstallResult. At the end the record file is deleted if the copy is empty and rewritten
// otherwise, and Report words the result for a person.
class TUninstaller {
public:
    TUninstaller(TInstallLog* log, TUninstallResult& result) : log_(log), result_(result) {}

    void RemoveFiles(TInstallRecord& record) {
        // Only the failed files are carried over. Of three files, one removed, one kept and one
        // failed, the record afterwards lists just the last.
        std::vector<TRecordedFile> left;
        for (const TRecordedFile& file : record.files) {
            const TRemovalResult removal = RemoveRecordedFile(file, record.folders);
            switch (removal.outcome) {
                case TRemoval::Removed: Log("removed " + file.path); break;
                case TRemoval::Gone: break;
                case TRemoval::Kept:
                    // Not the installation's file any more: forgotten, not touched.
                    result_.kept.push_back(file.path + ": " + removal.reason);
                    Log("kept " + file.path + " (" + removal.reason + ")");
                    break;
                case TRemoval::Failed:
                    result_.failed.push_back(file.path + ": " + removal.reason);
                    left.push_back(file);
                    Log("cannot remove " + file.path + ": " + removal.reason);
                    break;
            }
        }
        record.files = std::move(left);
    }

    void RemoveValue(TInstallRecord& record) {
        if (record.valueName.empty()) return;
        platform::TRegistry registry;
        registry.SetRootKey(platform::RegistryRoot::HKEY_LOCAL_MACHINE);
        // A key or value that is no longer there counts as done, and the name is cleared below.
        if (registry.OpenKey(record.settingsKey, false) && registry.ValueExists(record.valueName)) {
            if (!registry.DeleteValue(record.valueName)) {
                result_.problem = "Failed to delete the value '" + record.valueName + "'";
                Log(result_.problem);
                // Leaving here keeps the value's name in the record, so that the next uninstall
                // tries it again.
                return;
            }
            Log("deleted " + record.valueName + " from " + record.settingsKey);
        }
        record.valueName.clear();
    }

    void RemoveGroup(TInstallRecord& record) {
        if (record.group.empty()) return;
        // The observer makes the command wait for its answer, but the answer is only logged. The
        // group is struck out whatever it was, so a Program Manager that is absent does not stop
        // the uninstall from completing.
        DeleteProgramGroup(record.group, [this](const std::string& command, TCommandAnswer answer) {
            Log("sent " + DescribeAnswer(command, answer));
        });
        record.group.clear();
    }

private:
    void Log(const std::string& text) {
        if (log_) log_->Line(text);
    }

    TInstallLog* log_;
    TUninstallResult& result_;
};

std::string Listed(const std::string& heading, const std::vector<std::string>& files) {
    std::string text = heading;
    for (const std::string& file : files) text += "\n" + file;
    return text;
}

}  // namespace

TInstallationFound FindInstallation() {
    TInstallationFound found;
    found.recordFile = WritableRecordFile();
    std::string refusal;
    found.record = TInstallRecord::Load(found.recordFile, refusal);
    // A refused record is reported before anything else. An ordinary user without a record of
    // their own is then pointed to the superuser's, if that exists. With neither, the refusal
    // stays empty and the product counts as not installed.
    if (!refusal.empty())
        found.refusal = "The installation record " + found.recordFile + " is not used (" + refusal +
                        "); nothing was removed.";
    else if (!found.record && platform::EffectiveUser() != 0 && found.recordFile != MachineRecordFile() &&
             platform::FileExists(MachineRecordFile()))
        found.refusal = kAdministratorsInstallation;
    return found;
}

std::string TUninstallResult::Report() const {
    if (!refusal.empty()) return refusal;
    if (!installed) return kNotInstalled;
    std::string text = Completed() ? "Vantrel was removed." : "Vantrel could not be removed completely.";
    // The full stop is added here, so the texts put into `problem` must not end in one.
    if (!problem.empty()) text += "\n\n" + problem + ".";
    if (!failed.empty()) text += "\n\n" + Listed("These files could not be removed:", failed);
    if (!kept.empty()) text += "\n\n" + Listed("These files were kept, as they are not as the installation wrote them:", kept);
    return text;
}

TUninstallResult Uninstall(const TInstallationFound& found, TInstallLog* log) {
    TUninstallResult result;
    const auto Log = [log](const std::string& text) {
        if (log) log->Line(text);
    };
    // Both early returns come before anything is touched, so a caller may use this function just
    // to log and word a refusal.
    if (!found.refusal.empty()) {
        result.refusal = found.refusal;
        Log(found.refusal);
        Log("outcome: not removed");
        return result;
    }
    if (!found.Installed()) {
        result.installed = false;
        Log("nothing to remove: no installation recorded in " + found.recordFile);
        Log("outcome: not installed");
        return result;
    }
    // The steps change a copy, and the record file keeps its old content until they have all run.
    TInstallRecord record = *found.record;
    TUninstaller uninstaller(log, result);
    uninstaller.RemoveFiles(record);
    uninstaller.RemoveValue(record);
    uninstaller.RemoveGroup(record);
    // What could not be removed stays recorded for another try.
    std::string error;
    if (record.Empty() ? !QFile::remove(QString::fromStdString(found.recordFile)) : !record.Save(found.recordFile, error)) {
        // An earlier problem is not overwritten, as there is room for one text only.
        if (result.problem.empty()) result.problem = "Cannot update the installation record " + found.recordFile;
    }
    // Comes last because a failure to update the record also makes Completed() false.
    Log(result.Completed() ? "outcome: removed" : "outcome: not removed completely");
    return result;
}

}  // namespace installer
