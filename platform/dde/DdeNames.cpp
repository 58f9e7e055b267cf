// SPDX-License-Identifier: MIT
// Bus names and object paths of DDE-style servers and topics.
#include "platform/dde/DdeNames.h"

namespace platform::dde {
namespace {

// The D-Bus limit on the length of a bus name.
constexpr qsizetype kMaxBusNameLength = 255;

bool IsPlain(unsigned char c, bool first) {
    if (c >= 'A' && c <= 'Z') return true;
    // An element of a bus name must not begin with a digit.
    return !first && c >= '0' && c <= '9';
}

unsigned char FoldCase(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

QString EncodeName(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString encoded;
    bool first = true;
    for (char ch : name) {
        const unsigned char c = FoldCase(static_cast<unsigned char>(ch));
        if (IsPlain(c, first)) {
            encoded += QChar(c);
        } else {
            encoded += QChar('_');
            encoded += QChar(kHex[c >> 4]);
            encoded += QChar(kHex[c & 0x0F]);
        }
        first = false;
    }
    return encoded;
}

QString ServerBusName(const std::string& service) {
    if (service.empty()) return {};
    QString busName = QString::fromLatin1(kServerNamePrefix) + EncodeName(service);
    if (busName.size() > kMaxBusNameLength) return {};
    return busName;
}

QString TopicPath(const std::string& topic) {
    if (topic.empty()) return {};
    return QString::fromLatin1(kTopicPathPrefix) + EncodeName(topic);
}

}  // namespace platform::dde
