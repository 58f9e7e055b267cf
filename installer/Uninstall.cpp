// SPDX-License-Identifier: MIT
// Uninstall: files, settings value, menu group, record.
#include "installer/Uninstall.h"

#include <QFile>
#include <QFileInfo>

#include "installer/InstallLog.h"
#include "installer/InstallRecord.h"
#include "installer/ProgramGroup.h"
#include "platform/registry/Registry.h"

namespace installer {
namespace {

class TUninstaller {
public:
    TUninstaller(TInstallLog* log, TUninstallResult& result) : log_(log), result_(result) {}

    void RemoveFiles(TInstallRecord& record) {
        std::vector<TRecordedFile> left;
        for (const TRecordedFile& file : record.files) {
            const QString path = QString::fromStdString(file.path);
            if (!QFileInfo::exists(path)) continue;
            if (DescribeFile(file.path) != file) {
                result_.kept.push_back(file.path);
                Log("kept " + file.path + " (changed since the installation)");
            } else if (QFile::remove(path)) {
                Log("removed " + file.path);
            } else {
                result_.failed.push_back(file.path);
                left.push_back(file);
                Log("cannot remove " + file.path);
            }
        }
        record.files = std::move(left);
    }

    void RemoveValue(TInstallRecord& record) {
        if (record.valueName.empty()) return;
        platform::TRegistry registry;
        registry.SetRootKey(platform::RegistryRoot::HKEY_LOCAL_MACHINE);
        if (registry.OpenKey(record.settingsKey, false) && registry.ValueExists(record.valueName)) {
            if (!registry.DeleteValue(record.valueName)) {
                result_.problem = "Failed to delete the value '" + record.valueName + "'";
                Log(result_.problem);
                return;
            }
            Log("deleted " + record.valueName + " from " + record.settingsKey);
        }
        record.valueName.clear();
    }

    void RemoveGroup(TInstallRecord& record) {
        if (record.group.empty()) return;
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

std::string TUninstallResult::Report() const {
    if (!installed) return kNotInstalled;
    std::string text = Completed() ? "Vantrel was removed." : "Vantrel could not be removed completely.";
    if (!problem.empty()) text += "\n\n" + problem + ".";
    if (!failed.empty()) text += "\n\n" + Listed("These files could not be removed:", failed);
    if (!kept.empty()) text += "\n\n" + Listed("These files were changed after the installation and were kept:", kept);
    return text;
}

TUninstallResult Uninstall(TInstallLog* log) {
    TUninstallResult result;
    const std::string recordFile = ExistingRecordFile();
    auto record = recordFile.empty() ? std::nullopt : TInstallRecord::Load(recordFile);
    if (!record) {
        result.installed = false;
        if (log) log->Line("nothing to remove: no installation record");
        return result;
    }
    TUninstaller uninstaller(log, result);
    uninstaller.RemoveFiles(*record);
    uninstaller.RemoveValue(*record);
    uninstaller.RemoveGroup(*record);
    // What could not be removed stays recorded for another try.
    const bool removeRecord = record->files.empty() && record->valueName.empty();
    if (removeRecord ? !QFile::remove(QString::fromStdString(recordFile)) : !record->Save(recordFile)) {
        if (result.problem.empty()) result.problem = "Cannot update the installation record " + recordFile;
    }
    if (log) log->Line(result.Completed() ? "outcome: removed" : "outcome: not removed completely");
    return result;
}

}  // namespace installer
