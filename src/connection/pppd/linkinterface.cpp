/*
 * Reads a pppd link's state straight from the system: the pid file pppd writes, the getifaddrs
 * interface list for the address and byte counters, and /proc for a process's command line. Every
 * lookup by interface name first passes isValidInterfaceName. Once getifaddrs has returned a list,
 * it is freed on every path. alive combines a signal-0 probe with the command line, so a zombie
 * counts as gone.
 */
#include "connection/pppd/linkinterface.h"

#include "connection/pppd/privatefile.h"

#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netinet/in.h>

namespace qv {

// Example: pidDir "/var/run" and link name "qv-work" give "/var/run/ppp-qv-work.pid".
QString LinkInterface::pidFilePath(const QString& pidDir, const QString& linkName) {
    return pidDir + QStringLiteral("/ppp-") + linkName + QStringLiteral(".pid");
}

// The first line must parse as a positive pid, or no PidFile comes back. The second line becomes
// the interface name only when it passes isValidInterfaceName, so a file without an interface
// line, or with a bad name, yields a pid with an empty name.
std::optional<LinkInterface::PidFile> LinkInterface::readPidFile(const QString& path) {
    const std::optional<QByteArray> text = PrivateFile::read(path);
    if (!text)
        return std::nullopt;
    const QList<QByteArray> lines = text->split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    PidFile file;
    file.pid = pid_t(pid);
    const QString name = QString::fromLatin1(lines.value(1).trimmed());
    if (isValidInterfaceName(name))
        file.interfaceName = name;
    return file;
}

// Allows fewer than IFNAMSIZ characters, leaving room for the terminating NUL, and only ASCII
// letters, digits, '_', '-' and '.'. The ASCII test is needed because isLetterOrNumber alone
// accepts letters of other scripts.
bool LinkInterface::isValidInterfaceName(const QString& name) {
    if (name.isEmpty() || name.size() >= IFNAMSIZ)
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-' && c != u'.')
            return false;
    return true;
}

std::optional<QString> LinkInterface::ipv4Address(const QString& interfaceName) {
    if (!isValidInterfaceName(interfaceName))
        return std::nullopt;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    const QByteArray wanted = interfaceName.toLatin1();
    std::optional<QString> address;
    // Takes the first IPv4 entry of that name whose interface is flagged up; an entry whose
    // address cannot be formatted is skipped and the search goes on.
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_UP))
            continue;
        if (wanted != it->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            address = QString::fromLatin1(text);
            break;
        }
    }
    freeifaddrs(list);
    return address;
}

std::optional<LinkInterface::Counters> LinkInterface::counters(const QString& interfaceName) {
    if (!isValidInterfaceName(interfaceName))
        return std::nullopt;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    const QByteArray wanted = interfaceName.toLatin1();
    std::optional<Counters> result;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // The link-level entry carries the kernel's rtnl_link_stats; on a
        // link without a hardware address (ppp, tun) it has no ifa_addr.
        if (!it->ifa_data || (it->ifa_addr && it->ifa_addr->sa_family != AF_PACKET))
            continue;
        if (wanted != it->ifa_name)
            continue;
        // Only the first matching link-level entry is read; its counters are 32-bit fields, so the
        // values copied into Counters wrap with the kernel's.
        const auto* stats = static_cast<const rtnl_link_stats*>(it->ifa_data);
        result = Counters{stats->tx_bytes, stats->rx_bytes};
        break;
    }
    freeifaddrs(list);
    return result;
}

QStringList LinkInterface::commandLine(pid_t pid) {
    const std::optional<QByteArray> text =
        PrivateFile::read(QStringLiteral("/proc/%1/cmdline").arg(qint64(pid)));
    QStringList words;
    if (!text)
        return words;
    // cmdline holds NUL-terminated words, so "pppd\0file\0/p\0" splits into three words and a
    // trailing empty one, which the next step drops.
    for (const QByteArray& word : text->split('\0'))
        words << QString::fromLocal8Bit(word);
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return words;
}

bool LinkInterface::alive(pid_t pid) {
    if (pid <= 0)
        return false;
    // Signal 0 only probes. ESRCH means no such process, while any other failure, such as EPERM
    // for another user's process, falls through to the command-line test.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    // A zombie has no command line left; it no longer carries a link.
    return !commandLine(pid).isEmpty();
}

} // namespace qv
