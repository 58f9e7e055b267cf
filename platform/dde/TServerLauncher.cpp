// SPDX-License-Identifier: MIT
// Starting a missing server program and waiting for its bus name.
#include "platform/dde/TServerLauncher.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>

#include <signal.h>

namespace platform::dde {
namespace {

constexpr int kPollIntervalMs = 20;

bool IsPlainProgramName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

QStringList ProgramNames(const std::string& service) {
    const QString name = QString::fromStdString(service);
    const QString lower = name.toLower();
    return lower == name ? QStringList{name} : QStringList{name, lower};
}

// True while the process exists and has not ended (a zombie has ended).
bool ProcessRunning(qint64 pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Without /proc the signal test above is all there is.
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName < 0 || line.mid(afterName + 1).trimmed().left(1) != "Z";
}

bool WaitForBusName(QDBusConnection& bus, const QString& busName, qint64 pid,
                    std::chrono::milliseconds wait) {
    QDeadlineTimer deadline(wait);
    for (;;) {
        // Ask the bus before looking at the process: a server may have claimed
        // its name and quit already.
        if (bus.interface()->isServiceRegistered(busName).value()) return true;
        if (!ProcessRunning(pid) || deadline.hasExpired()) return false;
        // The caller's windows keep painting and taking clicks meanwhile.
        QEventLoop pause;
        QTimer::singleShot(kPollIntervalMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

}  // namespace

QString FindServerProgram(const std::string& service) {
    if (!IsPlainProgramName(service)) return {};
    const QStringList names = ProgramNames(service);
    const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
    for (const QString& dir : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(dir)) continue;
        for (const QString& name : names) {
            const QFileInfo candidate(QDir(dir), name);
            if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
        }
    }
    return {};
}

bool StartServer(QDBusConnection& bus, const std::string& service, const std::string& topic,
                 const QString& busName, std::chrono::milliseconds wait) {
    const QString program = FindServerProgram(service);
    if (program.isEmpty()) return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments({QString::fromStdString(topic)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // The root folder, so that the server never keeps the caller's folder
    // (perhaps a removable medium) busy.
    process.setWorkingDirectory(QDir::rootPath());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) return false;
    WaitForBusName(bus, busName, pid, wait);
    return true;
}

}  // namespace platform::dde
