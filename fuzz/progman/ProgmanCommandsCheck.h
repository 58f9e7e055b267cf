// SPDX-License-Identifier: MIT
// The checks of fuzz_progman_commands, shared with the test that replays its
// saved inputs: ParseCommands on arbitrary bytes must return (never crash or
// hang), must ignore everything from the first zero byte on, and a complete
// parse written back in the command syntax must read as the same commands.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

#include "progman/ProgmanCommands.h"

namespace fuzzprogman {

// The commands in the syntax ParseCommands reads: each argument quoted, unless
// it holds a quotation mark (then it was read unquoted and can be again).
inline QByteArray Write(const std::vector<progman::TProgmanCommand>& commands) {
    QByteArray text;
    for (const auto& command : commands) {
        text += '[' + command.name.toUtf8();
        for (qsizetype i = 0; i < command.args.size(); ++i) {
            const QString& arg = command.args[i];
            text += i == 0 ? '(' : ',';
            text += arg.contains(u'"') ? arg.toUtf8() : '"' + arg.toUtf8() + '"';
        }
        if (!command.args.isEmpty()) text += ')';
        text += ']';
    }
    return text;
}

// "" when every check holds, else what failed.
inline std::string CheckCommandsInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const progman::TParsedCommands parsed = progman::ParseCommands(input);

    const qsizetype zero = input.indexOf('\0');
    if (zero >= 0) {
        const progman::TParsedCommands before = progman::ParseCommands(input.left(zero));
        if (before.commands != parsed.commands || before.complete != parsed.complete)
            return "the text after the first zero byte changed the result";
    }
    if (parsed.complete) {
        const progman::TParsedCommands again = progman::ParseCommands(Write(parsed.commands));
        if (!again.complete || again.commands != parsed.commands)
            return "the commands written back do not read the same: " + Write(parsed.commands).toStdString();
    }
    return "";
}

}  // namespace fuzzprogman
