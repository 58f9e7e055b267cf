// SPDX-License-Identifier: MIT
// Reading and writing the installation record. QSettings reads and writes INI
// files by name only, so the record's text passes through a file in a private
// temporary folder: what is parsed is exactly the bytes that were checked,
// and what is written has its mode before it has its name.
#include "installer/InstallRecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "platform/Identity.h"
#include "platform/OwnedFile.h"
#include "platform/registry/Registry.h"

namespace installer {
namespace {

// Turns an installation record into INI text and back, and guards the file that holds it. Save
// runs WriteFields through Encode and puts the finished bytes in place with a replacing output;
// Load checks owner and mode on the opened file, reads it through that same handle and hands the
// bytes to Decode and ReadFields. In memory, a file's entry starts as pending with an empty
// checksum, and AddFile later completes it or DropPending takes it out. The functions at the end
// find the record's path and describe a file for it.
constexpr char kRecordName[] = "Vantrel-installation.ini";
constexpr auto kRoot = platform::RegistryRoot::HKEY_LOCAL_MACHINE;
// A record is a few hundred bytes per file; anything far larger is not one.
constexpr std::int64_t kMaxRecordSize = 16 << 20;
// The superuser's record is read by everyone; a user's by that user only.
constexpr unsigned kMachineRecordMode = 0644;
constexpr unsigned kUserRecordMode = 0600;
// Write bits of group and others: mode 0664 leaves 0020 and is refused, 0644 leaves 0 and passes.
constexpr unsigned kWritableByOthers = 0022;

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QVariant& value) { return value.toString().toStdString(); }

// The key names here must match those in ReadFields, since a key missing there is read as an empty
// value.
void WriteFields(const TInstallRecord& record, QSettings& store) {
    // "Folder" holds the first folder, as records always had it; "Folders"
    // all of them.
    store.setValue("Installation/Folder", Q(record.folders.empty() ? std::string() : record.folders.front()));
    // The size is given up front, so an empty list is stored as an array of size 0.
    store.beginWriteArray("Folders", static_cast<int>(record.folders.size()));
    for (int i = 0; i < static_cast<int>(record.folders.size()); ++i) {
        store.setArrayIndex(i);
        store.setValue("Path", Q(record.folders[i]));
    }
    // Until the array is ended, keys are placed below "Folders", so the "Installation/" values
    // that follow depend on this call.
    store.endArray();
    store.setValue("Installation/SettingsKey", Q(record.settingsKey));
    store.setValue("Installation/ValueName", Q(record.valueName));
    store.setValue("Installation/Value", Q(record.value));
    store.setValue("Installation/Group", Q(record.group));
    store.beginWriteArray("Files", static_cast<int>(record.files.size()));
    for (int i = 0; i < static_cast<int>(record.files.size()); ++i) {
        store.setArrayIndex(i);
        store.setValue("Path", Q(record.files[i].path));
        // std::int64_t may be a plain long, which QVariant has no constructor for, hence the cast.
        store.setValue("Size", static_cast<qlonglong>(record.files[i].size));
        store.setValue("SHA256", Q(record.files[i].sha256));
    }
    store.endArray();
}

TInstallRecord ReadFields(QSettings& store) {
    TInstallRecord record;
    const int folders = store.beginReadArray("Folders");
    for (int i = 0; i < folders; ++i) {
        store.setArrayIndex(i);
        record.AddFolder(S(store.value("Path")));
    }
    store.endArray();
    // Covers a record that has no "Folders" array. Where the array exists, its first entry is the
    // same folder and AddFolder ignores the repeat.
    if (const std::string first = S(store.value("Installation/Folder")); !first.empty()) record.AddFolder(first);
    record.settingsKey = S(store.value("Installation/SettingsKey"));
    record.valueName = S(store.value("Installation/ValueName"));
    record.value = S(store.value("Installation/Value"));
    record.group = S(store.value("Installation/Group"));
    const int count = store.beginReadArray("Files");
    for (int i = 0; i < count; ++i) {
        store.setArrayIndex(i);
        // A missing size reads as 0 and a missing checksum as empty, which makes the entry look
        // pending.
        record.files.push_back({S(store.value("Path")), store.value("Size").toLongLong(), S(store.value("SHA256"))});
    }
    store.endArray();
    return record;
}

// The record's text in QSettings' INI form.
std::optional<QByteArray> Encode(const TInstallRecord& record, std::string& error) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        error = "no temporary folder: " + folder.errorString().toStdString();
        return std::nullopt;
    }
    const QString path = folder.filePath(QStringLiteral("record.ini"));
    {
        // The inner block ends the QSettings object before the file is read back. The sync has to
        // come before the status check, because write errors show up only once the data goes to
        // disk.
        QSettings store(path, QSettings::IniFormat);
        WriteFields(record, store);
        store.sync();
        if (store.status() != QSettings::NoError) {
            error = "cannot write in the temporary folder " + folder.path().toStdString();
            return std::nullopt;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString().toStdString();
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<TInstallRecord> Decode(const QByteArray& text, std::string& error) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("record.ini")));
    // The flush is part of the test because write may only fill a buffer, and a full disk could
    // show up first here.
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush()) {
        error = "no temporary folder to read it in";
        return std::nullopt;
    }
    file.close();
    // QSettings parses the file by name, so the text must be completely written and closed by now.
    QSettings store(file.fileName(), QSettings::IniFormat);
    if (store.status() != QSettings::NoError) {
        error = "it is not an INI file";
        return std::nullopt;
    }
    return ReadFields(store);
}

