// SPDX-License-Identifier: MIT
// The serving side of a DDE-style conversation on the session bus: owns the
// bus name of one service, offers its topics and hands every execute
// transaction to a handler. The Program Manager service is built on it.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::dde {

// Carries out one command (the transaction's bytes, the zero included) sent
// to a topic and tells whether it succeeded.
using TExecuteHandler = std::function<bool(const std::string& topic, const QByteArray& data)>;

// The server object: lists the topics in their stable order.
class TDdeServerObject : public QObject {
    Q_OBJECT
public:
    explicit TDdeServerObject(QStringList topics) : FTopics(std::move(topics)) {}

public slots:
    // Exported as kTopicsMethod.
    QStringList Topics() const { return FTopics; }

private:
    QStringList FTopics;
};

// One topic object. Execute transactions from a peer of another user are
// refused: the service acts on the user's own files.
class TDdeTopicObject : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    TDdeTopicObject(std::string topic, TExecuteHandler* handler)
        : FTopic(std::move(topic)), FHandler(handler) {}

public slots:
    // Exported as kExecuteMethod.
    bool Execute(const QByteArray& data);

private:
    bool CallerIsThisUser() const;

    std::string FTopic;
    TExecuteHandler* FHandler;
};

class TDdeServer {
public:
    TDdeServer(QDBusConnection connection, std::string service, std::vector<std::string> topics,
               TExecuteHandler onExecute);
    ~TDdeServer();
    TDdeServer(const TDdeServer&) = delete;
    TDdeServer& operator=(const TDdeServer&) = delete;

    // Exports the objects first and then claims the bus name, so that no
    // client reaches a half-ready server. False when the name is invalid or
    // already owned; nothing stays exported then.
    bool Start();
    // Gives the name up and withdraws the objects.
    void Stop();

    const QString& BusName() const { return FBusName; }

private:
    bool ExportObjects();
    void WithdrawObjects();

    QDBusConnection FConnection;
    QString FBusName;
    std::vector<std::string> FTopics;  // in their stable order
    TExecuteHandler FOnExecute;
    std::unique_ptr<TDdeServerObject> FServerObject;
    std::vector<std::unique_ptr<TDdeTopicObject>> FTopicObjects;
    bool FNameOwned = false;
};

}  // namespace platform::dde
