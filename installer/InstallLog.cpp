// SPDX-License-Identifier: MIT
// Appending lines to the setup program's log.
#include "installer/InstallLog.h"

#include <QDateTime>

#include <cerrno>
#include <cstring>

namespace installer {

// Opens the log in append mode, so earlier lines stay, and reports the system's reason on failure;
// Line then stamps and flushes each text, and does nothing while no file is open.
bool TInstallLog::Open(const std::string& path, std::string& error) {
    file_.reset(std::fopen(path.c_str(), "a"));
    if (!file_) error = std::strerror(errno);
    return IsOpen();
}

void TInstallLog::Line(const std::string& text) {
    if (!file_) return;
    const std::string stamp = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
    std::fprintf(file_.get(), "%s %s\n", stamp.c_str(), text.c_str());
    std::fflush(file_.get());
}

}  // namespace installer
