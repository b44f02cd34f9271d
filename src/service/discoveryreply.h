#pragma once

#include <QString>
#include <optional>

namespace qv {

// The discovery reply: five "|"-separated fields, "clientip-bypassip",
// "version-updateflag-x-reportinterval", the management host,
// "(downloadurl)" and one the client does not read.
struct DiscoveryReply {
    QString clientip;
    QString bypassip;
    QString serverversion;
    QString updateflag;
    QString reportinterval;
    // Field 3, a plain host with an optional port; every later request
    // starts with it.
    QString serverhost;
    QString downloadurl;
};

// The reply read; none when it is empty or its management host is not a
// plain host, which makes it as unusable as no reply at all.
[[nodiscard]] std::optional<DiscoveryReply> readDiscoveryReply(const QString& reply);

// Whether text is a host name or a dotted IPv4 address, optionally followed
// by ":" and a port from 1 to 65535, and nothing else: no user, path, query
// or second host can ride along into a URL built from it.
[[nodiscard]] bool isServerHost(const QString& text);

} // namespace qv
