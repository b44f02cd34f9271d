#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QList>
#include <QMetaType>

namespace qv {

// The address records of systemd-resolved's D-Bus interface: (iay) in
// SetLinkDNS, (iiay) with the interface index in the Manager's DNS property.
struct ResolvedDnsAddress {
    int family = 0;
    QByteArray address;
};

struct ResolvedLinkDnsAddress {
    int ifindex = 0;
    int family = 0;
    QByteArray address;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ResolvedDnsAddress& value);
const QDBusArgument& operator>>(const QDBusArgument& argument, ResolvedDnsAddress& value);
QDBusArgument& operator<<(QDBusArgument& argument, const ResolvedLinkDnsAddress& value);
const QDBusArgument& operator>>(const QDBusArgument& argument, ResolvedLinkDnsAddress& value);

// Registers both records and their lists with Qt D-Bus; safe to call often.
void registerResolvedDnsTypes();

} // namespace qv

Q_DECLARE_METATYPE(qv::ResolvedDnsAddress)
Q_DECLARE_METATYPE(qv::ResolvedLinkDnsAddress)
