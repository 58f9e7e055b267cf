// SPDX-License-Identifier: MIT
// Reading and writing the installation record.
#include "installer/InstallRecord.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

#include "platform/registry/Registry.h"

namespace installer {
namespace {

constexpr char kRecordName[] = "Vantrel-installation.ini";
constexpr auto kRoot = platform::RegistryRoot::HKEY_LOCAL_MACHINE;

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QVariant& value) { return value.toString().toStdString(); }

}  // namespace

void TInstallRecord::AddFile(const TRecordedFile& file) {
    const auto same = std::find_if(files.begin(), files.end(), [&](const TRecordedFile& f) { return f.path == file.path; });
    if (same != files.end())
        *same = file;
    else
        files.push_back(file);
}

std::optional<TInstallRecord> TInstallRecord::Load(const std::string& recordFile) {
    if (!QFileInfo(Q(recordFile)).isFile()) return std::nullopt;
    QSettings store(Q(recordFile), QSettings::IniFormat);
    if (store.status() != QSettings::NoError) return std::nullopt;
    TInstallRecord record;
    record.folder = S(store.value("Installation/Folder"));
    record.settingsKey = S(store.value("Installation/SettingsKey"));
    record.valueName = S(store.value("Installation/ValueName"));
    record.value = S(store.value("Installation/Value"));
    record.group = S(store.value("Installation/Group"));
    const int count = store.beginReadArray("Files");
    for (int i = 0; i < count; ++i) {
        store.setArrayIndex(i);
        record.files.push_back({S(store.value("Path")), store.value("Size").toLongLong(), S(store.value("SHA256"))});
    }
    store.endArray();
    return record;
}

bool TInstallRecord::Save(const std::string& recordFile) const {
    QSettings store(Q(recordFile), QSettings::IniFormat);
    store.clear();
    store.setValue("Installation/Folder", Q(folder));
    store.setValue("Installation/SettingsKey", Q(settingsKey));
    store.setValue("Installation/ValueName", Q(valueName));
    store.setValue("Installation/Value", Q(value));
    store.setValue("Installation/Group", Q(group));
    store.beginWriteArray("Files", static_cast<int>(files.size()));
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
        store.setArrayIndex(i);
        store.setValue("Path", Q(files[i].path));
        store.setValue("Size", static_cast<qlonglong>(files[i].size));
        store.setValue("SHA256", Q(files[i].sha256));
    }
    store.endArray();
    store.sync();
    return store.status() == QSettings::NoError;
}

std::string RecordFileBeside(const std::string& storeFile) {
    return QFileInfo(Q(storeFile)).absolutePath().toStdString() + "/" + kRecordName;
}

std::string ExistingRecordFile() {
    for (const std::string& store : {platform::TRegistry::UserStoreFile(kRoot), platform::TRegistry::StoreFile(kRoot)}) {
        const std::string record = RecordFileBeside(store);
        if (QFileInfo(Q(record)).isFile()) return record;
    }
    return {};
}

std::string WritableRecordFile() { return RecordFileBeside(platform::TRegistry::WritableStoreFile(kRoot)); }

std::optional<TRecordedFile> DescribeFile(const std::string& path) {
    QFile file(Q(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return std::nullopt;
    return TRecordedFile{path, file.size(), hash.result().toHex().toStdString()};
}

}  // namespace installer
