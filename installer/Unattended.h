// SPDX-License-Identifier: MIT
// The setup program without windows (--unattended): the installation and the
// uninstall with no questions, needing no display, each reporting on standard
// error what failed and returning the exit status (SetupCommandLine.h).
#pragma once

#include "installer/SetupCommandLine.h"

namespace installer {

class TInstallLog;

int RunUnattendedInstall(const TSetupOptions& options, TInstallLog& log);
int RunUnattendedUninstall(TInstallLog& log);

}  // namespace installer
