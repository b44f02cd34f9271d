#pragma once

#include "routing/ipforwardrow.h"
#include "routing/ipnetrow.h"
#include "routing/tadaptorinfo.h"

#include <QList>
#include <QString>

namespace qv {

// The system's only access to the IPv4 routing table, the ARP cache and the
// adapter list. Failures are values: a non-zero error with the system's own
// message text for it.
class IpHelper {
public:
    struct ForwardTable {
        int error = 0;
        QString message;
        QList<IpForwardRow> rows; // sorted by destination, the default route first
    };
    struct NetTable {
        int error = 0;
        QString message;
        QList<IpNetRow> rows; // in the system's order
    };
    struct Adaptors {
        int error = 0;
        QString message;
        TAdaptorRows rows; // in interface order
    };

    virtual ~IpHelper() = default;

    // True once the system's tables can be reached; the first call opens the
    // way there, later calls after a success return true at once.
    virtual bool load() = 0;
    // Why the last load() failed.
    virtual QString loadError() const = 0;

    virtual ForwardTable forwardTable() = 0;
    // Adds one route; 0 or the system's error. A route to the same
    // destination and mask with the same metric already in the table is an
    // error.
    virtual int createForwardEntry(const IpForwardRow& row) = 0;
    // Puts back a route read from forwardTable() and deleted since, as it
    // was read (kernel details included). A route to the same destination
    // with the same metric (a VPN link's default route) keeps precedence:
    // the one put back goes behind it and takes over once it is gone. The
    // very same route already there counts as put back. 0 or the system's
    // error.
    virtual int restoreForwardEntry(const IpForwardRow& row) = 0;
    // Removes the route a row read from forwardTable() stands for.
    virtual int deleteForwardEntry(const IpForwardRow& row) = 0;
    virtual NetTable netTable() = 0;
    virtual Adaptors adaptors() = 0;
};

} // namespace qv
