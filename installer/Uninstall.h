// SPDX-License-Identifier: MIT
// Removing an installation as its record describes it: the files that are
// still as they were written (anything else is the user's now, or not the
// installation's to touch, and stays), the stored settings value, and the
// menu group through a "[DeleteGroup(...)]" Program Manager command. The
// record read is the one this user's installation writes: the superuser's
// for the superuser, the user's own otherwise. Used with and without windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "installer/InstallRecord.h"

namespace installer {

class TInstallLog;

inline constexpr char kUninstallQuestion[] = "Do you want to remove Vantrel?";
inline constexpr char kNotInstalled[] = "Vantrel is not installed.";
inline constexpr char kAdministratorsInstallation[] =
    "Vantrel is installed for all users by the administrator; run the uninstall as root.";

// The installation this process may remove.
struct TInstallationFound {
    std::string recordFile;
    std::optional<TInstallRecord> record;  // none: nothing to remove
    // Why nothing may be removed although something is installed (the
    // administrator's installation, a record that is not believed); empty
    // when there is simply nothing installed.
    std::string refusal;

    bool Installed() const { return record && !record->Empty(); }
};
TInstallationFound FindInstallation();

struct TUninstallResult {
    bool installed = true;            // false: nothing was installed
    std::string refusal;              // nothing was removed, for this reason
    std::vector<std::string> kept;    // "PATH: why" for each file left in place
    std::vector<std::string> failed;  // could not be removed
    std::string problem;              // another failure (the settings store, the record)

    bool Completed() const { return installed && refusal.empty() && failed.empty() && problem.empty(); }
    // The outcome for a person: what was done, kept and left.
    std::string Report() const;
};

// Removes what `found` records. `log` may be null.
TUninstallResult Uninstall(const TInstallationFound& found, TInstallLog* log);

}  // namespace installer
