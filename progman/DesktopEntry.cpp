// SPDX-License-Identifier: MIT
// Escaping and quoting for freedesktop Desktop Entry files.
#include "progman/DesktopEntry.h"

namespace progman {

QString EscapeValue(const QString& value) {
    QString escaped;
    escaped.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\') escaped += QStringLiteral("\\\\");
        else if (c == u'\n') escaped += QStringLiteral("\\n");
        else if (c == u'\t') escaped += QStringLiteral("\\t");
        else if (c == u'\r') escaped += QStringLiteral("\\r");
        else if (c == u' ' && i == 0) escaped += QStringLiteral("\\s");
        else escaped += c;
    }
    return escaped;
}

QString QuoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    return quoted + u'"';
}

bool HasUnwritableCharacters(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F) return true;
    }
    return false;
}

QString DocumentIconName(const QMimeType& type) {
    static constexpr char kGenericDocumentIcon[] = "text-x-generic";
    const QString icon = type.isValid() ? type.genericIconName() : QString();
    // An icon name is a file name without its extension: a name that starts
    // with '-' is what a type without a name gives.
    if (icon.isEmpty() || icon.startsWith(u'-')) return QLatin1String(kGenericDocumentIcon);
    return icon;
}

QString DesktopEntryText(const TDesktopKeys& keys) {
    QString text = QStringLiteral("[Desktop Entry]\n");
    for (const auto& [key, value] : keys) text += key + u'=' + EscapeValue(value) + u'\n';
    return text;
}

}  // namespace progman
