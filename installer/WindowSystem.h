// SPDX-License-Identifier: MIT
// Starting the window system for the setup program's windows. Where no
// display can be used (none set, or one that does not answer), Qt's platform
// plugin fails with a fatal message, which would abort the program; the
// setup program says so in one line instead and exits with status 1.
#pragma once

#include <QApplication>

#include <functional>
#include <memory>

namespace installer {

inline constexpr char kNoDisplay[] = "no display; run with --unattended to install without one";

// Constructs the application. Where no display can be used it writes
// "setup: " kNoDisplay on standard error, calls `beforeExit` (to log it) and
// ends the process with status 1; Qt's own messages of the failed start are
// not shown. Messages of a start that succeeds are passed on as they came.
std::unique_ptr<QApplication> StartWindowSystem(int& argc, char** argv, const std::function<void()>& beforeExit);

}  // namespace installer
