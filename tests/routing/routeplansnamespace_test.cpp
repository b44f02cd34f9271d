/*
 * Runs the connect, link-up, link-down and exit sequence on the real back ends inside a network
 * namespace. NetlinkIpHelper changes the kernel table, ResolvConfInterfaceDns rewrites a scratch
 * resolv.conf and keeps its state file beside it, and FixedLinkAddress reports the link address
 * the test sets. After each step the test compares the kernel's main table, read through the ip
 * command, and the resolv.conf bytes with what RoutePlans should have left.
 */
#include "core/sharedstate.h"
#include "routing/dnsswitch.h"
#include "routing/fixedlinkaddress.h"
#include "routing/netlinkiphelper.h"
#include "routing/resolvconfinterfacedns.h"
#include "routing/routeplans.h"
#include "support/netnamespace.h"
#include "support/qtprinters.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::ip;
using qv::test::runProgram;

namespace {

// Runs "ip -4 route show table main" and returns each non-empty line with its whitespace
// simplified, so the expectations do not depend on spacing.
QStringList mainRoutes() {
    QStringList lines;
    for (const QString& line : runProgram({"ip", "-4", "route", "show", "table", "main"})
                                   .split(u'\n', Qt::SkipEmptyParts))
        lines << line.simplified();
    return lines;
}

// A missing file reads as "<missing>", so a comparison fails with a visible value instead of
// matching an empty expectation.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The starting resolv.conf. After link-down and after exit, the file must equal it byte for byte,
// "search lan" line included.
const QByteArray kResolvConf = "search lan\nnameserver 192.168.5.53\nnameserver 192.168.5.54\n";

// The whole run on the real back ends, inside a namespace: first show, a
// connect with the lockout on, link-up with a DNS choice, link-down, a
// connect with the lockout off, one with a server name that does not
// resolve, and the close.
TEST(RoutePlansInNamespace, LockoutAndDnsThroughAWholeRun) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        // Names resolve from this namespace's own files only; a name that is
        // not there asks 127.0.0.1, where nothing answers.
        ASSERT_TRUE(qv::test::overlayFile("/etc/hosts", "127.0.0.1 localhost\n"
                                                        "198.51.100.20 line1.qorvane.test\n"));
        ASSERT_TRUE(qv::test::overlayFile("/etc/resolv.conf",
                                          "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"));
        ASSERT_TRUE(qv::test::overlayFile("/etc/nsswitch.conf", "hosts: files dns\n"));
        for (const char* command : {
                 "link add v0 type veth peer name v1",
                 "addr add 192.168.5.2/24 dev v0",
                 "link set v0 up",
                 "link set v1 up",
                 "route add default via 192.168.5.1 dev v0",
                 "neigh replace 192.168.5.1 lladdr 00:1a:2b:3c:4d:5e dev v0 nud permanent",
             })
            ASSERT_TRUE(ip(QString::fromLatin1(command)));

        const QString scratch = qv::test::namespaceScratchDir();
        const QString resolvConf = scratch + "/resolv.conf";
        {
            QFile file(resolvConf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kResolvConf);
        }
        ResolvConfInterfaceDns dns(resolvConf, scratch + "/state/interface-dns.json");
        NetlinkIpHelper helper;
        helper.setDnsSource(&dns);
        qv::test::FixedLinkAddress link;
        SharedState state;
        DnsSwitch dnsSwitch(state, helper, dns, link);
        RoutePlans plans(state, helper, dnsSwitch);

        // First show.
        ASSERT_TRUE(dnsSwitch.getlocaldns());
        state.dnsstate = "1";
        plans.routetypeChange();
        EXPECT_EQ(state.localifid, QStringLiteral("v0"));
        EXPECT_EQ(state.localdns, QStringLiteral("192.168.5.53 192.168.5.54"));
        EXPECT_EQ(state.localdnsfrom, QStringLiteral("3"));

