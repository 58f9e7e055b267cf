// TRegistry: the machine-wide settings store that the setup program writes the
// product's language into. On Linux there is no registry, so each root key is an
// INI file kept by QSettings in the machine-wide configuration folder (the first
// folder of $XDG_CONFIG_DIRS, else /etc/xdg), under "registry/<ROOT>.ini".
// Key paths use "\" as in the registry and become QSettings groups.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

class QSettings;

namespace platform {

// Raised when a value cannot be stored; the message names the value.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegistryRoot { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Choosing a root closes any open key.
    void SetRootKey(RegistryRoot root);
    RegistryRoot RootKey() const { return root_; }

    // Opens `key`: a leading "\" starts at the root, otherwise the path is taken
    // below the key now open. With `canCreate` a missing key is created. False
    // when the key is missing (and not to be created) or the store cannot hold it.
    bool OpenKey(const std::string& key, bool canCreate);
    // Writes a string value into the open key (the root when none is open) and
    // flushes the store; raises ERegistryException "Failed to set data for '<name>'"
    // when it cannot be written.
    void WriteString(const std::string& name, const std::string& value);
    // Reads a string value of the open key; empty when it is missing.
    std::string ReadString(const std::string& name);
    bool ValueExists(const std::string& name);
    void CloseKey();

    // The INI file that holds a root key (where the installed product reads it).
    static std::string StoreFile(RegistryRoot root);

private:
    QSettings& Store();
    std::string ValuePath(const std::string& name) const;

    RegistryRoot root_ = RegistryRoot::HKEY_CURRENT_USER;
    std::string currentKey_;  // QSettings group path of the open key, "" = root
    std::unique_ptr<QSettings> store_;
};

}  // namespace platform
