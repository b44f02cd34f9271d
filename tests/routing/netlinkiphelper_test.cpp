/*
 * Runs NetlinkIpHelper against a network namespace built with `ip` and compares its route, ARP and
 * adapter dumps, the HostIdentity gateway lookups and the RoutePlans add and delete operations
 * with what the kernel reports. Each test skips without namespaces and runs its body through
 * runInNetNamespace; most start from makeLan's LAN. Expected index fields are built from
 * if_nametoindex, since the kernel assigns the interface indexes.
 */
#include "core/sharedstate.h"
#include "host/hostidentity.h"
#include "routing/dnsswitch.h"
#include "routing/fixedlinkaddress.h"
#include "routing/iphelperlines.h"
#include "routing/memoryinterfacedns.h"
#include "routing/netlinkiphelper.h"
#include "routing/routeplans.h"
#include "support/netnamespace.h"
#include "support/qtprinters.h"

#include <QMap>
#include <gtest/gtest.h>

#include <net/if.h>

using namespace qv;
using qv::test::ip;
using qv::test::runProgram;

namespace {

// Inside the namespace: the client's LAN on the veth pair v0/v1 (v0 at
// 192.168.5.2/24 with a DHCP-style lease, gateway 192.168.5.1 known to the
// ARP cache) and the TUN device tun7 standing for the link (10.8.0.12).
void makeLan() {
    // ASSERT_TRUE here only returns from makeLan, so callers check HasFailure before using the
    // namespace.
    for (const char* command : {
             "link add v0 type veth peer name v1",
             "link set v0 address 02:00:00:00:00:02",
             "link set v1 address 02:00:00:00:00:01",
             "addr add 192.168.5.2/24 dev v0 valid_lft 3600 preferred_lft 3600",
             "link set v0 up",
             "link set v1 up",
             "route add default via 192.168.5.1 dev v0 metric 20",
             "route add 10.1.0.0/16 via 192.168.5.1 dev v0 proto static metric 5",
             "neigh replace 192.168.5.1 lladdr 00:1a:2b:3c:4d:5e dev v0 nud permanent",
             "neigh replace 192.168.5.9 lladdr 00:1a:2b:3c:4d:09 dev v0 nud stale",
             "tuntap add dev tun7 mode tun",
             "addr add 10.8.0.12 peer 10.8.0.1 dev tun7",
             "link set tun7 up",
         })
        ASSERT_TRUE(ip(QString::fromLatin1(command)));
}

QString hex8(const char* name) {
    // The eight-digit upper-case hex index the route and adapter dumps print: index 11 gives
    // 0000000B.
    return QStringLiteral("%1").arg(if_nametoindex(name), 8, 16, QLatin1Char('0')).toUpper();
}

// `ip route` of the main table, one normalised line per route.
QStringList ipRoutes(const char* selector = nullptr) {
    QStringList command{"ip", "-4", "route", "show", "table", "main"};
    if (selector != nullptr)
        command << QString::fromLatin1(selector).split(u' ');
    QStringList lines;
    for (const QString& line : runProgram(command).split(u'\n', Qt::SkipEmptyParts))
        lines << line.simplified();
    return lines;
}

// Adapter lines grouped per adapter, keyed by adapter name, in order.
QList<QPair<QString, QStringList>> adapterBlocks(const QStringList& lines) {
    QList<QPair<QString, QStringList>> blocks;
    QStringList current;
    for (const QString& line : lines) {
        // Lines after the last "  " terminator belong to no block, so "no entries." gives none.
        current << line;
        // The block is keyed by the text before the first '|' of its header line.
        if (line == QLatin1String("  ")) {
            blocks.append({current.first().section(u'|', 0, 0), current});
            current.clear();
        }
    }
    return blocks;
}

TEST(NetlinkIpHelper, EmptyNamespaceGivesTheEmptyLines) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        NetlinkIpHelper helper;
        // Loading must succeed even with nothing but loopback.
        ASSERT_TRUE(LoadIpHelper(helper));
        QStringList lines;
        RouteTableLines(helper, &lines);
        EXPECT_EQ(lines, QStringList{"no entries."});
        // With no routes there is no gateway to report.
        EXPECT_EQ(HostIdentity::defaultGateway(lines), QString());
        ArpTableLines(helper, &lines);
        EXPECT_EQ(lines, QStringList{" ARP-cache empty."});
        // Only loopback here, unless the kernel adds its fallback tunnels.
        if (if_nametoindex("sit0") == 0 && if_nametoindex("tunl0") == 0 &&
            if_nametoindex("gre0") == 0) {
            AdapterLines(helper, &lines);
            EXPECT_EQ(lines, QStringList{"no entries."});
        }
    });
}

