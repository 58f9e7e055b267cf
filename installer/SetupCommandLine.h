// SPDX-License-Identifier: MIT
// The setup program's command line and exit status.
//   setup                          the installation with its windows
//   setup --unattended [--dir FOLDER] [--language english|spanish|portuguese]
//   setup --uninstall [--unattended]
//   setup --help | --version
// --log FILE goes with any of the first three.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace installer {

// The exit status, in every mode.
enum TExitStatus : int {
    esCompleted = 0,
    esFailed = 1,    // failed or aborted
    esUsage = 2,     // usage error
    esDeclined = 3,  // declined or cancelled by the person
};

enum class TSetupMode { Install, Uninstall, Help, Version };

struct TSetupOptions {
    TSetupMode mode = TSetupMode::Install;
    bool unattended = false;
    std::optional<std::string> folder;  // --dir
    int language = 0;                   // index: 0 English, 1 Spanish, 2 Portuguese
    std::string logFile;                // empty: no log
};

struct TParsedCommandLine {
    TSetupOptions options;
    std::string error;  // not empty: a usage error, this says what
};

// Reads the arguments after the program name.
TParsedCommandLine ParseSetupCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string SetupUsage();
// The text of --version.
std::string SetupVersion();

}  // namespace installer
