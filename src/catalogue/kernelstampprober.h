#pragma once

#include "catalogue/icmpprober.h"

namespace qv {

// ICMP echo on a socket of its own, timed by the kernel's stamps of the send
// (SO_TIMESTAMPING, as it leaves for the device) and of the reply
// (SO_TIMESTAMPNS), so a window thread or a busy machine that runs the
// prober late adds nothing to the round trip and turns no prompt reply into
// a time-out. fping stamps replies the same way, sends in user space.
// Each call has its own socket and a token of its own in the payload, so
// calls on different threads never take each other's replies.
//
// Raw: a raw socket, which needs root or CAP_NET_RAW and sees every echo
// reply the machine gets. Ping: a ping socket (SOCK_DGRAM, IPPROTO_ICMP),
// open to an ordinary user whose group is in net.ipv4.ping_group_range; the
// kernel picks the identifier and hands the socket only its own replies.
class KernelStampProber : public IcmpProber {
public:
    enum class Socket { Raw, Ping };

    explicit KernelStampProber(Socket socket = Socket::Raw);
    ~KernelStampProber() override;
    KernelStampProber(const KernelStampProber&) = delete;
    KernelStampProber& operator=(const KernelStampProber&) = delete;

    EchoResult echo(const QString& host, const EchoRequest& request) override;

    // Whether this process may open such a socket now (it opens one and
    // closes it again: the only sure test of privileges and group range).
    [[nodiscard]] static bool canOpen(Socket socket);

private:
    Socket m_socket;
    // A socket that only asks for receive stamps, held for the prober's
    // life: the kernel stamps arriving packets in the driver's path only
    // while some socket wants stamps, and switches that on later, from a
    // work queue. Without it the first reply after a quiet spell could be
    // stamped only when this thread reads it.
    int m_stampKeeper = -1;
};

} // namespace qv
