// SPDX-License-Identifier: MIT
// progman: the Program Manager service of the session. Started on demand by
// a client that finds no Program Manager, with the topic asked for as its one
// argument; it serves its one topic whatever that argument says, and quits
// after a minute without commands or on SIGINT, SIGTERM or SIGHUP.
#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

#include "platform/Interrupt.h"
#include "platform/dde/InterruptNotifier.h"
#include "progman/TProgmanService.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    progman::TProgmanService service(QDBusConnection::sessionBus(),
                                     progman::TMenuStore(progman::TXdgFolders::FromEnvironment()));
    if (!service.Start()) {
        std::fprintf(stderr, "progman: the Program Manager service is already running or the session bus is "
                             "not reachable\n");
        return 1;
    }
    QObject::connect(&service, &progman::TProgmanService::Idle, &app, &QCoreApplication::quit);
    // SIGINT, SIGTERM and SIGHUP end it between commands; each menu file is
    // written whole under a temporary name, so none is ever left half written.
    platform::TInterruptNotifier interrupted([&app] { app.quit(); });
    const int status = app.exec();
    return platform::PendingInterrupt() ? platform::InterruptExitStatus() : status;
}
