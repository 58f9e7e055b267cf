// SPDX-License-Identifier: MIT
// Removing an installation as its record describes it: the files that are
// unchanged since they were written (a changed file is the user's now and
// stays), the stored settings value, and the menu group through a
// "[DeleteGroup(...)]" Program Manager command. Used with and without windows.
#pragma once

#include <string>
#include <vector>

namespace installer {

class TInstallLog;

inline constexpr char kUninstallQuestion[] = "Do you want to remove Vantrel?";
inline constexpr char kNotInstalled[] = "Vantrel is not installed.";

struct TUninstallResult {
    bool installed = true;            // false: there was no record
    std::vector<std::string> kept;    // changed since the installation; left in place
    std::vector<std::string> failed;  // could not be removed
    std::string problem;              // another failure (the settings store, the record)

    bool Completed() const { return installed && failed.empty() && problem.empty(); }
    // The outcome for a person: what was done, kept and left.
    std::string Report() const;
};

// `log` may be null.
TUninstallResult Uninstall(TInstallLog* log);

}  // namespace installer
