// SPDX-License-Identifier: MIT
// Reaching a recorded file through folder descriptors, checking it and
// removing it.
#include "installer/FileRemoval.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStringList>

#include <cerrno>
#include <optional>

#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/OwnedFile.h"

namespace installer {
namespace {

// Removes one recorded file if it still matches its record. RemoveRecordedFile first compares the
// path's text with the recorded folders, then opens one folder after another from the root, so the
// file is opened, checked again and removed by name within the same open folder. Size is compared
// before the checksum, and the first step that fails ends the run with an outcome and its reason.
constexpr char kChanged[] = "changed since the installation";

TRemovalResult Outcome(TRemoval outcome, std::string reason = {}) { return {outcome, std::move(reason)}; }

// Whether the absolute, clean `path` lies below one of `folders`.
bool InsideFolders(const QString& path, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const QString clean = QDir::cleanPath(QString::fromStdString(folder));
        if (!QDir::isAbsolutePath(clean)) continue;
        // The added slash keeps siblings apart: with "/opt/app" recorded, "/opt/app/x" matches but
        // "/opt/app2/x" does not. The root needs its own case, as "/" plus a slash would match no
        // clean path.
        if (clean == QStringLiteral("/") ? path != clean : path.startsWith(clean + u'/')) return true;
    }
    return false;
}

// Why a walk could not open a folder or the file: nothing there, something
// that is not followed (a link, no folder), or the system's reason.
TRemovalResult Unreached(const std::string& where) {
    // Reads errno, so it has to be called straight after the open that failed.
    if (errno == ENOENT) return Outcome(TRemoval::Gone);
    if (errno == ELOOP || errno == ENOTDIR || errno == EINVAL)
        return Outcome(TRemoval::Kept, where + " is a symbolic link or not what was installed");
    return Outcome(TRemoval::Kept, where + ": " + platform::LastErrorText());
}

std::optional<std::string> Sha256Of(platform::File& file) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char block[65536];
    for (;;) {
        const std::int64_t count = file.Read(block, sizeof block);
        if (count < 0) return std::nullopt;
        if (count == 0) return hash.result().toHex().toStdString();
        hash.addData(QByteArrayView(block, static_cast<qsizetype>(count)));
    }
}

}  // namespace

TRemovalResult RemoveRecordedFile(const TRecordedFile& recorded, const std::vector<std::string>& folders) {
    const QString path = QDir::cleanPath(QString::fromStdString(recorded.path));
    if (!QDir::isAbsolutePath(path) || !InsideFolders(path, folders))
        return Outcome(TRemoval::Kept, "outside the folder it was installed into");
    const QStringList names = path.split(u'/', Qt::SkipEmptyParts);
    platform::Folder at;
    if (!at.Open("/")) return Unreached("/");
    // Stops before the last name, which is the file: for "/opt/app/x" it opens "opt" and "app" and
    // leaves "x".
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        platform::Folder next;
        if (!next.OpenIn(at, names[i].toStdString())) return Unreached(next.Path());
        at = std::move(next);
    }
    // There is a last name, because InsideFolders never accepts "/" itself.
    const std::string name = names.back().toStdString();
    platform::File file;
    platform::FileOwnership ownership;
    if (!platform::OpenOwnedFileIn(at, name, file, ownership)) return Unreached(recorded.path);
    // Must come before the size check: a pending entry has size 0 and would otherwise be reported
    // as changed.
    if (recorded.sha256.empty()) return Outcome(TRemoval::Kept, "it was being written when the installation stopped");
    if (file.Size() != recorded.size) return Outcome(TRemoval::Kept, kChanged);
    const auto sha256 = Sha256Of(file);
    if (!sha256) return Outcome(TRemoval::Kept, "cannot read it: " + platform::LastErrorText());
    if (*sha256 != recorded.sha256) return Outcome(TRemoval::Kept, kChanged);
    // The name must still hold the file that was checked.
    if (at.StatusOf(name).id != ownership.id) return Outcome(TRemoval::Kept, "replaced while it was checked");
    if (!at.Remove(name)) return Outcome(TRemoval::Failed, platform::LastErrorText());
    return Outcome(TRemoval::Removed);
}

}  // namespace installer
