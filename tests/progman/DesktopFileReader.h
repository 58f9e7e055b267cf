// SPDX-License-Identifier: MIT
// Reads desktop entry files the way a menu does, independently of the code
// that writes them: the keys of "[Desktop Entry]" with their string escapes
// undone, and the arguments of an Exec value with its quoting undone.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace progman_test {

// Key -> value; nullopt when the file cannot be read or has a line that is
// neither a group header nor a key.
std::optional<std::map<QString, QString>> ReadDesktopEntry(const QString& path);

// The program and arguments of an Exec value; nullopt when it holds a field
// code or an unquoted reserved character, or its quoting is broken.
std::optional<QStringList> ExecArguments(const QString& exec);

// Runs desktop-file-validate; its report, empty when the file is valid and
// drew no warning.
QString ValidationReport(const QString& path);

}  // namespace progman_test
