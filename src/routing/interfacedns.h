#pragma once

#include <QString>

namespace qv {

// The DNS server values of one network interface, keyed by the adapter
// name of the adapter lines: NameServer, the list set on purpose (written
// here), and DhcpNameServer, the list the interface got from its network
// (read only). Failures are values; writes report whether they took.
class InterfaceDns {
public:
    struct Value {
        bool ok = false;
        QString text;
    };

    virtual ~InterfaceDns() = default;

    virtual Value nameServer(const QString& adapter) = 0;
    virtual Value dhcpNameServer(const QString& adapter) = 0;
    // An empty value removes the interface's own list, so the one from its
    // network applies again.
    virtual bool setNameServer(const QString& adapter, const QString& value) = 0;
};

} // namespace qv