TEST(NetlinkIpHelper, DumpsOfAKnownNamespace) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        makeLan();
        // Stops here if makeLan failed, rather than checking a half-built namespace.
        if (::testing::Test::HasFailure())
            return;
        qv::test::MemoryInterfaceDns dns;
        // Only the first of these two servers appears in v0's adapter line.
        dns.dhcpNameServers.insert("v0", "192.168.5.53 192.168.5.54");
        NetlinkIpHelper helper;
        helper.setDnsSource(&dns);
        const QString v0 = hex8("v0");
        const QString tun = hex8("tun7");

        QStringList lines;
        RouteTableLines(helper, &lines);
        EXPECT_EQ(lines, (QStringList{
                             "  0.  0.  0.  0|  0.  0.  0.  0|192.168.  5.  1|" + v0 +
                                 "| remote|   00000|    NETMGMT|        20",
                             " 10.  1.  0.  0|255.255.  0.  0|192.168.  5.  1|" + v0 +
                                 "| remote|   00000|    NETMGMT|        05",
                             " 10.  8.  0.  1|255.255.255.255| 10.  8.  0. 12|" + tun +
                                 "|  local|   00000|      LOCAL|        00",
                             "192.168.  5.  0|255.255.255.  0|192.168.  5.  2|" + v0 +
                                 "|  local|   00000|      LOCAL|        00",
                         }));
        // The default row yields 192.168.5.1.
        EXPECT_EQ(HostIdentity::defaultGateway(lines), QStringLiteral("192.168.5.1"));

        ArpTableLines(helper, &lines);
        // Sorted so the check does not depend on the kernel's neighbour order; the permanent entry
        // reads Static, the stale one Dynamic, with a blank-padded index.
        lines.sort();
        const QString arpIndex =
            QStringLiteral("%1").arg(if_nametoindex("v0"), 8, 16, QLatin1Char(' ')).toUpper();
        EXPECT_EQ(lines,
                  (QStringList{arpIndex + " | 00-1A-2B-3C-4D-09 |  192.168.  5.  9|    Dynamic",
                               arpIndex + " | 00-1A-2B-3C-4D-5E |  192.168.  5.  1|     Static"}));

        AdapterLines(helper, &lines);
        const auto blocks = adapterBlocks(lines);
        QMap<QString, QStringList> byName;
        QList<uint> order;
        // Each block's position is recorded as its interface index to check the dump order.
        for (const auto& [name, block] : blocks) {
            byName.insert(name, block);
            order << if_nametoindex(name.toLocal8Bit().constData());
        }
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "adapters in interface order";
        EXPECT_FALSE(byName.contains("lo"));
        EXPECT_EQ(
            byName.value("v0"),
            (QStringList{"v0|veth|",
                         hex8("v0") + "|Ethernet|02-00-00-00-00-02| 1|     192.168.5.1|       "
                                      "         |                |    192.168.5.53|"
                                      "IF_OPER_STATUS_NONE           ",
                         "1 IP Addresse(s): 192.168.5.2/255.255.255.0 | ", "  "}));
        EXPECT_EQ(
            byName.value("v1"),
            (QStringList{"v1|veth|",
                         hex8("v1") + "|Ethernet|02-00-00-00-00-01| 0|         0.0.0.0|       "
                                      "         |                |                |"
                                      "IF_OPER_STATUS_NONE           ",
                         "  "}));
        // The point-to-point address of tun7 lists with a host mask, and the TUN device has a zero
        // MAC.
        EXPECT_EQ(byName.value("tun7"),
                  (QStringList{"tun7|tun|",
                               hex8("tun7") + "|Tunnel|00-00-00-00-00-00| 0|         0.0.0.0|     "
                                              "           |                |                |"
                                              "IF_OPER_STATUS_NONE           ",
                               "1 IP Addresse(s): 10.8.0.12/255.255.255.255 | ", "  "}));

        QStringList routes;
        RouteTableLines(helper, &routes);
        // The answer is v0's own MAC, the adapter the default route leaves by, not the neighbour
        // entry of 192.168.5.1.
        EXPECT_EQ(HostIdentity::gatewayMacAddress(routes, lines),
                  QStringLiteral("02-00-00-00-00-02"));
    });
}

