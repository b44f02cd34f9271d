/*
 * Keeps a server reachable outside a tunnel by pinning a /32 host route to it over the route the
 * kernel uses now, talking rtnetlink directly. add() asks the kernel for its current route to the
 * server, takes that route's gateway and output interface, writes them to the record file and then
 * creates the host route. remove() and the destructor delete the route only when add() created it.
 * removeRecorded() reads a record left by a run that died and deletes that route, so it can be
 * undone without the object.
 */
#include "connection/pppd/serverhostroute.h"

#include "connection/pppd/privatefile.h"

#include <QFile>
#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

// One route message with room for its attributes; the three used here (destination, gateway,
// interface) take 8 bytes each.
struct Request {
    nlmsghdr header;
    rtmsg route;
    char attributes[128];
};

// Appends an attribute at the aligned end of the message and grows nlmsg_len by its aligned size;
// a 4-byte address gives rta_len 8 and adds 8.
void addAttribute(Request& request, unsigned short type, const void* data, int length) {
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) +
                                                NLMSG_ALIGN(request.header.nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = RTA_LENGTH(length);
    std::memcpy(RTA_DATA(attribute), data, length);
    request.header.nlmsg_len =
        NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

// Starts a message about server/32 in the main table; callers add the gateway and interface and
// set scope and type as their request needs.
Request hostRequest(unsigned short type, unsigned short flags, quint32 server) {
    Request request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | flags;
    request.route.rtm_family = AF_INET;
    request.route.rtm_dst_len = 32;
    request.route.rtm_table = RT_TABLE_MAIN;
    addAttribute(request, RTA_DST, &server, sizeof server);
    return request;
}

// One request and its one answer on a fresh route socket: 0, or an errno.
int exchange(Request& request, char* answer, int answerSize, int* answerLength = nullptr) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return errno;
    // A two-second receive timeout keeps a silent kernel from blocking the caller; recv then fails
    // and its errno is returned.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    int result = 0;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        result = errno;
    } else {
        const ssize_t n = ::recv(fd, answer, answerSize, 0);
        if (n < 0) {
            result = errno;
        } else {
            const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
            // Only the first message of the answer is checked: a truncated one gives EIO, and
            // NLMSG_ERROR carries a negated errno, so an acknowledgement with error 0 reads as
            // success.
            if (!NLMSG_OK(header, n))
                result = EIO;
            else if (header->nlmsg_type == NLMSG_ERROR)
                result = -reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
            if (answerLength)
                *answerLength = int(n);
        }
    }
    ::close(fd);
    return result;
}

// Deletes server/32 via gateway on ifindex, all in network order: 0, or an
// errno.
int deleteHostRoute(quint32 server, quint32 gateway, int ifindex) {
    Request del = hostRequest(RTM_DELROUTE, NLM_F_ACK, server);
    // RT_SCOPE_NOWHERE in a delete matches a route of any scope.
    del.route.rtm_scope = RT_SCOPE_NOWHERE;
    addAttribute(del, RTA_GATEWAY, &gateway, sizeof gateway);
    addAttribute(del, RTA_OIF, &ifindex, sizeof ifindex);
    char answer[1024];
    return exchange(del, answer, sizeof answer);
}

// Addresses stay in network byte order throughout; this and parsed() convert between that and the
// record's text.
QString dotted(quint32 address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

std::optional<quint32> parsed(const QString& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1)
        return std::nullopt;
    return address.s_addr;
}

} // namespace

ServerHostRoute::~ServerHostRoute() {
    remove();
}

