// SPDX-License-Identifier: MIT
// The serving side of DDE-style conversations: bus name, topic objects and
// the hand-over of execute transactions.
#include "platform/dde/TDdeServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <algorithm>

#include <unistd.h>

#include "platform/dde/DdeNames.h"

namespace platform::dde {
namespace {

// Serves one bus name: a server object lists the topics, and one object for each topic takes the
// commands. Start puts the objects on the connection and claims the name last; Stop, which the
// destructor also runs, undoes this in reverse. A command arrives at a topic object, which checks
// the caller's user and passes the bytes to the handler kept in the server. The topic objects hold
// only a pointer to that handler, so they must not outlive the server.
constexpr QDBusConnection::RegisterOptions kExportOptions = QDBusConnection::ExportAllSlots;

std::vector<std::string> SortedByEncodedName(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return EncodeName(a) < EncodeName(b);
    });
    return names;
}

}  // namespace

bool TDdeTopicObject::Execute(const QByteArray& data) {
    if (!CallerIsThisUser()) {
        // Once an error reply is sent, Qt D-Bus ignores the slot's return value, so the false
        // below does not reach the caller.
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the session's own user may send commands"));
        return false;
    }
    return (*FHandler)(FTopic, data);
}

bool TDdeTopicObject::CallerIsThisUser() const {
    // Calls made without the bus (direct use of the object) have no caller to check.
    if (!calledFromDBus()) return true;
    const auto uid = connection().interface()->serviceUid(message().service());
    // An invalid reply, as when the caller has already left the bus, counts as another user.
    return uid.isValid() && uid.value() == ::getuid();
}

TDdeServer::TDdeServer(QDBusConnection connection, std::string service, std::vector<std::string> topics,
                       TExecuteHandler onExecute)
    : FConnection(std::move(connection)),
      FBusName(ServerBusName(service)),
      FTopics(SortedByEncodedName(std::move(topics))),
      FOnExecute(std::move(onExecute)) {}

TDdeServer::~TDdeServer() { Stop(); }

bool TDdeServer::Start() {
    // A second Start on a running server gives false and leaves its objects and name alone.
    if (FBusName.isEmpty() || FNameOwned) return false;
    if (!ExportObjects()) {
        WithdrawObjects();
        return false;
    }
    FNameOwned = FConnection.registerService(FBusName);
    if (!FNameOwned) WithdrawObjects();
    return FNameOwned;
}

void TDdeServer::Stop() {
    if (FNameOwned) FConnection.unregisterService(FBusName);
    FNameOwned = false;
    WithdrawObjects();
}

bool TDdeServer::ExportObjects() {
    QStringList topicNames;
    for (const std::string& topic : FTopics) topicNames << QString::fromStdString(topic);
    FServerObject = std::make_unique<TDdeServerObject>(topicNames);
    if (!FConnection.registerObject(QLatin1String(kServerPath), QLatin1String(kServerInterface),
                                    FServerObject.get(), kExportOptions))
        return false;
    for (const std::string& topic : FTopics) {
        // Stored before it is registered, so that WithdrawObjects also covers a topic whose
        // registration fails.
        FTopicObjects.push_back(std::make_unique<TDdeTopicObject>(topic, &FOnExecute));
        if (!FConnection.registerObject(TopicPath(topic), QLatin1String(kTopicInterface),
                                        FTopicObjects.back().get(), kExportOptions))
            return false;
    }
    return true;
}

void TDdeServer::WithdrawObjects() {
    if (!FServerObject) return;
    // UnregisterTree also drops the paths below kServerPath; this comes before the objects are
    // destroyed.
    FConnection.unregisterObject(QLatin1String(kServerPath), QDBusConnection::UnregisterTree);
    FTopicObjects.clear();
    FServerObject.reset();
}

}  // namespace platform::dde
