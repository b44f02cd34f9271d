/*
 * Wires DnsSwitch and RoutePlans to in-memory helper, interface DNS and link address objects over
 * one SharedState, and resolves host names from a fixed map. SetUp fills in the machine the class
 * comment describes. Tests call firstShow before planning routes, then inspect helper.routes
 * through hasRoute and hostRoutes.
 */
#pragma once

#include "core/sharedstate.h"
#include "routing/dnsswitch.h"
#include "routing/fixedlinkaddress.h"
#include "routing/iphelperlines.h"
#include "routing/memoryinterfacedns.h"
#include "routing/memoryiphelper.h"
#include "routing/routeplans.h"

#include "support/qtprinters.h"
#include <QMap>

#include <gtest/gtest.h>

namespace qv::test {

// A machine in memory: eth0 (index 3) at 192.168.5.2/24 behind the gateway
// 192.168.5.1, which the ARP cache knows; ppp0 (index 9) is the link at
// 10.8.0.12. eth0 has the static DNS list 192.168.5.53,192.168.5.54. First
// show has run (getlocaldns, dnsstate "1", routetypeChange).
class PlanFixture : public ::testing::Test {
protected:
    // Members are built in declaration order. state, helper, dns and link must stay above
    // dnsSwitch, and dnsSwitch and names must stay above plans, which take them.
    SharedState state;
    MemoryIpHelper helper;
    MemoryInterfaceDns dns;
    FixedLinkAddress link;
    DnsSwitch dnsSwitch{state, helper, dns, link};
    QMap<QString, QString> names{
        {QStringLiteral("line1.example"), QStringLiteral("198.51.100.20")},
        {QStringLiteral("line2.example"), QStringLiteral("198.51.100.30")}};
    // The resolver reads names at call time, so a test may change the map after construction. An
    // unknown name returns false and leaves address untouched.
    RoutePlans plans{state, helper, dnsSwitch, [this](const QString& name, QString& address) {
                         if (!names.contains(name))
                             return false;
                         address = names.value(name);
                         return true;
                     }};

    static TAdaptorInfo adapter(const QString& name, quint32 index, const QString& address,
                                const QString& mask, const QString& gateway) {
        TAdaptorInfo a;
        a.AdapterName = name;
        a.Description = name;
        // The MAC ends in the index as two hex digits: index 3 gives 02-00-00-00-00-03, and index
        // 9 gives 02-00-00-00-00-09.
        a.MacAddress = QStringLiteral("02-00-00-00-00-%1").arg(index, 2, 16, QLatin1Char('0'));
        a.Index = index;
        a.aType = 6;
        a.IPAddressList = QStringList{address};
        a.IPMaskList = QStringList{mask};
        a.GatewayList = QStringList{gateway};
        return a;
    }

    void SetUp() override {
        helper.routes = {
            MemoryIpHelper::route("0.0.0.0", "0.0.0.0", "192.168.5.1", 3, 4, 3, 20),
            MemoryIpHelper::route("192.168.5.0", "255.255.255.0", "192.168.5.2", 3, 3, 2, 0),
        };
        helper.arp = {{3, QByteArray::fromHex("001a2b3c4d5e"), TextToIpAddr("192.168.5.1"), 4}};
        helper.adapters = {
            adapter("eth0", 3, "192.168.5.2", "255.255.255.0", "192.168.5.1"),
            adapter("ppp0", 9, "10.8.0.12", "255.255.255.255", "0.0.0.0"),
        };
        dns.nameServers.insert(QStringLiteral("eth0"), QStringLiteral("192.168.5.53,192.168.5.54"));
        link.address = QStringLiteral("10.8.0.12");
        state.bypassip = QStringLiteral("203.0.113.7");
    }

    // First show: local gateway, its interface and DNS, then the gateway of
    // the route plans.
    void firstShow() {
        // A failing ASSERT here returns only from firstShow. The calling test carries on unless it
        // checks HasFatalFailure.
        ASSERT_TRUE(dnsSwitch.getlocaldns());
        state.dnsstate = QStringLiteral("1");
        plans.routetypeChange();
    }

    bool hasRoute(const char* destination, const char* mask, const char* nextHop) const {
        // Returns true on the first row whose destination, mask and next hop all match. The other
        // fields are not compared.
        for (const IpForwardRow& r : helper.routes)
            if (r.destination == TextToIpAddr(destination) && r.mask == TextToIpAddr(mask) &&
                r.nextHop == TextToIpAddr(nextHop))
                return true;
        return false;
    }

    // Collects only the destinations of /32 routes, sorted so tests can compare against a fixed
    // list whatever order the routes were added in.
    QStringList hostRoutes() const {
        QStringList out;
        for (const IpForwardRow& r : helper.routes)
            if (r.mask == 0xFFFFFFFFu)
                out << stripblanks(IpAddrToText(r.destination));
        out.sort();
        return out;
    }
};

} // namespace qv::test