// Why a record with this owner and mode is not believed; empty when it is.
std::string Distrust(const platform::FileOwnership& ownership) {
    // User 0 is accepted as well, so that an ordinary user can read the superuser's record.
    if (ownership.user != platform::EffectiveUser() && ownership.user != 0) return "it belongs to another user";
    if (ownership.mode & kWritableByOthers) return "group or others may write it";
    return {};
}

std::optional<QByteArray> ReadAll(platform::File& file) {
    QByteArray text;
    char block[8192];
    for (;;) {
        const std::int64_t count = file.Read(block, sizeof block);
        if (count < 0) return std::nullopt;
        if (count == 0) return text;
        text.append(block, static_cast<qsizetype>(count));
        // Checked after every block, so a file that grows while it is read is stopped too, at most
        // one block past the limit.
        if (text.size() > kMaxRecordSize) {
            // Gives Load a reason to report, as no system call has failed here.
            errno = EFBIG;
            return std::nullopt;
        }
    }
}

}  // namespace

// Compares the exact text and appends at the end, so the first folder stays in front, where
// WriteFields takes "Installation/Folder" from.
void TInstallRecord::AddFolder(const std::string& folder) {
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}

// Replaces in place, which turns a pending entry into a complete one without a second entry for
// the same path.
void TInstallRecord::AddFile(const TRecordedFile& file) {
    const auto same = std::find_if(files.begin(), files.end(), [&](const TRecordedFile& f) { return f.path == file.path; });
    if (same != files.end())
        *same = file;
    else
        files.push_back(file);
}

bool TInstallRecord::AddPending(const std::string& path) {
    if (std::any_of(files.begin(), files.end(), [&](const TRecordedFile& f) { return f.path == path; })) return false;
    // Size 0 with an empty checksum marks the entry as pending; RemoveRecordedFile keeps such a
    // file.
    files.push_back({path, 0, {}});
    return true;
}

bool TInstallRecord::DropPending(const std::string& path) {
    // The checksum test protects a complete entry of an earlier installation: only a pending one
    // for this path is erased.
    return std::erase_if(files, [&](const TRecordedFile& f) { return f.path == path && f.sha256.empty(); }) > 0;
}

// An empty result has two meanings: with an empty refusal there is no record, otherwise the
// refusal says why the existing one is not used.
std::optional<TInstallRecord> TInstallRecord::Load(const std::string& recordFile, std::string& refusal) {
    refusal.clear();
    platform::File file;
    platform::FileOwnership ownership;
    if (!platform::OpenOwnedFile(recordFile, file, ownership)) {
        if (errno == ENOENT) return std::nullopt;
        refusal = errno == ELOOP    ? "it is a symbolic link"
                  : errno == EINVAL ? "it is not a regular file"
                                    : platform::LastErrorText();
        return std::nullopt;
    }
    // Judged before any content is read, on the ownership obtained when the file was opened.
    refusal = Distrust(ownership);
    if (!refusal.empty()) return std::nullopt;
    const auto text = ReadAll(file);
    if (!text) {
        refusal = platform::LastErrorText();
        return std::nullopt;
    }
    return Decode(*text, refusal);
}

bool TInstallRecord::Save(const std::string& recordFile, std::string& error) const {
    const auto text = Encode(*this, error);
    if (!text) return false;
    if (!QDir().mkpath(QFileInfo(Q(recordFile)).absolutePath())) {
        error = "cannot make the folder " + QFileInfo(Q(recordFile)).absolutePath().toStdString();
        return false;
    }
    platform::ReplacingOutput output;
    const platform::OutputRules rules{platform::OutputRules::Link::Replace, platform::OutputRules::Special::Refuse};
    const unsigned mode = platform::EffectiveUser() == 0 ? kMachineRecordMode : kUserRecordMode;
    // The chain stops at the first failure, so Commit is reached only after every byte was written
    // and the mode was set. A short write counts as a failure because the returned count must
    // equal the text's size.
    const bool saved = output.Open(recordFile, rules) &&
                       output.file().Write(text->constData(), static_cast<std::size_t>(text->size())) == text->size() &&
                       platform::SetPermissionsOfDescriptor(output.file().Descriptor(), mode, 0) && output.Commit();
    if (!saved) error = platform::LastErrorText();
    return saved;
}

// For a store file "/a/b/store.ini" the result lies in "/a/b"; a relative path is first made
// absolute from the current folder.
std::string RecordFileBeside(const std::string& storeFile) {
    return QFileInfo(Q(storeFile)).absolutePath().toStdString() + "/" + kRecordName;
}

std::string WritableRecordFile() { return RecordFileBeside(platform::TRegistry::WritableStoreFile(kRoot)); }

std::string MachineRecordFile() { return RecordFileBeside(platform::TRegistry::StoreFile(kRoot)); }

// The checksum is lower-case hex, the same form that Sha256Of compares at removal. The path is
// stored as given, so TInstallation puts the recorded path in its place before adding the entry.
std::optional<TRecordedFile> DescribeFile(const std::string& path) {
    QFile file(Q(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return std::nullopt;
    return TRecordedFile{path, file.size(), hash.result().toHex().toStdString()};
}

}  // namespace installer
