#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace qv {

// One entry of the ARP cache (the IPv4 neighbour table).
struct IpNetRow {
    quint32 ifIndex = 0;
    QByteArray physAddr; // hardware address bytes; may be empty
    quint32 addr = 0;    // first octet in the lowest byte
    quint32 type = 0;    // 1 other, 2 invalid, 3 dynamic, 4 static

    bool operator==(const IpNetRow&) const = default;
};

} // namespace qv
