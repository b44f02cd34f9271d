#include "routing/netlinkiphelper.h"

#include "routing/interfacedns.h"
#include "routing/iphelperlines.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <memory>

#include <linux/if_addr.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netlink/errno.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/neighbour.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>

// How the Linux tables map onto the rows the lines are made of:
//
// Routes (main table, IPv4; one row per next hop of a multipath route):
// - type: a next hop with a gateway is "remote" (4), one without is "local"
//   (3, the destination is on the link); blackhole, unreachable and prohibit
//   routes are "invalid" (2); any other kind is "other" (1). The kernel keeps
//   no such type, so a row written with type 3 reads back by its gateway.
// - next hop: the gateway; for an on-link route the route's preferred
//   source, else the interface's first address, as the system's own table
//   names the local interface address for a direct route (so the first line
//   of a table without a default route never looks like a gateway).
// - protocol: kernel -> LOCAL, boot and static (routes an administrator or
//   a tool added) -> NETMGMT, dhcp -> BOOTP, redirect -> ICMP, and the
//   routing daemons' own numbers -> RIP, IS_IS, OSPF, BGP; the rest OTHER.
//   Written rows go the other way (NETMGMT is written as static).
// - metric 1 is the route's priority; policy, age, next-hop AS and metrics
//   2 to 5 have no counterpart and read as 0.
// - the kernel details (table, the kernel's own protocol number, preferred
//   source) ride along, so that a deleted route can be put back exactly.
// - sorted by destination, then mask, then metric: the default route with
//   the lowest metric (the one in use) is row 0.
//
// ARP cache (IPv4 neighbours): permanent and no-ARP entries are "Static",
// reachable, stale, delay and probe ones "Dynamic", incomplete and failed
// ones "Invalid", the rest "Other".
//
// Adapters: every link but loopback, in interface order. The type is the
// IANA ifType of the link's hardware type (ethernet 6, ppp 23, tun and IP
// tunnels 131, ...). DHCP is on when the link holds an address with a
// limited lifetime (DHCP clients add their leases that way; static
// addresses are permanent); which server gave the lease netlink does not
// say, so the DHCP server stays empty. The gateway is the next hop of the
// link's default routes. The DNS servers are the interface's own list, or
// else the one it got from its network, from the interface-DNS values.

