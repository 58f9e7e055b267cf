// SPDX-License-Identifier: MIT
// Writing values of freedesktop Desktop Entry files: the escapes of string
// values and the quoting of Exec arguments, so that text from outside never
// becomes another key, another line or another argument.
#pragma once

#include <QMimeType>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace progman {

// A string or localestring value: backslash, new line, tab and carriage
// return as escapes, a leading blank as "\s" (blanks after '=' are dropped
// by readers).
QString EscapeValue(const QString& value);

// One argument of an Exec value before EscapeValue: in quotation marks, with
// '"', '`', '$' and '\' escaped by a backslash, and '%' doubled so that it
// is never read as a field code.
QString QuoteExecArgument(const QString& argument);

// True when text holds a control character that no desktop entry value can
// carry (any below U+0020 except tab, new line and carriage return, and DEL).
bool HasUnwritableCharacters(const QString& text);

// The icon of a document of this type: its generic icon name, or
// "text-x-generic" when the type is not known (no MIME database installed)
// or names no icon, so that the Icon key always holds an icon name.
QString DocumentIconName(const QMimeType& type);

// The text of a file with one "[Desktop Entry]" group; the values are
// escaped here.
using TDesktopKeys = std::vector<std::pair<QString, QString>>;
QString DesktopEntryText(const TDesktopKeys& keys);

}  // namespace progman
