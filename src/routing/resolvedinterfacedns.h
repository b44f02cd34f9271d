#pragma once

#include "routing/interfacedns.h"

#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <functional>

namespace qv {

// Interface DNS values through systemd-resolved's per-link DNS over D-Bus.
// NameServer is the list this process set on the link (SetLinkDNS);
// DhcpNameServer is the list the link had from its network manager before
// that, blank-separated as a DHCP list is. Writing the empty text gives the
// link back what it had: that list again, or RevertLink when it had none.
// IPv4 servers only, as everything else here.
class ResolvedInterfaceDns : public InterfaceDns {
public:
    using IndexOf = std::function<int(const QString& adapter)>;

    explicit ResolvedInterfaceDns(QDBusConnection bus = QDBusConnection::systemBus(),
                                  IndexOf indexOf = defaultIndexOf());

    static IndexOf defaultIndexOf();

    // Whether resolved answers on the bus and serves this process's network
    // namespace (a per-link setting names an interface index, which means
    // something else in another namespace).
    static bool runsHere(const QDBusConnection& bus = QDBusConnection::systemBus());

    Value nameServer(const QString& adapter) override;
    Value dhcpNameServer(const QString& adapter) override;
    bool setNameServer(const QString& adapter, const QString& value) override;

private:
    Value linkServers(int ifindex);

    QDBusConnection bus_;
    IndexOf indexOf_;
    QHash<QString, QString> set_;      // adapter -> the list we set
    QHash<QString, QString> previous_; // adapter -> its list before that
};

} // namespace qv
