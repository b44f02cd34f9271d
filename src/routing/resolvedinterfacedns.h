#pragma once

#include "routing/interfacedns.h"

#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <functional>

namespace qv {

class Config;

// Interface DNS values through systemd-resolved's per-link DNS over D-Bus.
// NameServer is the list this process set on the link (SetLinkDNS);
// DhcpNameServer is the list the link had from its network manager before
// that, blank-separated as a DHCP list is. Writing the empty text gives the
// link back what it had: that list again, or RevertLink when it had none.
// IPv4 servers only, as everything else here.
//
// What it set, and each link's list before that, is also kept in a record
// file, written before each change: resolved keeps a per-link setting for
// as long as it runs, so a run of ours that dies would otherwise leave the
// chosen servers in force. The next start reverts them (recover()). A
// record of an earlier boot is dropped: resolved forgot it then too.
class ResolvedInterfaceDns : public InterfaceDns {
public:
    using IndexOf = std::function<int(const QString& adapter)>;

    // An empty statePath keeps no record.
    explicit ResolvedInterfaceDns(QDBusConnection bus = QDBusConnection::systemBus(),
                                  IndexOf indexOf = defaultIndexOf(), QString statePath = {});

    // The record at "dns/resolvedstatefile", by default
    // /var/lib/qorvane/resolved-dns.json.
    static QString statePathFrom(const Config& config);
    static IndexOf defaultIndexOf();

    // Gives every link the record names back what it had before; links that
    // are gone are done. False when a link could not be reverted now (it
    // stays recorded for the next try).
    bool recover();

    // Whether resolved answers on the bus and serves this process's network
    // namespace (a per-link setting names an interface index, which means
    // something else in another namespace).
    static bool runsHere(const QDBusConnection& bus = QDBusConnection::systemBus());

    Value nameServer(const QString& adapter) override;
    Value dhcpNameServer(const QString& adapter) override;
    bool setNameServer(const QString& adapter, const QString& value) override;

private:
    Value linkServers(int ifindex);
    bool revert(int ifindex, const QString& previous);
    bool saveRecord() const;

    QDBusConnection bus_;
    IndexOf indexOf_;
    QString statePath_;
    QHash<QString, QString> set_;      // adapter -> the list we set
    QHash<QString, QString> previous_; // adapter -> its list before that
};

} // namespace qv