// The route list operations against the kernel's table.
class NamespacePlans {
public:
    SharedState state;
    qv::test::MemoryInterfaceDns dns;
    qv::test::FixedLinkAddress link;
    NetlinkIpHelper helper;
    // dnsSwitch and plans are constructed from the members above them, which must therefore stay
    // declared first.
    DnsSwitch dnsSwitch{state, helper, dns, link};
    RoutePlans plans{state, helper, dnsSwitch};
};

TEST(NetlinkIpHelper, AddOperations) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        makeLan();
        if (::testing::Test::HasFailure())
            return;
        NamespacePlans p;
        p.state.bypassip = "203.0.113.7";
        p.state.localdns = "192.168.5.53,9.9.9.9";
        p.plans.routetypeChange();
        EXPECT_EQ(p.plans.routergwdef, QStringLiteral("192.168.5.1"));
        EXPECT_EQ(p.plans.ifindexdef, if_nametoindex("v0"));

        // Interface from the ARP cache, protocol and metric from the default
        // route (a route `ip` added: NETMGMT, written back as static).
        p.plans.addrouterlist2();
        EXPECT_EQ(ipRoutes("203.0.113.7"),
                  QStringList{"203.0.113.7 via 192.168.5.1 dev v0 proto static metric 20"});

        p.plans.makerouterlistip("198.51.100.20");
        p.plans.addrouterlistip();
        EXPECT_EQ(ipRoutes("198.51.100.20"),
                  QStringList{"198.51.100.20 via 192.168.5.1 dev v0 proto static metric 20"});

        p.plans.makerouterlistdns();
        // localdns is split at the comma, one host route per server.
        p.plans.addrouterlistdns();
        EXPECT_EQ(ipRoutes("192.168.5.53"),
                  QStringList{"192.168.5.53 via 192.168.5.1 dev v0 proto static metric 20"});
        EXPECT_EQ(ipRoutes("9.9.9.9"),
                  QStringList{"9.9.9.9 via 192.168.5.1 dev v0 proto static metric 20"});

        // The fallback interface index lets the kernel find the interface.
        p.plans.ifindexdef = kUnknownIfIndex;
        p.plans.makerouterlistip("198.51.100.21");
        p.plans.addrouterlistip();
        EXPECT_EQ(ipRoutes("198.51.100.21"),
                  QStringList{"198.51.100.21 via 192.168.5.1 dev v0 proto static metric 20"});
        p.plans.ifindexdef = if_nametoindex("v0");

        ASSERT_TRUE(ip("route del default"));
        p.plans.makerouterlistdef2();
        p.plans.addrouterlistdef2();
        // Row 0 is now the host route to 9.9.9.9: its metric is taken.
        EXPECT_EQ(ipRoutes("default"),
                  QStringList{"default via 192.168.5.1 dev v0 proto static metric 20"});

        QStringList lines;
        // Written back as static, the new default reads NETMGMT like the one ip added.
        RouteTableLines(p.helper, &lines);
        EXPECT_EQ(lines.first(), "  0.  0.  0.  0|  0.  0.  0.  0|192.168.  5.  1|" + hex8("v0") +
                                     "| remote|   00000|    NETMGMT|        20");
    });
}

