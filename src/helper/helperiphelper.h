#pragma once

#include "routing/iphelper.h"
#include "routing/netlinkiphelper.h"

#include <QDBusConnection>

namespace qv {

class InterfaceDns;

// The IP helper of a client that is not root: the tables are read here
// (reading needs no privilege), the three changes are asked of the helper
// service. A refusal or a service that does not answer is an error value
// like the system's own (-NLE_PERM, -NLE_INVAL, -NLE_FAILURE).
class HelperIpHelper : public IpHelper {
public:
    explicit HelperIpHelper(QDBusConnection bus = QDBusConnection::systemBus());

    void setDnsSource(InterfaceDns* dns) { local_.setDnsSource(dns); }

    bool load() override { return local_.load(); }
    QString loadError() const override { return local_.loadError(); }
    ForwardTable forwardTable() override { return local_.forwardTable(); }
    int createForwardEntry(const IpForwardRow& row) override;
    int restoreForwardEntry(const IpForwardRow& row) override;
    int deleteForwardEntry(const IpForwardRow& row) override;
    NetTable netTable() override { return local_.netTable(); }
    Adaptors adaptors() override { return local_.adaptors(); }

    // Why the last change was refused or failed on the way; empty after one
    // that reached the back end.
    QString lastError() const { return lastError_; }

private:
    int change(const char* method, const IpForwardRow& row);

    QDBusConnection bus_;
    NetlinkIpHelper local_;
    QString lastError_;
};

} // namespace qv
