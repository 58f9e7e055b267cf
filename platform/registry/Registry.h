// SPDX-License-Identifier: MIT
// TRegistry: the settings store that the setup program writes the product's
// language into. On Linux there is no registry, so each root key is an INI
// file kept by QSettings under "registry/<ROOT>.ini". HKEY_LOCAL_MACHINE lives
// in the machine-wide configuration folder (the first folder of
// $XDG_CONFIG_DIRS, else /etc/xdg) when the process may write there, and
// otherwise in the same file name under the user's $XDG_CONFIG_HOME (else
// ~/.config), so that an ordinary user's installation keeps its settings for
// that user. Reading looks at the user's file first, then the machine's, as
// QSettings' own fallbacks do. HKEY_CURRENT_USER is the user's file only.
// Key paths use "\" as in the registry and become QSettings groups.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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
    // Removes a value of the open key from the file this process writes; keys
    // left without values go with it, and a file left empty is removed. False
    // when the value was not there or the file cannot be written.
    bool DeleteValue(const std::string& name);
    void CloseKey();

    // The machine-wide INI file of a root key (the user's file for HKEY_CURRENT_USER).
    static std::string StoreFile(RegistryRoot root);
    // The user's INI file of a root key.
    static std::string UserStoreFile(RegistryRoot root);
    // The file this process writes the root key into: the machine-wide one
    // when it can be written (or created), else the user's.
    static std::string WritableStoreFile(RegistryRoot root);

private:
    QSettings& Store();
    std::vector<std::string> ReadFiles() const;
    std::string ValuePath(const std::string& name) const;

    RegistryRoot root_ = RegistryRoot::HKEY_CURRENT_USER;
    std::string currentKey_;  // QSettings group path of the open key, "" = root
    std::unique_ptr<QSettings> store_;  // the file written, opened on first use
};

}  // namespace platform