TEST(NetlinkIpHelper, DeleteOperationsRemoveEveryRouteToTheDestination) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        makeLan();
        if (::testing::Test::HasFailure())
            return;
        for (const char* command : {
                 "route add default via 192.168.5.254 dev v0 metric 30",
                 "route add 203.0.113.7/32 via 192.168.5.1 dev v0 metric 1",
                 "route add 203.0.113.7/32 via 192.168.5.254 dev v0 metric 2",
                 "route add 203.0.113.0/24 via 192.168.5.9 dev v0",
                 "route add 198.51.100.20/32 via 192.168.5.1 dev v0",
                 "route add 192.168.5.53/32 via 192.168.5.1 dev v0",
                 "route add 9.9.9.9/32 dev tun7",
             })
            ASSERT_TRUE(ip(QString::fromLatin1(command)));
        NamespacePlans p;
        p.state.bypassip = "203.0.113.7";
        // Blank-separated this time, where AddOperations used a comma.
        p.state.localdns = "192.168.5.53 9.9.9.9";
        p.plans.routetypeChange();

        p.plans.delrouterlist2();
        EXPECT_EQ(ipRoutes("203.0.113.0/24"), QStringList{"203.0.113.0/24 via 192.168.5.9 dev v0"})
            << "only the listed destination goes, whatever mask the others have";
        EXPECT_TRUE(ipRoutes("203.0.113.7").isEmpty());

        p.plans.makerouterlistip("198.51.100.20");
        p.plans.delrouterlistip();
        EXPECT_TRUE(ipRoutes("198.51.100.20").isEmpty());

        p.plans.makerouterlistdns();
        p.plans.delrouterlistdns();
        EXPECT_TRUE(ipRoutes("192.168.5.53").isEmpty());
        EXPECT_TRUE(ipRoutes("9.9.9.9").isEmpty());
        EXPECT_EQ(ipRoutes("default").size(), 2) << "the DNS list never named 0.0.0.0";

        p.plans.makerouterlistdef();
        p.plans.delrouterlistdef();
        EXPECT_TRUE(ipRoutes("default").isEmpty()) << "both default routes, whatever the gateway";
        EXPECT_EQ(ipRoutes("10.1.0.0/16").size(), 1);
    });
}

TEST(NetlinkIpHelper, WithoutADefaultRouteTheLocalAddressStandsForTheGateway) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        // A LAN without default route, neighbours or the TUN device.
        for (const char* command :
             {"link add v0 type veth peer name v1", "addr add 192.168.5.2/24 dev v0",
              "link set v0 up", "link set v1 up"})
            ASSERT_TRUE(ip(QString::fromLatin1(command)));
        NamespacePlans p;
        QStringList routes;
        QStringList adapters;
        RouteTableLines(p.helper, &routes);
        AdapterLines(p.helper, &adapters);
        // The gateway falls back to v0's own address, and with no default route no MAC is found.
        EXPECT_EQ(HostIdentity::defaultGateway(routes), QStringLiteral("192.168.5.2"));
        EXPECT_EQ(HostIdentity::gatewayMacAddress(routes, adapters), QString());

        // The bypass route then goes straight onto the link.
        p.state.bypassip = "203.0.113.7";
        p.plans.routetypeChange();
        EXPECT_EQ(p.plans.ifindexdef, kUnknownIfIndex);
        // The gateway is v0's own address, so the route lands on the kernel as a link route on v0
        // with no via.
        p.plans.addrouterlist2();
        EXPECT_EQ(ipRoutes("203.0.113.7"),
                  QStringList{"203.0.113.7 dev v0 proto kernel scope link"});
    });
}

} // namespace
