#pragma once

#include "catalogue/icmpprober.h"

namespace qv {

// ICMP echo through liboping on raw sockets (root or CAP_NET_RAW). Each call
// has its own ping object, so calls on different threads never share state.
class OpingProber : public IcmpProber {
public:
    EchoResult echo(const QString& host, const EchoRequest& request) override;
};

} // namespace qv
