// SPDX-License-Identifier: MIT
// Starts the program that serves a DDE-style service when no server answers:
// the program named after the service, found on PATH, with the topic as its
// one argument, detached and with no terminal input or output; then waits,
// within a few seconds, for its bus name to appear.
#pragma once

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <string>

namespace platform::dde {

// How long to wait for a started server's bus name.
inline constexpr std::chrono::milliseconds kServerStartWait{5000};

// The absolute path of the program named after the service: the service name
// as it stands, else in lower case, looked up in the absolute folders of PATH
// (empty and relative elements, which would name the current folder, are
// skipped). Empty when there is none.
QString FindServerProgram(const std::string& service);

// Starts the server program of the service and waits until busName is owned,
// the program has ended, or the wait is over; events keep being handled while
// it waits. True when the program started.
// A program that cannot be found or started gives false; that is no error.
bool StartServer(QDBusConnection& bus, const std::string& service, const std::string& topic,
                 const QString& busName, std::chrono::milliseconds wait = kServerStartWait);

}  // namespace platform::dde
