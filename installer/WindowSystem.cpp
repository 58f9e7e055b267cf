// SPDX-License-Identifier: MIT
// Starting Qt's window system with its fatal start failure caught.
#include "installer/WindowSystem.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/SetupCommandLine.h"

namespace installer {
namespace {

struct THeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

// What the message handler needs while the application starts. A message
// handler is a plain function, so it finds this through the pointer below,
// which is set only while StartWindowSystem constructs the application.
struct TStartWatch {
    QtMessageHandler previous = nullptr;
    std::vector<THeldMessage> held;
    std::function<void()> beforeExit;
};
TStartWatch* startWatch = nullptr;

void WatchStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The only fatal message while the application is constructed is
        // that no platform plugin (no display) could be started.
        if (startWatch->beforeExit) startWatch->beforeExit();
        std::fprintf(stderr, "setup: %s\n", kNoDisplay);
        std::fflush(stderr);
        std::_Exit(esFailed);
    }
    startWatch->held.push_back({type, context.category ? context.category : "", text});
}

}  // namespace

std::unique_ptr<QApplication> StartWindowSystem(int& argc, char** argv, const std::function<void()>& beforeExit) {
    TStartWatch watch;
    watch.beforeExit = beforeExit;
    startWatch = &watch;
    watch.previous = qInstallMessageHandler(WatchStart);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(watch.previous);
    startWatch = nullptr;
    for (const THeldMessage& message : watch.held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        watch.previous(message.type, context, message.text);
    }
    return application;
}

}  // namespace installer
