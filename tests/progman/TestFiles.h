// SPDX-License-Identifier: MIT
// Files that the Program Manager tests lay out: programs (executable by their
// owner) that menu items and the client's program start point at.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace progman_test {

// Writes `content` to `path` and makes it executable by its owner; false when
// the file cannot be written.
inline bool WriteExecutable(const QString& path, const QByteArray& content = {}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace progman_test