// An earlier route this object added is taken down first, so one object pins at most one server.
bool ServerHostRoute::add(const QString& server) {
    remove();
    in_addr address{};
    // Only an IPv4 literal is accepted; a host name is not resolved.
    if (inet_pton(AF_INET, server.toLatin1().constData(), &address) != 1)
        return false;
    server_ = address.s_addr;

    // How the kernel reaches the server now.
    Request get = hostRequest(RTM_GETROUTE, 0, server_);
    // RTM_GETROUTE for the address answers with the one route the kernel would choose for it.
    char answer[4096];
    int length = 0;
    if (exchange(get, answer, sizeof answer, &length) != 0)
        return false;
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (header->nlmsg_type != RTM_NEWROUTE)
        return false;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    if (route->rtm_type == RTN_LOCAL)
        return true; // ourselves: nothing to keep outside a tunnel
    // rest counts the attribute bytes after the rtmsg, and RTA_OK stops the walk at their end.
    int rest = int(header->nlmsg_len) - int(NLMSG_LENGTH(sizeof(rtmsg)));
    gateway_ = 0;
    ifindex_ = 0;
    for (auto* a = RTM_RTA(route); RTA_OK(a, rest); a = RTA_NEXT(a, rest)) {
        if (a->rta_type == RTA_GATEWAY)
            std::memcpy(&gateway_, RTA_DATA(a), sizeof gateway_);
        else if (a->rta_type == RTA_OIF)
            std::memcpy(&ifindex_, RTA_DATA(a), sizeof ifindex_);
    }
    if (gateway_ == 0)
        return true; // on a local link: a link's default route never takes it

    // The record goes down before the route exists, so a crash between the two leaves a record
    // whose delete just meets ESRCH, which removeRecorded treats as done.
    if (!writeRecord())
        return false;
    // NLM_F_EXCL makes an existing route to the same host fail with EEXIST instead of replacing
    // it.
    Request add = hostRequest(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK, server_);
    add.route.rtm_protocol = RTPROT_STATIC;
    add.route.rtm_scope = RT_SCOPE_UNIVERSE;
    add.route.rtm_type = RTN_UNICAST;
    addAttribute(add, RTA_GATEWAY, &gateway_, sizeof gateway_);
    addAttribute(add, RTA_OIF, &ifindex_, sizeof ifindex_);
    const int result = exchange(add, answer, sizeof answer);
    // A host route someone else keeps (the lockout's server route) serves
    // as well; it stays theirs.
    if (result != 0)
        dropRecord();
    if (result == EEXIST)
        return true;
    if (result != 0)
        return false;
    // added_ marks the route as ours; only then does remove() delete it.
    added_ = true;
    return true;
}

bool ServerHostRoute::writeRecord() const {
    if (recordPath_.isEmpty())
        return true;
    const QString text = QStringLiteral("%1 %2 %3\n")
                             .arg(dotted(server_), dotted(gateway_), QString::number(ifindex_));
    return PrivateFile::write(recordPath_, text.toLatin1());
}

void ServerHostRoute::dropRecord() const {
    if (!recordPath_.isEmpty())
        QFile::remove(recordPath_);
}

bool ServerHostRoute::removeRecorded(const QString& recordPath) {
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // At most 128 bytes are read, enough for one record line; the last word keeps its newline
    // until trimmed.
    const QStringList words = QString::fromLatin1(file.read(128)).split(u' ', Qt::SkipEmptyParts);
    file.close();
    bool numeric = false;
    const int ifindex = words.value(2).trimmed().toInt(&numeric);
    const std::optional<quint32> server = parsed(words.value(0));
    const std::optional<quint32> gateway = parsed(words.value(1));
    if (words.size() != 3 || !numeric || ifindex <= 0 || !server || !gateway) {
        QFile::remove(recordPath); // not a record of ours: nothing to undo
        return false;
    }
    const int result = deleteHostRoute(*server, *gateway, ifindex);
    // ESRCH means the route is already gone, which counts as undone; any other error keeps the
    // file for a later try.
    if (result != 0 && result != ESRCH)
        return false;
    QFile::remove(recordPath);
    return true;
}

void ServerHostRoute::remove() {
    if (!added_)
        return;
    // Cleared before the delete, so this object never deletes twice; after a failed delete only
    // the record is left to retry from.
    added_ = false;
    const int result = deleteHostRoute(server_, gateway_, ifindex_);
    // Kept when the route stays, so the next start tries again.
    if (result == 0 || result == ESRCH)
        dropRecord();
}

} // namespace qv
