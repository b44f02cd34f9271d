#pragma once

#include "routing/iphelper.h"

struct nl_sock;

namespace qv {

class InterfaceDns;

// The IP helper over rtnetlink (libnl-route-3), in the network namespace of
// the thread that first loads it. The routing table is the main table.
class NetlinkIpHelper : public IpHelper {
public:
    NetlinkIpHelper();
    ~NetlinkIpHelper() override;
    NetlinkIpHelper(const NetlinkIpHelper&) = delete;
    NetlinkIpHelper& operator=(const NetlinkIpHelper&) = delete;

    // Where the adapters' DNS servers are read; none leaves them empty.
    void setDnsSource(InterfaceDns* dns) { dns_ = dns; }

    bool load() override;
    QString loadError() const override { return loadError_; }
    ForwardTable forwardTable() override;
    int createForwardEntry(const IpForwardRow& row) override;
    int restoreForwardEntry(const IpForwardRow& row) override;
    int deleteForwardEntry(const IpForwardRow& row) override;
    NetTable netTable() override;
    Adaptors adaptors() override;

    // The rows one received rtnetlink message (a whole message, header
    // included) stands for, read as the tables above read them; none for
    // bytes that are not one message of that kind.
    static QList<IpForwardRow> routeRows(const QByteArray& message);
    static QList<IpNetRow> netRows(const QByteArray& message);
    static TAdaptorRows adaptorRows(const QByteArray& message);

private:
    // Adds the route a row stands for with the netlink flags given.
    int addRoute(const IpForwardRow& row, int flags);

    nl_sock* sock_ = nullptr;
    QString loadError_;
    InterfaceDns* dns_ = nullptr;
};

} // namespace qv