namespace qv {

namespace {

struct CacheFree {
    void operator()(nl_cache* cache) const { nl_cache_free(cache); }
};
using Cache = std::unique_ptr<nl_cache, CacheFree>;

quint32 valueOf(nl_addr* address) {
    if (address == nullptr || nl_addr_get_family(address) != AF_INET ||
        nl_addr_get_len(address) < 4)
        return 0;
    const auto* b = static_cast<const unsigned char*>(nl_addr_get_binary_addr(address));
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

nl_addr* addressOf(quint32 value) {
    const unsigned char b[4] = {static_cast<unsigned char>(value & 0xff),
                                static_cast<unsigned char>((value >> 8) & 0xff),
                                static_cast<unsigned char>((value >> 16) & 0xff),
                                static_cast<unsigned char>((value >> 24) & 0xff)};
    return nl_addr_build(AF_INET, b, 4);
}

quint32 maskOf(int prefix) {
    const quint32 host = prefix <= 0 ? 0 : prefix >= 32 ? 0xffffffffu : ~(0xffffffffu >> prefix);
    return qbswap(host);
}

// Leading ones of the mask; a mask with holes counts up to the first hole.
int prefixOf(quint32 mask) {
    const quint32 host = qbswap(mask);
    int n = 0;
    while (n < 32 && (host & (0x80000000u >> n)) != 0)
        ++n;
    return n;
}

quint32 protocolOf(uint8_t value) {
    switch (value) {
    case RTPROT_KERNEL:
        return 2; // LOCAL
    case RTPROT_BOOT:
    case RTPROT_STATIC:
        return 3; // NETMGMT
    case RTPROT_REDIRECT:
        return 4; // ICMP
    case RTPROT_DHCP:
        return 15; // BOOTP
    case 189:      // RTPROT_RIP
    case 190:      // RTPROT_RIPNG
        return 8;
    case 187: // RTPROT_ISIS
        return 9;
    case 188: // RTPROT_OSPF
        return 13;
    case 186: // RTPROT_BGP
        return 14;
    default:
        return 1; // OTHER
    }
}

uint8_t linuxProtocolOf(quint32 protocol) {
    switch (protocol) {
    case 2:
        return RTPROT_KERNEL;
    case 3:
        return RTPROT_STATIC;
    case 4:
        return RTPROT_REDIRECT;
    case 8:
        return 189;
    case 9:
        return 187;
    case 13:
        return 188;
    case 14:
        return 186;
    case 15:
        return RTPROT_DHCP;
    default:
        return RTPROT_BOOT;
    }
}

quint32 arpTypeOf(int state) {
    if (state & (NUD_PERMANENT | NUD_NOARP))
        return 4;
    if (state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE))
        return 3;
    if (state & (NUD_INCOMPLETE | NUD_FAILED))
        return 2;
    return 1;
}

quint32 interfaceTypeOf(unsigned arptype) {
    switch (arptype) {
    case ARPHRD_ETHER:
    case ARPHRD_EETHER:
        return 6; // Ethernet (wireless cards show Ethernet framing here too)
    case ARPHRD_IEEE802:
    case ARPHRD_IEEE802_TR:
        return 9;
    case ARPHRD_FDDI:
        return 15;
    case ARPHRD_PPP:
        return 23;
    case ARPHRD_LOOPBACK:
        return 24;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
    case ARPHRD_SLIP6:
    case ARPHRD_CSLIP6:
        return 28;
    case ARPHRD_ATM:
        return 37;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        return 71;
    case ARPHRD_NONE: // tun
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case 823: // ARPHRD_IP6GRE
        return 131;
    case ARPHRD_IEEE1394:
        return 144;
    case ARPHRD_INFINIBAND:
        return 199;
    default:
        return 1;
    }
}

// The IPv4 addresses of every link, in the system's order.
struct LinkAddress {
    quint32 address = 0;
    int prefix = 0;
    bool permanent = true;
};
using Addresses = QMap<int, QList<LinkAddress>>;

int readAddresses(nl_sock* sock, Addresses& out) {
    nl_cache* raw = nullptr;
    const int err = rtnl_addr_alloc_cache(sock, &raw);
    if (err < 0)
        return err;
    Cache cache(raw);
    for (nl_object* o = nl_cache_get_first(raw); o != nullptr; o = nl_cache_get_next(o)) {
        auto* a = reinterpret_cast<rtnl_addr*>(o);
        if (rtnl_addr_get_family(a) != AF_INET)
            continue;
        LinkAddress entry;
        entry.address = valueOf(rtnl_addr_get_local(a));
        entry.prefix = rtnl_addr_get_prefixlen(a);
        entry.permanent = (rtnl_addr_get_flags(a) & IFA_F_PERMANENT) != 0;
        out[rtnl_addr_get_ifindex(a)].append(entry);
    }
    return 0;
}

QList<IpForwardRow> rowsOf(rtnl_route* route, const Addresses& addresses) {
    IpForwardRow base;
    nl_addr* dst = rtnl_route_get_dst(route);
    base.destination = valueOf(dst);
    base.mask = maskOf(dst != nullptr ? int(nl_addr_get_prefixlen(dst)) : 0);
    base.protocol = protocolOf(rtnl_route_get_protocol(route));
    base.metric1 = rtnl_route_get_priority(route);
    const uint8_t kind = rtnl_route_get_type(route);
    const quint32 preferred = valueOf(rtnl_route_get_pref_src(route));
    base.kernel.table = rtnl_route_get_table(route);
    base.kernel.protocol = rtnl_route_get_protocol(route);
    base.kernel.preferredSource = preferred;

    QList<IpForwardRow> rows;
    const int hops = rtnl_route_get_nnexthops(route);
    if (hops == 0) {
        base.type = (kind == RTN_BLACKHOLE || kind == RTN_UNREACHABLE || kind == RTN_PROHIBIT) ? 2
                    : kind == RTN_UNICAST                                                      ? 3
                                                                                               : 1;
        rows << base;
        return rows;
    }
    for (int i = 0; i < hops; ++i) {
        rtnl_nexthop* hop = rtnl_route_nexthop_n(route, i);
        IpForwardRow row = base;
        row.ifIndex = quint32(rtnl_route_nh_get_ifindex(hop));
        const quint32 gateway = valueOf(rtnl_route_nh_get_gateway(hop));
        if (kind != RTN_UNICAST) {
            row.type = 1;
            row.nextHop = gateway;
        } else if (gateway != 0) {
            row.type = 4;
            row.nextHop = gateway;
        } else {
            row.type = 3;
            row.nextHop = preferred;
            const QList<LinkAddress> own = addresses.value(int(row.ifIndex));
            if (row.nextHop == 0 && !own.isEmpty())
                row.nextHop = own.first().address;
        }
        rows << row;
    }
    return rows;
}

bool sameRoute(const IpForwardRow& a, const IpForwardRow& b) {
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop &&
           a.ifIndex == b.ifIndex && a.metric1 == b.metric1;
}

bool routeOrder(const IpForwardRow& a, const IpForwardRow& b) {
    const auto key = [](const IpForwardRow& r) {
        return std::make_tuple(qbswap(r.destination), qbswap(r.mask), r.metric1, qbswap(r.nextHop),
                               r.ifIndex);
    };
    return key(a) < key(b);
}

template <typename Fn> int eachMainRoute(nl_sock* sock, Fn fn) {
    nl_cache* raw = nullptr;
    const int err = rtnl_route_alloc_cache(sock, AF_INET, 0, &raw);
    if (err < 0)
        return err;
    Cache cache(raw);
    for (nl_object* o = nl_cache_get_first(raw); o != nullptr; o = nl_cache_get_next(o)) {
        auto* route = reinterpret_cast<rtnl_route*>(o);
        if (rtnl_route_get_family(route) == AF_INET && rtnl_route_get_table(route) == RT_TABLE_MAIN)
            fn(route);
    }
    return 0;
}

// The IPv4 neighbours of a neighbour cache, in the cache's order.
QList<IpNetRow> netRowsOf(nl_cache* cache) {
    QList<IpNetRow> rows;
    for (nl_object* o = nl_cache_get_first(cache); o != nullptr; o = nl_cache_get_next(o)) {
        auto* neigh = reinterpret_cast<rtnl_neigh*>(o);
        if (rtnl_neigh_get_family(neigh) != AF_INET)
            continue;
        IpNetRow row;
        row.ifIndex = quint32(rtnl_neigh_get_ifindex(neigh));
        if (nl_addr* ll = rtnl_neigh_get_lladdr(neigh); ll != nullptr && nl_addr_get_len(ll) > 0)
            row.physAddr = QByteArray(static_cast<const char*>(nl_addr_get_binary_addr(ll)),
                                      qsizetype(nl_addr_get_len(ll)));
        row.addr = valueOf(rtnl_neigh_get_dst(neigh));
        row.type = arpTypeOf(rtnl_neigh_get_state(neigh));
        rows << row;
    }
    return rows;
}

// The adapters of a link cache but loopback, without their DNS servers.
TAdaptorRows adaptorRowsOf(nl_cache* cache, const Addresses& addresses,
                           const QList<IpForwardRow>& defaults) {
    TAdaptorRows rows;
    for (nl_object* o = nl_cache_get_first(cache); o != nullptr; o = nl_cache_get_next(o)) {
        auto* link = reinterpret_cast<rtnl_link*>(o);
        if (rtnl_link_get_flags(link) & IFF_LOOPBACK)
            continue;
        TAdaptorInfo a;
        a.AdapterName = QString::fromLocal8Bit(rtnl_link_get_name(link));
        if (const char* alias = rtnl_link_get_ifalias(link); alias != nullptr && *alias != 0)
            a.Description = QString::fromUtf8(alias);
        else if (const char* kind = rtnl_link_get_type(link); kind != nullptr && *kind != 0)
            a.Description = QString::fromLatin1(kind);
        else
            a.Description = a.AdapterName;
        QByteArray hardware;
        if (nl_addr* ll = rtnl_link_get_addr(link); ll != nullptr && nl_addr_get_len(ll) > 0)
            hardware = QByteArray(static_cast<const char*>(nl_addr_get_binary_addr(ll)),
                                  qsizetype(nl_addr_get_len(ll)));
        a.MacAddress = MacToText(hardware);
        a.Index = quint32(rtnl_link_get_ifindex(link));
        a.aType = interfaceTypeOf(rtnl_link_get_arptype(link));
        for (const LinkAddress& own : addresses.value(int(a.Index))) {
            a.IPAddressList << IpAddrToText(own.address).remove(u' ');
            a.IPMaskList << IpAddrToText(maskOf(own.prefix)).remove(u' ');
            if (!own.permanent)
                a.DHCPEnabled = 1;
        }
        for (const IpForwardRow& row : defaults)
            if (row.ifIndex == a.Index)
                a.GatewayList << IpAddrToText(row.nextHop).remove(u' ');
        if (a.GatewayList.isEmpty())
            a.GatewayList << QStringLiteral("0.0.0.0");
        rows << a;
    }
    return rows;
}

// A cache of kind ("route/route", "route/neigh", "route/link") holding the
// objects of one received message; none when the bytes are not one whole
// message of that kind.
Cache parsedMessage(const char* kind, const QByteArray& message) {
    if (size_t(message.size()) < sizeof(nlmsghdr))
        return nullptr;
    nlmsghdr header{};
    std::memcpy(&header, message.constData(), sizeof header);
    if (header.nlmsg_len != quint32(message.size()))
        return nullptr;
    nl_cache* raw = nullptr;
    if (nl_cache_alloc_name(kind, &raw) < 0)
        return nullptr;
    Cache cache(raw);
    // libnl parses a copy in a buffer of its own.
    nl_msg* msg =
        nlmsg_convert(reinterpret_cast<nlmsghdr*>(const_cast<char*>(message.constData())));
    if (msg == nullptr)
        return nullptr;
    const int err = nl_cache_parse_and_add(raw, msg);
    nlmsg_free(msg);
    if (err < 0)
        return nullptr;
    return cache;
}

QString message(int err) {
    return QString::fromLocal8Bit(nl_geterror(err));
}

// A table asked for while the netlink socket cannot be opened carries the
// reason instead of rows.
template <typename Table> Table unreadable(const QString& reason) {
    Table table;
    table.error = -NLE_BAD_SOCK;
    table.message = reason;
    return table;
}

} // namespace

NetlinkIpHelper::NetlinkIpHelper() = default;

NetlinkIpHelper::~NetlinkIpHelper() {
    if (sock_ != nullptr)
        nl_socket_free(sock_);
}

bool NetlinkIpHelper::load() {
    if (sock_ != nullptr)
        return true;
    nl_sock* sock = nl_socket_alloc();
    if (sock == nullptr) {
        loadError_ = message(-NLE_NOMEM);
        return false;
    }
    const int err = nl_connect(sock, NETLINK_ROUTE);
    if (err < 0) {
        loadError_ = message(err);
        nl_socket_free(sock);
        return false;
    }
    sock_ = sock;
    loadError_.clear();
    return true;
}

IpHelper::ForwardTable NetlinkIpHelper::forwardTable() {
    ForwardTable table;
    if (!load())
        return unreadable<ForwardTable>(loadError_);
    Addresses addresses;
    int err = readAddresses(sock_, addresses);
    if (err == 0)
        err = eachMainRoute(sock_,
                            [&](rtnl_route* route) { table.rows << rowsOf(route, addresses); });
    if (err < 0) {
        table.error = err;
        table.message = message(err);
        table.rows.clear();
        return table;
    }
    std::stable_sort(table.rows.begin(), table.rows.end(), routeOrder);
    return table;
}

int NetlinkIpHelper::addRoute(const IpForwardRow& row, int flags) {
    if (!load())
        return -NLE_BAD_SOCK;
    Addresses addresses;
    int err = readAddresses(sock_, addresses);
    if (err < 0)
        return err;

    // The fallback index stands for "interface not found": leave the choice
    // to the kernel, which finds it from the gateway.
    int oif = (row.ifIndex == 0 || row.ifIndex == kUnknownIfIndex) ? 0 : int(row.ifIndex);
    // A next hop that is one of our own addresses (or none) means the
    // destination is on that link: an on-link route, not one via a gateway.
    int localLink = 0;
    for (auto it = addresses.cbegin(); it != addresses.cend() && localLink == 0; ++it) {
        for (const LinkAddress& own : it.value()) {
            if (row.nextHop != 0 && own.address == row.nextHop) {
                localLink = it.key();
                break;
            }
        }
    }
    const bool onLink = row.nextHop == 0 || localLink != 0;
    if (onLink && oif == 0)
        oif = localLink;

    rtnl_route* route = rtnl_route_alloc();
    if (route == nullptr)
        return -NLE_NOMEM;
    rtnl_route_set_family(route, AF_INET);
    rtnl_route_set_table(route, row.kernel.table != 0 ? row.kernel.table : RT_TABLE_MAIN);
    rtnl_route_set_type(route, RTN_UNICAST);
    rtnl_route_set_protocol(route, row.kernel.protocol != 0 ? uint8_t(row.kernel.protocol)
                                                            : linuxProtocolOf(row.protocol));
    rtnl_route_set_priority(route, row.metric1);
    rtnl_route_set_scope(route, onLink ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE);
    nl_addr* dst = addressOf(row.destination);
    nl_addr_set_prefixlen(dst, prefixOf(row.mask));
    rtnl_route_set_dst(route, dst);
    nl_addr_put(dst);
    if (row.kernel.preferredSource != 0) {
        nl_addr* source = addressOf(row.kernel.preferredSource);
        rtnl_route_set_pref_src(route, source);
        nl_addr_put(source);
    }
    rtnl_nexthop* hop = rtnl_route_nh_alloc();
    if (!onLink) {
        nl_addr* gateway = addressOf(row.nextHop);
        rtnl_route_nh_set_gateway(hop, gateway);
        nl_addr_put(gateway);
    }
    if (oif != 0)
        rtnl_route_nh_set_ifindex(hop, oif);
    rtnl_route_add_nexthop(route, hop);
    err = rtnl_route_add(sock_, route, flags);
    rtnl_route_put(route);
    return err < 0 ? err : 0;
}

int NetlinkIpHelper::createForwardEntry(const IpForwardRow& row) {
    return addRoute(row, NLM_F_EXCL);
}

int NetlinkIpHelper::restoreForwardEntry(const IpForwardRow& row) {
    // Appended, the route sits behind any of the same destination and
    // metric instead of failing on it; the kernel still refuses the very
    // same route twice, which here means it is back already.
    const int err = addRoute(row, NLM_F_APPEND);
    return err == -NLE_EXIST ? 0 : err;
}

int NetlinkIpHelper::deleteForwardEntry(const IpForwardRow& row) {
    if (!load())
        return -NLE_BAD_SOCK;
    Addresses addresses;
    int err = readAddresses(sock_, addresses);
    if (err < 0)
        return err;
    // Find the route the row was read from and delete it as the kernel
    // knows it (protocol, scope, type and source included).
    int result = -NLE_OBJ_NOTFOUND;
    err = eachMainRoute(sock_, [&](rtnl_route* route) {
        if (result == 0)
            return;
        const QList<IpForwardRow> rows = rowsOf(route, addresses);
        if (std::any_of(rows.begin(), rows.end(),
                        [&](const IpForwardRow& r) { return sameRoute(r, row); })) {
            const int deleted = rtnl_route_delete(sock_, route, 0);
            result = deleted < 0 ? deleted : 0;
        }
    });
    return err < 0 ? err : result;
}

IpHelper::NetTable NetlinkIpHelper::netTable() {
    NetTable table;
    if (!load())
        return unreadable<NetTable>(loadError_);
    nl_cache* raw = nullptr;
    const int err = rtnl_neigh_alloc_cache(sock_, &raw);
    if (err < 0) {
        table.error = err;
        table.message = message(err);
        return table;
    }
    Cache cache(raw);
    table.rows = netRowsOf(raw);
    return table;
}

IpHelper::Adaptors NetlinkIpHelper::adaptors() {
    Adaptors result;
    if (!load())
        return unreadable<Adaptors>(loadError_);
    Addresses addresses;
    QList<IpForwardRow> defaults;
    int err = readAddresses(sock_, addresses);
    if (err == 0)
        err = eachMainRoute(sock_, [&](rtnl_route* route) {
            for (const IpForwardRow& row : rowsOf(route, addresses))
                if (row.destination == 0 && row.mask == 0 && row.type == 4)
                    defaults << row;
        });
    nl_cache* raw = nullptr;
    if (err == 0)
        err = rtnl_link_alloc_cache(sock_, AF_UNSPEC, &raw);
    if (err < 0) {
        result.error = err;
        result.message = message(err);
        return result;
    }
    Cache cache(raw);
    std::stable_sort(defaults.begin(), defaults.end(), routeOrder);

    for (TAdaptorInfo& a : adaptorRowsOf(raw, addresses, defaults)) {
        if (dns_ != nullptr) {
            QString servers = dns_->nameServer(a.AdapterName).text;
            if (servers.isEmpty())
                servers = dns_->dhcpNameServer(a.AdapterName).text;
            static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
            a.DNSServerList = servers.split(separators, Qt::SkipEmptyParts);
            a.CurrentDNSServer = a.DNSServerList.value(0);
        }
        result.rows << a;
    }
    std::stable_sort(
        result.rows.begin(), result.rows.end(),
        [](const TAdaptorInfo& x, const TAdaptorInfo& y) { return x.Index < y.Index; });
    return result;
}

QList<IpForwardRow> NetlinkIpHelper::routeRows(const QByteArray& message) {
    QList<IpForwardRow> rows;
    const Cache cache = parsedMessage("route/route", message);
    if (cache == nullptr)
        return rows;
    for (nl_object* o = nl_cache_get_first(cache.get()); o != nullptr; o = nl_cache_get_next(o)) {
        auto* route = reinterpret_cast<rtnl_route*>(o);
        if (rtnl_route_get_family(route) == AF_INET)
            rows << rowsOf(route, {});
    }
    return rows;
}

QList<IpNetRow> NetlinkIpHelper::netRows(const QByteArray& message) {
    const Cache cache = parsedMessage("route/neigh", message);
    return cache == nullptr ? QList<IpNetRow>() : netRowsOf(cache.get());
}

TAdaptorRows NetlinkIpHelper::adaptorRows(const QByteArray& message) {
    const Cache cache = parsedMessage("route/link", message);
    return cache == nullptr ? TAdaptorRows() : adaptorRowsOf(cache.get(), {}, {});
}

} // namespace qv
