// SPDX-License-Identifier: MIT
// A DDE-style server for the tests, written from the bus protocol alone (bus
// name, server object, topic objects): serves a service and its topics on a
// bus connection of its own, from a thread of its own (so that the client's
// blocking calls on the main thread are answered), and records every execute
// transaction. It can hold its answers back without blocking, as a busy
// server does.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace progman_test {

struct TReceived {
    std::string topic;
    QByteArray data;
};

class TFakeServer;

class TFakeServerObject : public QObject {
    Q_OBJECT
public:
    explicit TFakeServerObject(QStringList topics) : FTopics(std::move(topics)) {}
public slots:
    QStringList Topics() const { return FTopics; }

private:
    QStringList FTopics;
};

class TFakeTopicObject : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    TFakeTopicObject(std::string topic, TFakeServer* server) : FTopic(std::move(topic)), FServer(server) {}
public slots:
    bool Execute(const QByteArray& data);

private:
    std::string FTopic;
    TFakeServer* FServer;
};

class TFakeServer {
public:
    TFakeServer(const std::string& service, const std::vector<std::string>& topics);
    ~TFakeServer();
    TFakeServer(const TFakeServer&) = delete;
    TFakeServer& operator=(const TFakeServer&) = delete;

    bool Started() const { return FStarted; }
    std::vector<TReceived> Received() const;
    // Waits (letting the main thread's events run) for count transactions.
    bool WaitForReceived(std::size_t count) const;

    // While held, transactions are recorded and their answers kept back.
    void HoldAnswers();
    void ReleaseAnswers();

private:
    friend class TFakeTopicObject;
    // Records a transaction; true when its answer must be kept back.
    bool Record(const std::string& topic, const QByteArray& data, const QDBusMessage& call);
    void Setup(const std::string& service, const std::vector<std::string>& topics);
    void Teardown();
    void RunInThread(const std::function<void()>& work);

    QString FConnectionName;
    QThread FThread;
    std::unique_ptr<QObject> FContext;  // lives in FThread, as do the objects
    std::unique_ptr<TFakeServerObject> FServerObject;
    std::vector<std::unique_ptr<TFakeTopicObject>> FTopicObjects;
    bool FStarted = false;

    mutable std::mutex FMutex;
    bool FHold = false;
    std::vector<TReceived> FReceived;
    std::vector<QDBusMessage> FHeldCalls;
};

}  // namespace progman_test
