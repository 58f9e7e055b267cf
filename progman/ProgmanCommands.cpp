// SPDX-License-Identifier: MIT
// The reader of the Program Manager command syntax.
#include "progman/ProgmanCommands.h"

#include <optional>

namespace progman {
namespace {

// Parses command text by recursive descent with one cursor, FPos, shared by its methods: ReadAll
// collects commands, ReadCommand reads one bracketed command, and ReadArguments picks a quoted or
// plain reader for each argument. A reader returns nullopt on malformed text, and that passes
// straight up to ReadAll, which stops there. ParseCommands builds a fresh reader for each call, so
// no state carries over.
class TCommandReader {
public:
    explicit TCommandReader(QString text) : FText(std::move(text)) {}

    // Nothing looks for a later "[" after a failure, so "[A][B" yields A alone with complete
    // false. Blank text yields no commands but stays complete.
    TParsedCommands ReadAll() {
        TParsedCommands parsed;
        for (SkipBlanks(); !AtEnd(); SkipBlanks()) {
            auto command = ReadCommand();
            if (!command) {
                parsed.complete = false;
                break;
            }
            parsed.commands.push_back(std::move(*command));
        }
        return parsed;
    }

private:
    bool AtEnd() const { return FPos >= FText.size(); }
    QChar Peek() const { return AtEnd() ? QChar() : FText.at(FPos); }
    bool Take(QChar c) {
        if (AtEnd() || FText.at(FPos) != c) return false;
        ++FPos;
        return true;
    }
    void SkipBlanks() {
        while (!AtEnd() && (Peek() == u' ' || Peek() == u'\t' || Peek() == u'\r' || Peek() == u'\n')) ++FPos;
    }

    std::optional<TProgmanCommand> ReadCommand() {
        if (!Take(u'[')) return std::nullopt;
        SkipBlanks();
        TProgmanCommand command;
        while (!AtEnd() && Peek().isLetterOrNumber()) command.name += FText.at(FPos++);
        if (command.name.isEmpty()) return std::nullopt;
        SkipBlanks();
        if (Take(u'(')) {
            auto args = ReadArguments();
            if (!args) return std::nullopt;
            command.args = std::move(*args);
            SkipBlanks();
        }
        if (!Take(u']')) return std::nullopt;
        return command;
    }

    // After the opening parenthesis, up to and including the closing one.
    std::optional<QStringList> ReadArguments() {
        // "[A()]" gives one empty argument, while "[A]" gives none.
        QStringList args;
        for (;;) {
            auto arg = Peek() == u'"' ? ReadQuoted() : ReadPlain();
            if (!arg) return std::nullopt;
            args << *arg;
            if (Take(u')')) return args;
            if (!Take(u',')) return std::nullopt;
        }
    }

    std::optional<QString> ReadQuoted() {
        Take(u'"');
        const qsizetype close = FText.indexOf(u'"', FPos);
        if (close < 0) return std::nullopt;
        QString arg = FText.mid(FPos, close - FPos);
        // Step past the closing quote and any blanks, so that ReadArguments finds the comma or
        // parenthesis next.
        FPos = close + 1;
        SkipBlanks();
        return arg;
    }

    std::optional<QString> ReadPlain() {
        const qsizetype start = FPos;
        int depth = 0;
        for (; !AtEnd(); ++FPos) {
            const QChar c = Peek();
            // Tested before depth changes, so depth cannot go below zero; "f(a,b),c" stops at the
            // second comma and gives "f(a,b)". The delimiter is left for ReadArguments to take.
            if (depth == 0 && (c == u',' || c == u')')) return FText.mid(start, FPos - start);
            if (c == u'(') ++depth;
            if (c == u')') --depth;
        }
        return std::nullopt;
    }

    QString FText;
    qsizetype FPos = 0;
};

}  // namespace

TParsedCommands ParseCommands(const QByteArray& data) {
    // Cut before decoding, so bytes after the zero cannot affect the result.
    const qsizetype zero = data.indexOf('\0');
    return TCommandReader(QString::fromUtf8(zero < 0 ? data : data.left(zero))).ReadAll();
}

}  // namespace progman
