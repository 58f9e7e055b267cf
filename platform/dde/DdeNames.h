// SPDX-License-Identifier: MIT
// How DDE-style servers, topics and transactions appear on the session bus.
// A server with service name S owns the bus name "org.vantrel.Dde.Server.<S>";
// it exports one server object listing its topics and one object per topic
// that takes execute transactions. Service and topic names match without
// regard to ASCII letter case, as DDE names do, so both are folded to upper
// case and every other byte outside [A-Z0-9] is written as "_XX" (hex).
#pragma once

#include <QString>

#include <string>

namespace platform::dde {

// The project's reverse-DNS prefix of every name below.
inline constexpr char kBusPrefix[] = "org.vantrel.Dde";
// Bus names of servers: kServerNamePrefix followed by the encoded service.
inline constexpr char kServerNamePrefix[] = "org.vantrel.Dde.Server.";
// The server object, its interface and its one method: Topics() -> as.
inline constexpr char kServerPath[] = "/org/vantrel/Dde";
inline constexpr char kServerInterface[] = "org.vantrel.Dde.Server";
inline constexpr char kTopicsMethod[] = "Topics";
// Topic objects: kTopicPathPrefix followed by the encoded topic, with the
// interface kTopicInterface and its one method Execute(ay) -> b. The bytes
// are the command text followed by one zero byte; the answer tells whether
// the server carried the command out.
inline constexpr char kTopicPathPrefix[] = "/org/vantrel/Dde/Topic/";
inline constexpr char kTopicInterface[] = "org.vantrel.Dde.Topic";
inline constexpr char kExecuteMethod[] = "Execute";

// Encodes a service or topic name as a bus name or object path element.
// Empty for an empty name.
QString EncodeName(const std::string& name);
// The bus name of the server with this service name; empty when the name is
// empty or too long for a bus name.
QString ServerBusName(const std::string& service);
// The object path of a topic; empty for an empty topic.
QString TopicPath(const std::string& topic);

}  // namespace platform::dde
