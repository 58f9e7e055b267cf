// TRegistry over QSettings INI files, one file per root key.
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <cstdlib>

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
    // The per-user root lives in the user's own configuration folder.
    const char* home = std::getenv("XDG_CONFIG_HOME");
    std::string dir = home && *home ? home : QDir::homePath().toStdString() + "/.config";
    return dir + "/" + kStoreFolder + "/" + RootName(root) + ".ini";
}

QSettings& TRegistry::Store() {
    if (!store_)
        store_ = std::make_unique<QSettings>(QString::fromStdString(StoreFile(root_)),
                                             QSettings::IniFormat);
    return *store_;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::string path = ToGroupPath(key);
    if (!(key.starts_with('\\')) && !currentKey_.empty())
        path = path.empty() ? currentKey_ : currentKey_ + "/" + path;
    QSettings& store = Store();
    const bool exists = path.empty() || KeyHasValues(store, path);
    if (!exists && !canCreate) return false;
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
    return Store().value(QString::fromStdString(ValuePath(name))).toString().toStdString();
}

bool TRegistry::ValueExists(const std::string& name) {
    return Store().contains(QString::fromStdString(ValuePath(name)));
}

void TRegistry::CloseKey() { currentKey_.clear(); }

}  // namespace platform
