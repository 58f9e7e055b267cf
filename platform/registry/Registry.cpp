// SPDX-License-Identifier: MIT
// TRegistry over QSettings INI files, one file per root key.
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <cstdlib>

#include "platform/Writable.h"

namespace platform {
namespace {

constexpr char kDefaultConfigDir[] = "/etc/xdg";
constexpr char kStoreFolder[] = "registry";

// The machine-wide configuration folder: first entry of $XDG_CONFIG_DIRS.
std::string MachineConfigDir() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs && *dirs) {
        std::string first(dirs);
        first = first.substr(0, first.find(':'));
        if (!first.empty()) return first;
    }
    return kDefaultConfigDir;
}

std::string RootName(RegistryRoot root) {
    return root == RegistryRoot::HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// "SOFTWARE\KELTOR" -> "SOFTWARE/KELTOR", without empty parts.
std::string ToGroupPath(const std::string& key) {
    const QStringList parts = QString::fromStdString(key).split('\\', Qt::SkipEmptyParts);
    return parts.join('/').toStdString();
}

std::string UserConfigDir() {
    const char* home = std::getenv("XDG_CONFIG_HOME");
    // Relative values are invalid and ignored, as the XDG Base Directory standard says.
    return home && *home == '/' ? home : QDir::homePath().toStdString() + "/.config";
}

// An INI store knows a key only through the values below it.
bool KeyHasValues(const QSettings& store, const std::string& path) {
    const QString prefix = QString::fromStdString(path + "/");
    for (const QString& k : store.allKeys())
        if (k.startsWith(prefix, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(RegistryRoot root) {
    CloseKey();
    root_ = root;
    store_.reset();
}

std::string TRegistry::StoreFile(RegistryRoot root) {
    if (root == RegistryRoot::HKEY_LOCAL_MACHINE)
        return MachineConfigDir() + "/" + kStoreFolder + "/" + RootName(root) + ".ini";
    return UserStoreFile(root);
}

std::string TRegistry::UserStoreFile(RegistryRoot root) {
    return UserConfigDir() + "/" + kStoreFolder + "/" + RootName(root) + ".ini";
}

std::string TRegistry::WritableStoreFile(RegistryRoot root) {
    const std::string machine = StoreFile(root);
    // Replaced by a new file beside it and a rename, as QSettings writes.
    return MayCreateOrReplace(machine) ? machine : UserStoreFile(root);
}

QSettings& TRegistry::Store() {
    if (!store_)
        store_ = std::make_unique<QSettings>(QString::fromStdString(WritableStoreFile(root_)),
                                             QSettings::IniFormat);
    return *store_;
}

std::vector<std::string> TRegistry::ReadFiles() const {
    std::vector<std::string> files{UserStoreFile(root_)};
    if (root_ == RegistryRoot::HKEY_LOCAL_MACHINE) files.push_back(StoreFile(root_));
    return files;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::string path = ToGroupPath(key);
    if (!(key.starts_with('\\')) && !currentKey_.empty())
        path = path.empty() ? currentKey_ : currentKey_ + "/" + path;
    bool exists = path.empty();
    for (const std::string& file : ReadFiles())
        exists = exists || KeyHasValues(QSettings(QString::fromStdString(file), QSettings::IniFormat), path);
    if (!exists && !canCreate) return false;
    QSettings& store = Store();
    // An INI store holds no empty keys: creating one means making sure that the
    // file can be written, so that the first value written lands.
    if (!exists) {
        const QFileInfo file(store.fileName());
        if (!QDir().mkpath(file.absolutePath())) return false;
        if (!QFileInfo(file.absolutePath()).isWritable()) return false;
    }
    currentKey_ = path;
    return true;
}

std::string TRegistry::ValuePath(const std::string& name) const {
    return currentKey_.empty() ? name : currentKey_ + "/" + name;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    QSettings& store = Store();
    store.setValue(QString::fromStdString(ValuePath(name)), QString::fromStdString(value));
    store.sync();
    if (store.status() != QSettings::NoError) {
        // Drop the store object with the value it could not write; its own
        // final flush fails the same way and has nothing to report to.
        store_.reset();
        throw ERegistryException("Failed to set data for '" + name + "'");
    }
}

std::string TRegistry::ReadString(const std::string& name) {
    const QString path = QString::fromStdString(ValuePath(name));
    for (const std::string& file : ReadFiles()) {
        const QSettings store(QString::fromStdString(file), QSettings::IniFormat);
        if (store.contains(path)) return store.value(path).toString().toStdString();
    }
    return {};
}

bool TRegistry::ValueExists(const std::string& name) {
    const QString path = QString::fromStdString(ValuePath(name));
    for (const std::string& file : ReadFiles())
        if (QSettings(QString::fromStdString(file), QSettings::IniFormat).contains(path)) return true;
    return false;
}

bool TRegistry::DeleteValue(const std::string& name) {
    QSettings& store = Store();
    const QString path = QString::fromStdString(ValuePath(name));
    if (!store.contains(path)) return false;
    store.remove(path);
    store.sync();
    if (store.status() != QSettings::NoError) {
        store_.reset();
        return false;
    }
    if (store.allKeys().isEmpty()) {
        const QString file = store.fileName();
        store_.reset();
        QFile::remove(file);
    }
    return true;
}

void TRegistry::CloseKey() { currentKey_.clear(); }

}  // namespace platform
