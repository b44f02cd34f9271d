#pragma once

#include "routing/interfacedns.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

class Config;

// Interface DNS values for a machine whose resolver reads one resolv.conf.
// Each interface's NameServer is kept in a state file of our own; the
// resolv.conf gets the effective list (every existing interface's own
// list), and gets back what it held before once no interface has one. The
// nameservers the machine had before the first change stand in for every
// interface's DhcpNameServer (blank-separated, as a DHCP list is).
//
// The state file outlives a crash: the next start finds the original there.
class ResolvConfInterfaceDns : public InterfaceDns {
public:
    using LinkExists = std::function<bool(const QString& adapter)>;

    ResolvConfInterfaceDns(QString resolvConfPath, QString statePath,
                           LinkExists linkExists = defaultLinkExists());

    // Paths from the settings "dns/resolvconf" (default /etc/resolv.conf)
    // and "dns/statefile" (default /var/lib/qorvane/interface-dns.json).
    static std::unique_ptr<ResolvConfInterfaceDns> fromConfig(const Config& config);
    static LinkExists defaultLinkExists();

    // After a run that ended without restoring: drops every value it left
    // and writes the machine's own resolv.conf back. Nothing is written when
    // nothing is recorded. False when the record cannot be read or the file
    // cannot be written now; the record then stays for the next try.
    bool recover();

    Value nameServer(const QString& adapter) override;
    Value dhcpNameServer(const QString& adapter) override;
    bool setNameServer(const QString& adapter, const QString& value) override;

    // The nameserver addresses of a resolv.conf text.
    static QStringList nameservers(const QString& resolvConf);

private:
    struct State {
        bool held = false;   // the resolv.conf holds our list; original is what it held before
        QByteArray original; // byte for byte: the file goes back exactly as it was
        QList<QPair<QString, QString>> values; // adapter, NameServer; in the order written
    };

    bool loadState(State& state) const;
    bool saveState(const State& state) const;
    bool readResolvConf(QByteArray& text) const;
    bool writeResolvConf(const QByteArray& text) const;
    bool apply(State& state) const;
    QByteArray effective(const State& state) const;

    QString resolvConfPath_;
    QString statePath_;
    LinkExists linkExists_;
};

} // namespace qv
