// SPDX-License-Identifier: MIT
// A reader of desktop entry files for the tests, written from the Desktop
// Entry standard's reading rules.
#include "tests/progman/DesktopFileReader.h"

#include <QFile>
#include <QProcess>

namespace progman_test {
namespace {

// Takes each backslash together with the character after it, in one pass from left to right, so
// that an escaped backslash cannot start a second escape: two backslashes and an n give one
// backslash and an n, not a line break.
QString UnescapeString(const QString& value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to pair with and stays as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's') text += u' ';
        else if (next == u'n') text += u'\n';
        else if (next == u't') text += u'\t';
        else if (next == u'r') text += u'\r';
        else if (next == u'\\') text += u'\\';
        else text += QStringLiteral("\\") + next;  // not a string escape: kept for the Exec rules
    }
    return text;
}

// Field codes: '%' must be doubled; anything else after '%' is a code.
std::optional<QString> ExpandPercents(const QString& arg) {
    QString text;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        if (arg[i] != u'%') {
            text += arg[i];
            continue;
        }
        // 100%% gives 100%, while %f or a lone % at the end makes the whole argument unreadable.
        if (i + 1 == arg.size() || arg[i + 1] != u'%') return std::nullopt;
        text += u'%';
        ++i;
    }
    return text;
}

// The blank is not in this list because ExecArguments takes it as the separator before it asks
// here.
bool IsReserved(QChar c) {
    return QStringLiteral("\t\n\"'\\><~|&;$*?#()`").contains(c);
}

}  // namespace

std::optional<std::map<QString, QString>> ReadDesktopEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::map<QString, QString> keys;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    bool inEntry = false;
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Refuses a line without = and one with nothing before it, in other groups too, since the
        // group is looked at only afterwards.
        if (equals <= 0) return std::nullopt;
        if (!inEntry) continue;
        const QString key = line.left(equals).trimmed();
        if (keys.count(key)) return std::nullopt;  // a key given twice
        // Blanks are dropped before the escapes are undone, so a leading blank written as \s
        // survives.
        QString value = line.mid(equals + 1);
        while (value.startsWith(u' ')) value.remove(0, 1);
        keys[key] = UnescapeString(value);
    }
    return keys;
}

std::optional<QStringList> ExecArguments(const QString& exec) {
    QStringList args;
    QString current;
    // Kept apart from current so that "" counts as an empty argument while a run of blanks adds
    // none.
    bool inArg = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u' ') {
            if (inArg) args << current;
            current.clear();
            inArg = false;
        } else if (c == u'"') {
            inArg = true;
            // Steps over the opening quote and stops on the closing one, which the outer loop then
            // passes. Text that touches the quotes stays in the same argument.
            for (++i;; ++i) {
                if (i >= exec.size()) return std::nullopt;
                if (exec[i] == u'"') break;
                if (exec[i] == u'\\') {
                    if (i + 1 >= exec.size() || !QStringLiteral("\"`$\\").contains(exec[i + 1])) return std::nullopt;
                    ++i;
                } else if (exec[i] == u'`' || exec[i] == u'$') {
                    return std::nullopt;  // must be escaped inside quotes
                }
                current += exec[i];
            }
        } else {
            if (IsReserved(c)) return std::nullopt;
            inArg = true;
            current += c;
        }
    }
    if (inArg) args << current;
    QStringList expanded;
    for (const QString& arg : args) {
        const auto text = ExpandPercents(arg);
        if (!text) return std::nullopt;
        expanded << *text;
    }
    return expanded;
}

QString ValidationReport(const QString& path) {
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validate.waitForFinished(30000)) return QStringLiteral("desktop-file-validate did not run");
    const QString report = QString::fromUtf8(validate.readAll()).trimmed();
    // A failure without output still gives a text, so a caller that expects an empty report cannot
    // take it for success.
    if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0)
        return report.isEmpty() ? QStringLiteral("desktop-file-validate failed") : report;
    return report;
}

}  // namespace progman_test
