#pragma once

#include "catalogue/icmpprober.h"

namespace qv {

// ICMP echo on a raw socket of its own whose replies carry the kernel's
// receive time (SO_TIMESTAMPNS), so a window thread or a busy machine that
// wakes the prober late does not add to the round trip; fping measures the
// same way. Needs root or CAP_NET_RAW. Each call has its own socket and a
// token of its own in the payload, so calls on different threads never take
// each other's replies.
class KernelStampProber : public IcmpProber {
public:
    EchoResult echo(const QString& host, const EchoRequest& request) override;
};

} // namespace qv
