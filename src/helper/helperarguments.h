#pragma once

#include "routing/ipforwardrow.h"

#include <QString>

namespace qv {

// What a caller of the helper service may hand over, checked before the
// service acts on it. Each check answers an empty text for a value that may
// pass, else why it may not.
class HelperArguments {
public:
    // A route: a contiguous mask, a destination with no bits outside it, an
    // interface that exists (or none, for the kernel to pick), the main
    // table, kernel numbers that fit their fields.
    static QString routeRefusal(const IpForwardRow& row);
    // An interface name as the kernel allows it, of an interface that exists.
    static QString adapterRefusal(const QString& adapter);
    // Empty, or IPv4 addresses in dotted decimal separated by "," or blanks:
    // the value reaches resolv.conf or resolved, so nothing else may.
    static QString nameServerRefusal(const QString& value);

    static bool isContiguousMask(quint32 mask);
    // Strict dotted decimal: four numbers 0-255, no signs, no leading zeros.
    static bool isIpv4Address(QStringView text);
};

} // namespace qv
