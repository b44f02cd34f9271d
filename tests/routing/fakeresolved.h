/*
 * Answers the systemd-resolved D-Bus calls the back end makes, keeping a list of per-link DNS
 * addresses and a text log of each change. Every message is handled under the mutex: Get replies
 * with the whole list, SetLinkDNS replaces one link's entries, RevertLink drops them, and other
 * members go unhandled. takeCalls reads and empties the log under the same mutex, so a call
 * answered on the server thread cannot be lost between reading and clearing.
 */
#pragma once

#include "routing/resolveddnsaddress.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QStringList>

#include <sys/socket.h>
#include <utility>

namespace qv::test {

// systemd-resolved as far as the back end uses it: the Manager's DNS
// property, SetLinkDNS and RevertLink. Lives in its own thread so the
// back end's blocking calls get answered.
class FakeResolved : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QMutexLocker lock(&mutex);
        const QString member = message.member();
        if (member == QLatin1String("Get")) {
            connection.send(
                message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(dns)))));
            return true;
        }
        // A missing first argument reads as interface 0.
        const int ifindex = message.arguments().value(0).toInt();
        if (member == QLatin1String("SetLinkDNS")) {
            QList<ResolvedDnsAddress> addresses;
            message.arguments().value(1).value<QDBusArgument>() >> addresses;
            QString call = QStringLiteral("SetLinkDNS %1").arg(ifindex);
            // The link's old entries go first, so SetLinkDNS replaces rather than adds, and an
            // empty list leaves the link with none.
            dns.removeIf([&](const ResolvedLinkDnsAddress& a) { return a.ifindex == ifindex; });
            for (const ResolvedDnsAddress& a : addresses) {
                const auto* b = reinterpret_cast<const unsigned char*>(a.address.constData());
                call += QString::asprintf(" %d:%d.%d.%d.%d", a.family, b[0], b[1], b[2], b[3]);
                dns << ResolvedLinkDnsAddress{ifindex, a.family, a.address};
            }
            calls << call;
        } else if (member == QLatin1String("RevertLink")) {
            calls << QStringLiteral("RevertLink %1").arg(ifindex);
            dns.removeIf([&](const ResolvedLinkDnsAddress& a) { return a.ifindex == ifindex; });
        } else {
            return false;
        }
        connection.send(message.createReply());
        return true;
    }

    QStringList takeCalls() {
        QMutexLocker lock(&mutex);
        return std::exchange(calls, {});
    }

    QMutex mutex;
    QList<ResolvedLinkDnsAddress> dns;
    QStringList calls;
};

} // namespace qv::test
