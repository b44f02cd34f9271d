/*
 * Finds out which ICMP echo sockets this process may use, describes that for the log and picks the
 * prober to match. icmpAccess asks the kernel directly by opening each socket kind through
 * KernelStampProber::canOpen, and keeps the sysctl range text only for the message.
 * pingGroupRangeAdmits and processGroups check the same range against this process's groups
 * without opening a socket. makeIcmpProber turns an IcmpAccess into a prober.
 */
#include "catalogue/icmpproberfactory.h"

#include "catalogue/kernelstampprober.h"
#include "catalogue/opingprober.h"

#include <QFile>
#include <QStringList>
#include <unistd.h>
#include <vector>

namespace qv {

IcmpAccess icmpAccess() {
    IcmpAccess access;
    access.pingSockets = KernelStampProber::canOpen(KernelStampProber::Socket::Ping);
    access.rawSockets = KernelStampProber::canOpen(KernelStampProber::Socket::Raw);
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (range.open(QIODevice::ReadOnly))
        access.pingGroupRange = QString::fromLatin1(range.readAll()).simplified();
    return access;
}

// The text must split into exactly two unsigned numbers, so a tab-separated "0\t2147483647"
// passes. The range "1 0" admits nothing, since no group is both at least 1 and at most 0.
bool pingGroupRangeAdmits(const QString& rangeText, const QList<quint32>& groups) {
    const QStringList fields = rangeText.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() != 2)
        return false;
    bool lowOk = false;
    bool highOk = false;
    const quint32 low = fields[0].toUInt(&lowOk);
    const quint32 high = fields[1].toUInt(&highOk);
    if (!lowOk || !highOk)
        return false;
    for (const quint32 group : groups)
        if (group >= low && group <= high)
            return true;
    return false;
}

QList<quint32> processGroups() {
    // The effective group comes first. getgroups(0, nullptr) only asks for the count, and
    // supplementary groups already listed are skipped.
    QList<quint32> groups{quint32(::getegid())};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(count));
        // If this second call fails it returns -1, so the loop adds nothing and only the effective
        // group remains.
        const int got = ::getgroups(count, more.data());
        for (int i = 0; i < got; ++i)
            if (!groups.contains(quint32(more[std::size_t(i)])))
                groups.append(quint32(more[std::size_t(i)]));
    }
    return groups;
}

// The cases are checked in the same order makeIcmpProber uses, so the logged line describes the
// prober actually in use.
QString icmpAccessSummary(const IcmpAccess& access) {
    if (access.pingSockets)
        return QStringLiteral("line latency: ping sockets");
    if (access.rawSockets)
        return QStringLiteral("line latency: raw ICMP sockets (ping sockets refused, "
                              "net.ipv4.ping_group_range is \"%1\")")
            .arg(access.pingGroupRange);
    return QStringLiteral("line latency cannot be measured: no group of this user is in "
                          "net.ipv4.ping_group_range (\"%1\") and there is no CAP_NET_RAW; "
                          "set the range to include the user's group, e.g. \"0 2147483647\"")
        .arg(access.pingGroupRange);
}

std::unique_ptr<IcmpProber> makeIcmpProber(const IcmpAccess& access) {
    // Raw sockets are chosen only when ping sockets are refused; ping sockets win whenever both
    // are open.
    if (!access.pingSockets && access.rawSockets)
        return std::make_unique<OpingProber>();
    return std::make_unique<KernelStampProber>(KernelStampProber::Socket::Ping);
}

std::unique_ptr<IcmpProber> makeIcmpProber() {
    return makeIcmpProber(icmpAccess());
}

} // namespace qv
