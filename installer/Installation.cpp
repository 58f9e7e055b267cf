// SPDX-License-Identifier: MIT
// The steps of an installation around the unpack, and their record.
#include "installer/Installation.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <filesystem>

#include "installer/InstallLog.h"
#include "pack/cPack.h"
#include "platform/registry/Registry.h"

namespace installer {
namespace {

std::string Absolute(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

// Execute permission wherever the file may be read.
bool MakeExecutable(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::perms now = fs::status(path, ec).permissions();
    if (ec) return false;
    fs::perms add = fs::perms::none;
    if ((now & fs::perms::owner_read) != fs::perms::none) add |= fs::perms::owner_exec;
    if ((now & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
    if ((now & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
    fs::permissions(path, add, fs::perm_options::add, ec);
    return !ec;
}

}  // namespace

std::string PackFilePath() {
    return QCoreApplication::applicationDirPath().toStdString() + "/" + kPackFileName;
}

std::string MissingPackMessage(const std::string& packFile) {
    return ("Package file \"" + packFile + " not found!").substr(0, kMissingPackMessageLength);
}

std::string ItemCommandLine(const std::string& folder, const char* fileName) { return folder + "/" + fileName; }

void TInstallation::Watch(pack::TCustomPack& pack) {
    pack.OnOpen = [this](pack::TCustomPack&, pack::ShortString& fileName) { targets_.push_back(fileName.str()); };
    pack.OnError = [this](pack::TCustomPack&, const pack::ShortString& fileName) { failed_.insert(fileName.str()); };
}

void TInstallation::FilesWritten(const std::string& folder) {
    if (!recordLoaded_) {
        // A second installation adds to the record of the first.
        if (auto earlier = TInstallRecord::Load(WritableRecordFile())) record_ = std::move(*earlier);
        std::erase_if(record_.files, [](const TRecordedFile& file) { return !QFileInfo::exists(QString::fromStdString(file.path)); });
        recordLoaded_ = true;
    }
    record_.folder = Absolute(folder.empty() ? "." : folder);
    for (const std::string& target : targets_) {
        if (failed_.contains(target)) {
            Log("failed " + Absolute(target));
            continue;
        }
        const std::string path = Absolute(target);
        if (QFileInfo(QString::fromStdString(path)).fileName() == kProgramFile && MakeExecutable(path))
            Log("made executable " + path);
        if (const auto file = DescribeFile(path)) {
            Log("wrote " + path + " (" + std::to_string(file->size) + " bytes)");
            record_.AddFile(*file);
        }
    }
    targets_.clear();
    failed_.clear();
    SaveRecord();
}

void TInstallation::StoreLanguage(int language) {
    const std::string value = std::to_string(language);
    platform::TRegistry registry;
    registry.SetRootKey(platform::RegistryRoot::HKEY_LOCAL_MACHINE);
    // The outcome of the open is not needed: a key that cannot be opened or
    // created makes the write below fail with its own message.
    registry.OpenKey(kSettingsKey, true);
    try {
        registry.WriteString(kSettingsValue, value);
    } catch (const platform::ERegistryException& error) {
        Log(std::string("failed to store ") + kSettingsValue + ": " + error.what());
        throw;
    }
    registry.CloseKey();
    Log(std::string("stored ") + kSettingsValue + "=" + value + " in " +
              platform::TRegistry::WritableStoreFile(platform::RegistryRoot::HKEY_LOCAL_MACHINE));
    record_.settingsKey = kSettingsKey;
    record_.valueName = kSettingsValue;
    record_.value = value;
    SaveRecord();
}

void TInstallation::GroupMade(const std::string& group) {
    record_.group = group;
    SaveRecord();
}

void TInstallation::CommandAnswered(const std::string& command, TCommandAnswer answer) {
    Log("sent " + DescribeAnswer(command, answer));
}

TCommandObserver TInstallation::Observer() {
    if (!log_ || !log_->IsOpen()) return {};
    return [this](const std::string& command, TCommandAnswer answer) { CommandAnswered(command, answer); };
}

void TInstallation::Log(const std::string& text) {
    if (log_) log_->Line(text);
}

void TInstallation::SaveRecord() {
    const std::string file = WritableRecordFile();
    if (record_.Save(file)) return;
    const std::string error = "cannot write the installation record " + file;
    Log(error);
    if (recordError_.empty()) recordError_ = error;
}

}  // namespace installer
