/*
 * Sends one ICMP echo to a host through liboping and turns the outcome into an EchoResult: the
 * host is resolved to its first IPv4 address, a fresh ping object is set up with the request's
 * timeout, TTL and payload length, and the reply's latency comes back in microseconds.
 */
#include "catalogue/opingprober.h"

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <netdb.h>
#include <oping.h>
#include <string>

namespace qv {

namespace {

// The host's first IPv4 address in dotted form; empty when it does not
// resolve.
std::string resolve(const QString& host) {
    const QByteArray name = host.trimmed().toUtf8();
    if (name.isEmpty())
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    // Raw socket type and ICMP protocol keep getaddrinfo from listing each address once per socket
    // type.
    hints.ai_protocol = IPPROTO_ICMP;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    // Freed before returning on both the success and the conversion-failure path.
    freeaddrinfo(found);
    return ok ? std::string(text) : std::string();
}

struct PingDeleter {
    void operator()(pingobj_t* obj) const { ping_destroy(obj); }
};

} // namespace

EchoResult OpingProber::echo(const QString& host, const EchoRequest& request) {
    const std::string address = resolve(host);
    if (address.empty())
        return {EchoResult::Outcome::Unresolved, 0};

    // Every return after this point destroys the ping object through PingDeleter.
    std::unique_ptr<pingobj_t, PingDeleter> obj(ping_construct());
    if (!obj)
        return {};
    // liboping takes the timeout as seconds in a double: 4000 ms becomes 4.0.
    double timeout = request.timeoutMs / 1000.0;
    int ttl = request.ttl;
    int family = AF_INET;
    // liboping sends its data option as the payload; only the length counts.
    std::string payload(std::size_t(std::max(request.payloadBytes, 1)), 'q');
    if (ping_setopt(obj.get(), PING_OPT_TIMEOUT, &timeout) != 0 ||
        ping_setopt(obj.get(), PING_OPT_TTL, &ttl) != 0 ||
        ping_setopt(obj.get(), PING_OPT_AF, &family) != 0 ||
        ping_setopt(obj.get(), PING_OPT_DATA, payload.data()) != 0)
        return {};
    // Opens the raw socket: fails without the privilege.
    if (ping_host_add(obj.get(), address.c_str()) != 0)
        return {};
    const int replies = ping_send(obj.get());
    if (replies < 0)
        return {};
    pingobj_iter_t* it = ping_iterator_get(obj.get());
    if (!it)
        return {};
    double latency = -1.0;
    std::size_t size = sizeof latency;
    if (ping_iterator_get_info(it, PING_INFO_LATENCY, &latency, &size) != 0)
        return {};
    // One host was added, so anything but one reply, or a negative latency, counts as no answer.
    if (replies != 1 || latency < 0)
        return EchoResult::timeout();
    // Latency comes in milliseconds: 12.5 becomes 12500 microseconds.
    return EchoResult::replyUs(qint64(latency * 1000.0));
}

} // namespace qv
