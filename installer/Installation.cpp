// SPDX-License-Identifier: MIT
// The steps of an installation, and their record.
#include "installer/Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>

#include "installer/InstallLog.h"
#include "pack/cPack.h"
#include "pack/cPackLz.h"
#include "pack/cPackManifest.h"
#include "platform/registry/Registry.h"

namespace installer {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A folder as a record names it: with its symbolic links, "." and ".."
// resolved where it exists, so that an uninstall reaches it without
// following a link; else absolute as it stands.
std::string RecordedFolder(const std::string& folder) {
    const QFileInfo info(Q(folder));
    const QString canonical = info.canonicalFilePath();
    return (canonical.isEmpty() ? info.absoluteFilePath() : canonical).toStdString();
}

// A file as a record names it: in its recorded folder.
std::string RecordedPath(const std::string& target) {
    const QFileInfo file(Q(target));
    return QDir(Q(RecordedFolder(file.absolutePath().toStdString()))).filePath(file.fileName()).toStdString();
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

// Why an Unpack that no entry failed returned false; empty when not known.
std::string UnpackProblem(const pack::TCustomPack& pack) {
    if (pack.Damaged()) return "an entry record in it is cut short or malformed";
    if (pack.MissingEntries() > 0)
        return std::to_string(pack.MissingEntries()) + " of the files it records are missing from it";
    if (!pack::ProbePack(pack.PackFileName.str()).IsPack) return "it is not a pack, or its first volume is damaged";
    return {};
}

}  // namespace

std::string PackFilePath() {
    return QCoreApplication::applicationDirPath().toStdString() + "/" + kPackFileName;
}

std::string MissingPackMessage(const std::string& packFile) {
    return ("Package file \"" + packFile + " not found!").substr(0, kMissingPackMessageLength);
}

std::string ResolvedFolder(const std::string& folder) {
    if (QDir::isAbsolutePath(Q(folder))) return folder;
    return QDir::cleanPath(QDir::currentPath() + u'/' + Q(folder)).toStdString();
}

void SayOnStandardError(const std::string& line) { std::fprintf(stderr, "setup: %s\n", line.c_str()); }

std::string ItemCommandLine(const std::string& folder, const char* fileName) { return folder + "/" + fileName; }

void SetUpInstallPack(pack::TPackLz& pack) {
    pack.CompressMode = compression::TCompressMode::Good;
    pack.PathOption = pack::TPathOption::poNone;
}

TInstallation::TInstallation(TInstallLog* log, TReport report) : log_(log), report_(std::move(report)) {}

TInstallation::TUnpackResult TInstallation::Unpack(pack::TCustomPack& pack, const TExplainEnd& explain) {
    Watch(pack);
    TUnpackResult result;
    TUnpackEnd end;
    try {
        result.unpacked = pack.Unpack();
        end.unpacked = result.unpacked;
    } catch (const std::exception& error) {
        // Handed to the caller, which reports it or raises it again once the
        // record is settled.
        result.error = std::current_exception();
        end.error = &error;
        const bool explained = explain(end);
        result.wroteFiles = UnpackEnded(pack, false, explained);
        return result;
    }
    result.wroteFiles = UnpackEnded(pack, result.unpacked, explain(end));
    return result;
}

void TInstallation::Watch(pack::TCustomPack& pack) {
    directory_ = pack.Directory.str();
    pack.OnOpen = [this, opened = pack.OnOpen](pack::TCustomPack& sender, pack::ShortString& fileName) {
        if (opened) opened(sender, fileName);
        FileOpened(fileName.str());
    };
    pack.OnError = [this, failed = pack.OnError](pack::TCustomPack& sender, const pack::ShortString& fileName) {
        FileFailed(fileName.str(), sender.FailureReason());
        if (failed) failed(sender, fileName);
    };
    // An entry's progress event after its target was opened comes once the
    // target is written.
    pack.OnProgress = [this, progress = pack.OnProgress](pack::TCustomPack& sender, const pack::ShortString& fileName,
                                                          std::int32_t percent, bool& cancel) {
        CompletePending();
        if (progress) progress(sender, fileName, percent, cancel);
    };
}

void TInstallation::FileOpened(const std::string& target) {
    CompletePending();
    LoadRecord();
    pending_ = TPending{target, RecordedPath(target), platform::StatusOf(target)};
    // Recorded before it is written, so that whatever ends the program the
    // file is in the record.
    if (record_.AddPending(pending_->recorded) || !recordSaved_) SaveRecord();
}

void TInstallation::FileFailed(const std::string& target, const std::string& reason) {
    entryFailed_ = true;
    Report("cannot install " + target + (reason.empty() ? std::string() : ": " + reason));
}

void TInstallation::CompletePending() {
    if (!pending_) return;
    const TPending pending = std::move(*pending_);
    pending_.reset();
    const platform::FileStatus now = platform::StatusOf(pending.target);
    if (now.kind != platform::FileKind::Regular || now.SameVersion(pending.before)) {
        // Not written: an earlier installation's entry for it stays as it was.
        if (record_.DropPending(pending.recorded)) SaveRecord();
        return;
    }
    ++filesWritten_;
    if (QFileInfo(Q(pending.target)).fileName() == kProgramFile && MakeExecutable(pending.target))
        Log("made executable " + pending.target);
    auto file = DescribeFile(pending.target);
    if (!file) {
        // Its entry stays without a checksum: an uninstall keeps it and names it.
        Report("cannot read " + pending.target + " back to record it");
        return;
    }
    Log("wrote " + pending.target + " (" + std::to_string(file->size) + " bytes)");
    file->path = pending.recorded;
    record_.AddFile(*file);
    SaveRecord();
}

bool TInstallation::UnpackEnded(const pack::TCustomPack& pack, bool unpacked, bool explained) {
    CompletePending();
    if (!unpacked && !explained) {
        // Failed entries were named each with its reason.
        const std::string problem = entryFailed_ ? std::string() : UnpackProblem(pack);
        Report("the product could not be unpacked from " + pack.PackFileName.str() +
               (problem.empty() ? std::string() : ": " + problem));
    }
    // A run that wrote no file leaves no record.
    if (recordSaved_ && record_.Empty()) {
        QFile::remove(Q(WritableRecordFile()));
        recordSaved_ = false;
    }
    return filesWritten_ > 0;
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
    LoadRecord();
    record_.settingsKey = kSettingsKey;
    record_.valueName = kSettingsValue;
    record_.value = value;
    SaveRecord();
}

void TInstallation::MakeProgramGroup(const std::string& directory, const TCreateGroup& createGroup,
                                     const TAddItem& addItem) {
    createGroup(kGroupName);
    addItem(kProgramItemName, ItemCommandLine(directory, kProgramFile));
    addItem(kHelpItemName, ItemCommandLine(directory, kHelpFile));
    GroupMade(kGroupName);
}

void TInstallation::MakeProgramGroup(const std::string& directory, const TCommandObserver& observer) {
    MakeProgramGroup(
        directory, [&](const std::string& groupName) { CreateProgramGroup(groupName, observer); },
        [&](const std::string& itemName, const std::string& commandLine) {
            AddProgramItem(itemName, commandLine, observer);
        });
}

void TInstallation::GroupMade(const std::string& group) {
    LoadRecord();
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

void TInstallation::Report(const std::string& line) {
    Log(line);
    if (report_) report_(line);
}

void TInstallation::Log(const std::string& text) {
    if (log_) log_->Line(text);
}

void TInstallation::LoadRecord() {
    if (recordLoaded_) return;
    recordLoaded_ = true;
    const std::string file = WritableRecordFile();
    std::string refusal;
    // A second installation adds to the record of the first.
    if (auto earlier = TInstallRecord::Load(file, refusal)) record_ = std::move(*earlier);
    else if (!refusal.empty()) Log("the installation record " + file + " is replaced, as it is not used: " + refusal);
    std::erase_if(record_.files, [](const TRecordedFile& f) { return !QFileInfo::exists(Q(f.path)); });
    if (!directory_.empty()) record_.AddFolder(RecordedFolder(directory_));
}

void TInstallation::SaveRecord() {
    const std::string file = WritableRecordFile();
    std::string error;
    if (record_.Save(file, error)) {
        recordSaved_ = true;
        return;
    }
    const std::string text = "cannot write the installation record " + file + ": " + error;
    Log(text);
    if (recordError_.empty()) recordError_ = text;
}

}  // namespace installer
