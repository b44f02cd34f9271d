#pragma once

#include <QString>

namespace qv {

// Where the DNS switch learns the client address of the VPN link.
class LinkAddressSource {
public:
    virtual ~LinkAddressSource() = default;
    // The link's own IPv4 address in dotted text; empty when the link's
    // protocol information cannot be read.
    virtual QString clientAddress() = 0;
};

} // namespace qv
