#pragma once

#include "catalogue/icmpprober.h"

#include <QList>
#include <QString>
#include <memory>

namespace qv {

// What this process may use to send ICMP echo.
struct IcmpAccess {
    bool pingSockets = false; // SOCK_DGRAM ICMP: the group is in ping_group_range
    bool rawSockets = false;  // SOCK_RAW ICMP: root or CAP_NET_RAW
    // The text of /proc/sys/net/ipv4/ping_group_range, for the log; empty
    // where it cannot be read.
    QString pingGroupRange;

    [[nodiscard]] bool canProbe() const { return pingSockets || rawSockets; }
};

// Tries to open each kind of socket (and closes it again): that is the
// kernel's own answer, whatever the group range or capabilities say.
[[nodiscard]] IcmpAccess icmpAccess();

// Whether a ping_group_range text ("low<TAB>high", as the sysctl file reads)
// admits any of the groups (the effective group and the supplementary ones,
// as the kernel checks them). An unreadable text admits none, as does the
// empty range "1 0" a fresh network namespace starts with.
[[nodiscard]] bool pingGroupRangeAdmits(const QString& rangeText, const QList<quint32>& groups);

// The groups the kernel checks against ping_group_range for this process.
[[nodiscard]] QList<quint32> processGroups();

// One line for the log saying whether line latency can be measured and, if
// not, what the machine lacks. Names no user data.
[[nodiscard]] QString icmpAccessSummary(const IcmpAccess& access);

// The prober the client measures lines with: ping sockets where this process
// may open them (no privileges needed, the kernel hands each socket only its
// own replies, and the receive time is the kernel's), else liboping on raw
// sockets where it has CAP_NET_RAW, else the ping-socket prober all the same
// (each call then answers Failure, which the latency test shows as such).
[[nodiscard]] std::unique_ptr<IcmpProber> makeIcmpProber();
// The same choice for a given access, for tests.
[[nodiscard]] std::unique_ptr<IcmpProber> makeIcmpProber(const IcmpAccess& access);

} // namespace qv
