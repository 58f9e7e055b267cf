// SPDX-License-Identifier: MIT
// Starts a dbus-daemon of its own for the test program, points the session
// bus at it and creates the Qt core application; stops both at the end.
#include "tests/progman/BusEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <signal.h>

#include "tests/progman/TestFiles.h"

namespace progman_test {
namespace {

class TBusEnvironment : public testing::Environment {
public:
    void SetUp() override {
        StartBus();
        FApp = std::make_unique<QCoreApplication>(FArgc, FArgv);
    }

    void TearDown() override {
        FApp.reset();
        if (FBusPid > 0) ::kill(FBusPid, SIGTERM);
    }

private:
    void StartBus() {
        // --fork returns once the bus listens; it prints its address and pid.
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        ASSERT_NE(out, nullptr) << "cannot run dbus-daemon";
        char address[1024] = {};
        char pid[64] = {};
        const bool read = std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out);
        ::pclose(out);
        ASSERT_TRUE(read) << "dbus-daemon did not report its address";
        // The session bus of this process and of every program it starts.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray(address).trimmed());
        FBusPid = static_cast<pid_t>(std::atoi(pid));
    }

    int FArgc = 1;
    char FName[16] = "progman_test";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QCoreApplication> FApp;
    pid_t FBusPid = 0;
};

// Google Test owns and deletes the environment.
[[maybe_unused]] testing::Environment* const kBusEnvironment =
    testing::AddGlobalTestEnvironment(new TBusEnvironment);

}  // namespace

QString BusAddress() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }

bool SpinUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    QDeadlineTimer deadline(bound);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

TScopedEnv::TScopedEnv(const char* name, const QByteArray& value)
    : FName(name), FOld(qgetenv(name)), FHadValue(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

TScopedEnv::~TScopedEnv() {
    if (FHadValue) qputenv(FName, FOld);
    else qunsetenv(FName);
}

TTestPath::TTestPath() : FPath("PATH", FDir.path().toLocal8Bit()) {}

void TTestPath::AddScript(const QString& name, const QByteArray& body) const {
    ASSERT_TRUE(WriteExecutable(FDir.filePath(name), "#!/bin/sh\n" + body));
}

void TTestPath::AddLink(const QString& name, const QString& target) const {
    ASSERT_TRUE(QFile::link(target, FDir.filePath(name)));
}

}  // namespace progman_test
