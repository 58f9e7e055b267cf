// SPDX-License-Identifier: MIT
// Reads the Program Manager command syntax: one or more commands, each
// "[Name(arg,arg,...)]" or "[Name]", with blanks, CR and LF allowed between
// them and the text ending at its first zero byte. An argument runs to the
// next comma or to the closing parenthesis; parentheses inside it must pair.
// An argument that begins with a quotation mark runs to the next one and may
// hold commas and parentheses.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace progman {

struct TProgmanCommand {
    QString name;
    QStringList args;

    bool operator==(const TProgmanCommand&) const = default;
};

struct TParsedCommands {
    // The commands read before the end or before the first text that could
    // not be read.
    std::vector<TProgmanCommand> commands;
    // False when some text could not be read; the rest was ignored.
    bool complete = true;
};

// Reads the commands of one execute transaction (UTF-8 text).
TParsedCommands ParseCommands(const QByteArray& data);

}  // namespace progman
