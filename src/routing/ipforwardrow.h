#pragma once

#include <QtGlobal>

namespace qv {

// One row of the IPv4 routing table. Addresses are 32-bit values with the
// first octet in the lowest byte (TextToIpAddr / IpAddrToText).
struct IpForwardRow {
    quint32 destination = 0;
    quint32 mask = 0;
    quint32 policy = 0;
    quint32 nextHop = 0;
    quint32 ifIndex = 0;
    quint32 type = 0;     // 1 other, 2 invalid, 3 local (direct), 4 remote
    quint32 protocol = 0; // index into the protocol names, 3 = NETMGMT (static)
    quint32 age = 0;
    quint32 nextHopAs = 0;
    quint32 metric1 = 0;
    quint32 metric2 = 0;
    quint32 metric3 = 0;
    quint32 metric4 = 0;
    quint32 metric5 = 0;

    // What the Linux table keeps beyond the fields above, read with each row
    // so that a route taken out can be put back as it was. All zero for a
    // new route: the main table, the kernel protocol from protocol, no
    // preferred source.
    struct Kernel {
        quint32 table = 0;
        quint32 protocol = 0;        // rtm_protocol
        quint32 preferredSource = 0; // first octet in the lowest byte

        bool operator==(const Kernel&) const = default;
    } kernel;

    bool operator==(const IpForwardRow&) const = default;
};

} // namespace qv
