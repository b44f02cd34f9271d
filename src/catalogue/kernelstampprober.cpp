#include "catalogue/kernelstampprober.h"

#include "host/resolvehost.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

// The ICMP header as sent and read (RFC 792): type, code, checksum, then
// the echo's identifier and sequence number.
struct EchoHeader {
    quint8 type;
    quint8 code;
    quint16 checksum;
    quint16 id;
    quint16 sequence;
};
constexpr quint8 kEchoRequest = 8;
constexpr quint8 kEchoReply = 0;

quint16 internetChecksum(const quint8* data, std::size_t length) {
    quint32 sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    if (length % 2)
        sum += quint32(data[length - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(quint16(~sum));
}

qint64 nanoseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct SocketFd {
    int fd = -1;
    ~SocketFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

int openIcmpSocket(KernelStampProber::Socket kind) {
    return kind == KernelStampProber::Socket::Raw
               ? ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP)
               : ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// Reads the kernel's stamp of the send from the socket's error queue into
// sent; false when none is queued.
bool readSendStamp(int fd, timespec& sent) {
    alignas(cmsghdr) char control[256];
    for (;;) {
        msghdr message{};
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPING) {
                scm_timestamping stamps{};
                std::memcpy(&stamps, CMSG_DATA(c), sizeof stamps);
                if (stamps.ts[0].tv_sec != 0 || stamps.ts[0].tv_nsec != 0) {
                    sent = stamps.ts[0];
                    return true;
                }
            }
        }
    }
}

// Echoes under way in this process tell theirs apart by this.
std::atomic<quint64> nextToken{0};

} // namespace

KernelStampProber::KernelStampProber(Socket socket)
    : m_socket(socket), m_stampKeeper(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    const int on = 1;
    if (m_stampKeeper >= 0)
        (void)::setsockopt(m_stampKeeper, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

KernelStampProber::~KernelStampProber() {
    if (m_stampKeeper >= 0)
        ::close(m_stampKeeper);
}

bool KernelStampProber::canOpen(Socket socket) {
    SocketFd probe;
    probe.fd = openIcmpSocket(socket);
    return probe.fd >= 0;
}

EchoResult KernelStampProber::echo(const QString& host, const EchoRequest& request) {
    QString dotted;
    if (!resolvehost(host.trimmed(), dotted))
        return {EchoResult::Outcome::Unresolved, 0};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (inet_pton(AF_INET, dotted.toLatin1().constData(), &to.sin_addr) != 1)
        return {EchoResult::Outcome::Unresolved, 0};

    SocketFd sock;
    sock.fd = openIcmpSocket(m_socket);
    if (sock.fd < 0)
        return {};
    const int on = 1;
    const int ttl = request.ttl;
    if (::setsockopt(sock.fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
        ::setsockopt(sock.fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0)
        return {};
    // The kernel stamps the send as well, as the packet leaves for the
    // device; where it cannot, the stamp taken in user space stands.
    const int txStamps =
        SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY;
    (void)::setsockopt(sock.fd, SOL_SOCKET, SO_TIMESTAMPING, &txStamps, sizeof txStamps);
    if (m_socket == Socket::Raw) {
        // Only echo replies reach this socket, not every ICMP message the host gets.
        icmp_filter filter{~(1u << ICMP_ECHOREPLY)};
        if (::setsockopt(sock.fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0)
            return {};
        // A raw socket is handed a copy of every echo reply of the machine,
        // not only its own: with many calls in flight and other programs
        // pinging, the default queue may fill and drop ours.
        const int queue = 1 << 20;
        (void)::setsockopt(sock.fd, SOL_SOCKET, SO_RCVBUF, &queue, sizeof queue);
    }

    const quint64 token = (quint64(::getpid()) << 32) | (nextToken++ & 0xffffffffu);
    const std::size_t payload = std::size_t(std::max(request.payloadBytes, 0));
    std::vector<quint8> packet(sizeof(EchoHeader) + payload, quint8('q'));
    EchoHeader header{kEchoRequest, 0, 0, htons(quint16(token >> 16)), htons(quint16(token))};
    std::memcpy(packet.data(), &header, sizeof header);
    const std::size_t tokenBytes = std::min(payload, sizeof token);
    std::memcpy(packet.data() + sizeof header, &token, tokenBytes);
    header.checksum = internetChecksum(packet.data(), packet.size());
    std::memcpy(packet.data(), &header, sizeof header);

    // Both ends are stamped by the kernel: a thread the machine leaves
    // waiting between its clock reading and the send, or after the reply
    // came, adds nothing to the round trip. Until the send's own stamp is
    // read, the one taken here just before it stands in, as fping's does.
    timespec sent{};
    clock_gettime(CLOCK_REALTIME, &sent);
    if (::sendto(sock.fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) != ssize_t(packet.size()))
        return {};

    // Whether the reply came in time is judged by the kernel's stamps, not by
    // when this thread gets to read it: on a loaded machine a thread may wake
    // after its deadline with its reply long queued, and that is no time-out.
    const qint64 timeoutNs = qint64(std::max(request.timeoutMs, 0)) * 1'000'000;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);
    std::vector<quint8> buffer(65536);
    alignas(cmsghdr) char control[256];
    bool sendStamped = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // Past the deadline: one look at what is queued, without waiting.
        pollfd wait{sock.fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::max<qint64>(left, 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return {};
        if (ready == 0)
            return EchoResult::timeout();
        if ((wait.revents & POLLERR) && readSendStamp(sock.fd, sent)) {
            sendStamped = true;
            continue;
        }

        sockaddr_in from{};
        iovec io{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(sock.fd, &message, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return {};
        }
        timespec received{};
        bool stamped = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                std::memcpy(&received, CMSG_DATA(c), sizeof received);
                stamped = true;
            }
        }
        if (!stamped)
            clock_gettime(CLOCK_REALTIME, &received);

        // A raw socket reads the IP header too; a ping socket only the ICMP
        // message, whose identifier the kernel chose (and already matched).
        std::size_t ipLength = 0;
        if (m_socket == Socket::Raw) {
            if (std::size_t(got) < sizeof(iphdr))
                continue;
            ipLength = std::size_t(buffer[0] & 0x0f) * 4;
        }
        if (std::size_t(got) < ipLength + sizeof(EchoHeader) + tokenBytes)
            continue;
        EchoHeader reply{};
        std::memcpy(&reply, buffer.data() + ipLength, sizeof reply);
        if (reply.type != kEchoReply || (m_socket == Socket::Raw && reply.id != header.id) ||
            reply.sequence != header.sequence || from.sin_addr.s_addr != to.sin_addr.s_addr ||
            std::memcmp(buffer.data() + ipLength + sizeof reply, &token, tokenBytes) != 0)
            continue;
        // The send's stamp may still be queued behind a reply read first.
        if (!sendStamped)
            sendStamped = readSendStamp(sock.fd, sent);
        const qint64 rttNs = std::max<qint64>(nanoseconds(received) - nanoseconds(sent), 0);
        if (rttNs > timeoutNs)
            return EchoResult::timeout();
        // On loopback the two stamps may lie within a microsecond of each
        // other; a reply still took time, and 0 would read as no figure.
        return EchoResult::replyUs(std::max<qint64>(rttNs / 1000, 1));
    }
}

} // namespace qv
