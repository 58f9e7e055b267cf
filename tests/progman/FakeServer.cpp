// SPDX-License-Identifier: MIT
// The recording DDE-style server of the tests.
#include "tests/progman/FakeServer.h"

#include <QMetaObject>

#include "platform/dde/DdeNames.h"
#include "tests/progman/BusEnvironment.h"

namespace progman_test {
namespace {

using namespace platform::dde;

// Unique while the server lives; its connection ends with it.
QString ConnectionName(const TFakeServer* server) {
    return QStringLiteral("fake-server-%1").arg(reinterpret_cast<quintptr>(server));
}

// Gives a handle to the connection already opened under this name; it opens none.
QDBusConnection Bus(const QString& name) { return QDBusConnection(name); }

}  // namespace

bool TFakeTopicObject::Execute(const QByteArray& data) {
    // The reply is sent later by ReleaseAnswers, so Qt must not send the true returned below.
    if (FServer->Record(FTopic, data, message())) setDelayedReply(true);
    return true;
}

TFakeServer::TFakeServer(const std::string& service, const std::vector<std::string>& topics)
    : FConnectionName(ConnectionName(this)), FContext(std::make_unique<QObject>()) {
    // The thread must be running before RunInThread is used, or the blocking call would never
    // return.
    FThread.start();
    FContext->moveToThread(&FThread);
    QDBusConnection::connectToBus(BusAddress(), FConnectionName);
    RunInThread([&] { Setup(service, topics); });
}

TFakeServer::~TFakeServer() {
    // Held calls are answered while the connection is still open; the objects then go in their own
    // thread before it stops.
    ReleaseAnswers();
    RunInThread([this] { Teardown(); });
    FThread.quit();
    FThread.wait();
    QDBusConnection::disconnectFromBus(FConnectionName);
}

void TFakeServer::RunInThread(const std::function<void()>& work) {
    // Blocks until the work is done, so work may capture the caller's locals by reference. Called
    // from FThread itself it would deadlock.
    QMetaObject::invokeMethod(FContext.get(), work, Qt::BlockingQueuedConnection);
}

void TFakeServer::Setup(const std::string& service, const std::vector<std::string>& topics) {
    QDBusConnection bus = Bus(FConnectionName);
    QStringList names;
    for (const std::string& topic : topics) names << QString::fromStdString(topic);
    FServerObject = std::make_unique<TFakeServerObject>(names);
    bool exported = bus.registerObject(QLatin1String(kServerPath), QLatin1String(kServerInterface),
                                       FServerObject.get(), QDBusConnection::ExportAllSlots);
    for (const std::string& topic : topics) {
        FTopicObjects.push_back(std::make_unique<TFakeTopicObject>(topic, this));
        // registerObject stands before exported so that every topic is registered even after one
        // has failed.
        exported = bus.registerObject(TopicPath(topic), QLatin1String(kTopicInterface), FTopicObjects.back().get(),
                                      QDBusConnection::ExportAllSlots) &&
                   exported;
    }
    // The name comes last: a client that sees it finds the objects in place.
    FStarted = exported && bus.registerService(ServerBusName(service));
}

void TFakeServer::Teardown() {
    QDBusConnection bus = Bus(FConnectionName);
    bus.unregisterObject(QLatin1String(kServerPath), QDBusConnection::UnregisterTree);
    FTopicObjects.clear();
    FServerObject.reset();
}

std::vector<TReceived> TFakeServer::Received() const {
    std::lock_guard lock(FMutex);
    return FReceived;
}

bool TFakeServer::WaitForReceived(std::size_t count) const {
    // Received takes and frees the lock at each look, so Record can run in between.
    return SpinUntil([&] { return Received().size() >= count; });
}

void TFakeServer::HoldAnswers() {
    std::lock_guard lock(FMutex);
    FHold = true;
}

void TFakeServer::ReleaseAnswers() {
    std::vector<QDBusMessage> held;
    {
        std::lock_guard lock(FMutex);
        FHold = false;
        // The list is taken under the same lock that ends the holding, so no call can slip into it
        // after it is emptied. The sending below needs no lock.
        held.swap(FHeldCalls);
    }
    QDBusConnection bus = Bus(FConnectionName);
    for (const QDBusMessage& call : held) bus.send(call.createReply(true));
}

bool TFakeServer::Record(const std::string& topic, const QByteArray& data, const QDBusMessage& call) {
    std::lock_guard lock(FMutex);
    FReceived.push_back({topic, data});
    if (FHold) FHeldCalls.push_back(call);
    return FHold;
}

}  // namespace progman_test