        // Connect with the lockout on.
        state.bypassip = "203.0.113.7";
        state.stoplocalstate = "2";
        state.selectdnsvalue = "8.8.8.8,8.8.4.4";
        // The default route is gone, and the kernel's on-link /24 route stays next to the four
        // static host routes via the gateway.
        plans.connectroutes("line1.qorvane.test");
        EXPECT_EQ(mainRoutes(),
                  (QStringList{"192.168.5.0/24 dev v0 proto kernel scope link src 192.168.5.2",
                               "192.168.5.53 via 192.168.5.1 dev v0 proto static",
                               "192.168.5.54 via 192.168.5.1 dev v0 proto static",
                               "198.51.100.20 via 192.168.5.1 dev v0 proto static",
                               "203.0.113.7 via 192.168.5.1 dev v0 proto static"}));

        // The link comes up (the interface pppd would make).
        for (const char* command :
             {"tuntap add dev ppp0 mode tun", "addr add 10.8.0.12 peer 10.8.0.1 dev ppp0",
              "link set ppp0 up"})
            ASSERT_TRUE(ip(QString::fromLatin1(command)));
        // Setting the link address to ppp0's lets link-up find the link. The chosen servers go to
        // both v0 and ppp0, and resolv.conf is rewritten with its search line kept.
        link.address = "10.8.0.12";
        plans.linkuproutes();
        EXPECT_EQ(state.dnsstate, QStringLiteral("2"));
        EXPECT_EQ(dns.nameServer("v0").text, QStringLiteral("8.8.8.8,8.8.4.4"));
        EXPECT_EQ(dns.nameServer("ppp0").text, QStringLiteral("8.8.8.8,8.8.4.4"));
        EXPECT_EQ(read(resolvConf),
                  QByteArray("search lan\nnameserver 8.8.8.8\nnameserver 8.8.4.4\n"));

        // Hang-up, then link-down.
        ASSERT_TRUE(ip("link del ppp0"));
        plans.linkdownroutes();
        EXPECT_EQ(mainRoutes(),
                  (QStringList{"192.168.5.0/24 dev v0 proto kernel scope link src 192.168.5.2",
                               "203.0.113.7 via 192.168.5.1 dev v0 proto static"}));
        EXPECT_EQ(read(resolvConf), kResolvConf);
        EXPECT_EQ(state.dnsstate, QStringLiteral("1"));

        // Lockout off: the default route returns before dialling, as it was.
        state.stoplocalstate = "1";
        // The restored default route has no "proto static", matching the route the setup added.
        plans.connectroutes("line1.qorvane.test");
        EXPECT_EQ(mainRoutes(),
                  (QStringList{"default via 192.168.5.1 dev v0",
                               "192.168.5.0/24 dev v0 proto kernel scope link src 192.168.5.2",
                               "203.0.113.7 via 192.168.5.1 dev v0 proto static"}));
        plans.linkdownroutes();

        // Lockout on with a server name that does not resolve.
        state.stoplocalstate = "2";
        plans.connectroutes("nowhere.invalid");
        EXPECT_TRUE(state.serverrouteadded);
        EXPECT_EQ(mainRoutes(),
                  (QStringList{"192.168.5.0/24 dev v0 proto kernel scope link src 192.168.5.2",
                               "192.168.5.53 via 192.168.5.1 dev v0 proto static",
                               "192.168.5.54 via 192.168.5.1 dev v0 proto static",
                               "203.0.113.7 via 192.168.5.1 dev v0 proto static"}));

        // Close with no link up: everything undone.
        EXPECT_TRUE(plans.exitroutes());
        EXPECT_EQ(mainRoutes(),
                  (QStringList{"default via 192.168.5.1 dev v0",
                               "192.168.5.0/24 dev v0 proto kernel scope link src 192.168.5.2"}));
        EXPECT_EQ(read(resolvConf), kResolvConf);
    });
}

} // namespace
