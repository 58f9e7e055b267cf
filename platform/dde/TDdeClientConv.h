// SPDX-License-Identifier: MIT
// The client side of a DDE-style conversation over the session bus: link to a
// server's topic, send command texts as execute transactions. A conversation
// connects as soon as a link is set. Bus names and interfaces: DdeNames.h.
#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/Component.h"

class QDBusPendingCallWatcher;

namespace platform::dde {

class TDdeClientConv : public TComponent {
public:
    explicit TDdeClientConv(TComponent* owner = nullptr);
    ~TDdeClientConv() override;

    // Drops any earlier link, then connects at once to the server of Service
    // offering Topic and tells whether a conversation is now open. An empty
    // service or topic means any: the first server, in the order of bus names,
    // that offers the topic, and the first topic of a server in the order of
    // encoded topic names (DdeNames.h).
    // When Service is not empty and no server answers, the program named after
    // the service is started with Topic as its argument (TServerLauncher), and
    // once its server is up the connect is tried once more.
    bool SetLink(const std::string& service, const std::string& topic);
    // Ends the conversation, if one is open.
    void CloseLink();
    bool Conversing() const { return FPeer.has_value(); }

    // Sends Cmd plus a terminating zero as one asynchronous execute
    // transaction; tells whether it was sent. Refused while no conversation is
    // open and while an earlier command sent with WaitFlg has no answer yet.
    bool ExecuteMacro(const std::string& cmd, bool waitFlg);
    // True while a command sent with the wait flag has no answer yet.
    bool WaitStat() const;

    // Why no conversation can be had on this session's bus: empty when the
    // bus is connected, else "DBUS_SESSION_BUS_ADDRESS is not set" or the
    // bus's own error.
    static std::string SessionBusProblem();

    enum class TAnswer { Done, Refused, None };
    // Waits, with the event loop running, up to `wait` for the server's answer
    // to the last command sent: Done when it was carried out, Refused when the
    // server said it was not, None when nothing was sent or no answer came.
    TAnswer WaitForAnswer(std::chrono::milliseconds wait);

private:
    // The server instance (its unique bus name) and topic object of the
    // conversation; bound to the instance, so a restarted server is a new
    // conversation.
    struct TPeer {
        QString owner;
        QString topicPath;
    };

    bool OpenLink();
    std::optional<TPeer> ConnectTo(const QString& busName) const;

    std::string FService;
    std::string FTopic;
    std::optional<TPeer> FPeer;
    // The last command sent with the wait flag; kept until the next one or
    // the end of the conversation.
    std::unique_ptr<QDBusPendingCallWatcher> FPendingAnswer;
    // The last command sent, with or without the wait flag.
    std::unique_ptr<QDBusPendingCallWatcher> FLastCall;
};

}  // namespace platform::dde
