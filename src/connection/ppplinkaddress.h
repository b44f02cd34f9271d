#pragma once

#include "routing/linkaddresssource.h"

namespace qv {

// The client address of the running link: the IPv4 address of the
// point-to-point interface pppd brought up (the first "ppp" interface that
// is up); empty while no link is up.
class PppLinkAddress : public LinkAddressSource {
public:
    QString clientAddress() override;
};

} // namespace qv
