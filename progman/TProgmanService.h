// SPDX-License-Identifier: MIT
// The Program Manager service: owns the "PROGMAN" server on the session bus
// and turns its commands into menu entries. CreateGroup(name) makes or reuses
// a group and makes it the current one; AddItem(command line, name, icon
// file, ...) adds an item to the current group; DeleteGroup(name) removes a
// group's menu files (and it is no longer current). The current group lasts
// across conversations. The service reports Idle after a time without
// commands, so that a program started on demand goes away again.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <chrono>

#include "platform/dde/TDdeServer.h"
#include "progman/MenuStore.h"
#include "progman/ProgmanCommands.h"

namespace progman {

// How long the service waits for a command before it reports Idle.
inline constexpr std::chrono::milliseconds kIdleTimeout{60000};

class TProgmanService : public QObject {
    Q_OBJECT
public:
    TProgmanService(QDBusConnection bus, TMenuStore store, std::chrono::milliseconds idleTimeout = kIdleTimeout,
                    QObject* parent = nullptr);

    // Exports the service and claims its bus name; false when another
    // Program Manager owns it.
    bool Start();
    // Carries out the commands of one execute transaction. True when every
    // command was understood and carried out; commands that are not
    // understood are ignored and make the answer false.
    bool Execute(const QByteArray& data);

signals:
    void Idle();

private:
    bool RunCommand(const TProgmanCommand& command);
    bool CreateGroup(const QStringList& args);
    bool AddItem(const QStringList& args);
    bool DeleteGroup(const QStringList& args);
    void tmrIdleTimeout();

    TMenuStore FStore;
    QString FCurrentGroup;
    QTimer tmrIdle;
    platform::dde::TDdeServer FServer;
};

}  // namespace progman
