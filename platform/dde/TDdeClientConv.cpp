// SPDX-License-Identifier: MIT
// The client side of DDE-style conversations: finding a server's topic on the
// session bus, starting a missing server, and execute transactions.
#include "platform/dde/TDdeClientConv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTimer>
#include <QStringList>

#include <algorithm>

#include "platform/dde/DdeNames.h"
#include "platform/dde/TServerLauncher.h"

namespace platform::dde {
namespace {

// How long a server may take to list its topics while a link is set.
constexpr int kConnectTimeoutMs = 3000;

QDBusConnection SessionBus() { return QDBusConnection::sessionBus(); }

// The servers to try for a service: its own bus name, or for any service all
// servers on the bus in the order of their names.
QStringList CandidateServers(QDBusConnection& bus, const std::string& service) {
    if (!service.empty()) {
        const QString name = ServerBusName(service);
        return name.isEmpty() ? QStringList{} : QStringList{name};
    }
    const auto names = bus.interface()->registeredServiceNames();
    if (!names.isValid()) return {};
    QStringList servers;
    for (const QString& name : names.value())
        if (name.startsWith(QLatin1String(kServerNamePrefix))) servers << name;
    std::sort(servers.begin(), servers.end());
    return servers;
}

// The topics a server offers, in the order of their encoded names.
QStringList TopicsOf(QDBusConnection& bus, const QString& owner) {
    QDBusMessage call = QDBusMessage::createMethodCall(owner, QLatin1String(kServerPath),
                                                       QLatin1String(kServerInterface),
                                                       QLatin1String(kTopicsMethod));
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kConnectTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return {};
    QStringList topics = reply.arguments().constFirst().toStringList();
    // The same order as bus names, whatever order the server lists them in.
    std::stable_sort(topics.begin(), topics.end(), [](const QString& a, const QString& b) {
        return EncodeName(a.toStdString()) < EncodeName(b.toStdString());
    });
    return topics;
}

}  // namespace

std::string TDdeClientConv::SessionBusProblem() {
    const QDBusConnection bus = SessionBus();
    if (bus.isConnected()) return {};
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return "DBUS_SESSION_BUS_ADDRESS is not set";
    const QString error = bus.lastError().message();
    return "cannot connect to " + qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString() +
           (error.isEmpty() ? std::string() : ": " + error.toStdString());
}

TDdeClientConv::TDdeClientConv(TComponent* owner) : TComponent(owner) {}

TDdeClientConv::~TDdeClientConv() { CloseLink(); }

bool TDdeClientConv::SetLink(const std::string& service, const std::string& topic) {
    CloseLink();
    FService = service;
    FTopic = topic;
    if (OpenLink()) return true;
    QDBusConnection bus = SessionBus();
    // Without a bus no started server could be reached either.
    if (FService.empty() || !bus.isConnected()) return false;
    const QString busName = ServerBusName(FService);
    if (busName.isEmpty() || !StartServer(bus, FService, FTopic, busName)) return false;
    return OpenLink();
}

void TDdeClientConv::CloseLink() {
    FPendingAnswer.reset();
    FLastCall.reset();
    FPeer.reset();
}

bool TDdeClientConv::OpenLink() {
    QDBusConnection bus = SessionBus();
    if (!bus.isConnected()) return false;
    for (const QString& busName : CandidateServers(bus, FService)) {
        FPeer = ConnectTo(busName);
        if (FPeer) return true;
    }
    return false;
}

std::optional<TDdeClientConv::TPeer> TDdeClientConv::ConnectTo(const QString& busName) const {
    QDBusConnection bus = SessionBus();
    const auto owner = bus.interface()->serviceOwner(busName);
    if (!owner.isValid()) return std::nullopt;
    const QString wanted = EncodeName(FTopic);
    for (const QString& offered : TopicsOf(bus, owner.value())) {
        const std::string topic = offered.toStdString();
        if (topic.empty()) continue;
        if (FTopic.empty() || EncodeName(topic) == wanted) return TPeer{owner.value(), TopicPath(topic)};
    }
    return std::nullopt;
}

// The answer counts as soon as it has come (which WaitForAnswer sees), not
// only once its signal has been delivered.
bool TDdeClientConv::WaitStat() const { return FPendingAnswer && !FPendingAnswer->isFinished(); }

bool TDdeClientConv::ExecuteMacro(const std::string& cmd, bool waitFlg) {
    if (!FPeer || WaitStat()) return false;
    QDBusConnection bus = SessionBus();
    if (!bus.isConnected()) return false;
    QByteArray data(cmd.data(), static_cast<qsizetype>(cmd.size()));
    data.append('\0');
    QDBusMessage call = QDBusMessage::createMethodCall(FPeer->owner, FPeer->topicPath,
                                                       QLatin1String(kTopicInterface),
                                                       QLatin1String(kExecuteMethod));
    call.setAutoStartService(false);
    call << data;
    const QDBusPendingCall pending = bus.asyncCall(call);
    if (pending.isFinished() && pending.isError() && pending.error().type() == QDBusError::Disconnected)
        return false;
    FLastCall = std::make_unique<QDBusPendingCallWatcher>(pending);
    if (waitFlg) FPendingAnswer = std::make_unique<QDBusPendingCallWatcher>(pending);
    return true;
}

TDdeClientConv::TAnswer TDdeClientConv::WaitForAnswer(std::chrono::milliseconds wait) {
    if (!FLastCall) return TAnswer::None;
    if (!FLastCall->isFinished()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(FLastCall.get(), &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        deadline.start(wait);
        if (!FLastCall->isFinished()) loop.exec();
    }
    if (!FLastCall->isFinished() || FLastCall->isError()) return TAnswer::None;
    const QDBusPendingReply<bool> reply = *FLastCall;
    return reply.isValid() && reply.value() ? TAnswer::Done : TAnswer::Refused;
}

}  // namespace platform::dde
