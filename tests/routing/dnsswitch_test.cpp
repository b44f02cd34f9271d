/*
 * Tests DnsSwitch through PlanFixture, whose in-memory DNS back end exposes per-adapter
 * nameServers, dhcpNameServers and the list of writes made. The tests cover which adapter gets the
 * link's servers, what linkdownroutes or "aa" writes back, how dnsstate moves between "1" and "2",
 * and how getlocaldns behaves without a gateway adapter or a readable table.
 */
#include "routing/planfixture.h"

using namespace qv;
using qv::test::MemoryIpHelper;

namespace {

using Dns = qv::test::PlanFixture;

// With a static list on eth0, linkuproutes writes the chosen servers to both eth0 and ppp0, and
// linkdownroutes writes eth0's own list back.
TEST_F(Dns, StaticListComesBackExactlyAfterLinkDown) {
    firstShow();
    EXPECT_EQ(state.localdnsfrom, QStringLiteral("2"));
    state.selectdnsvalue = QStringLiteral("223.5.5.5,223.6.6.6");

    plans.linkuproutes();
    EXPECT_EQ(dns.nameServers.value("eth0"), QStringLiteral("223.5.5.5,223.6.6.6"));
    EXPECT_EQ(dns.nameServers.value("ppp0"), QStringLiteral("223.5.5.5,223.6.6.6"));
    EXPECT_EQ(state.dnsstate, QStringLiteral("2"));

    plans.linkdownroutes();
    EXPECT_EQ(dns.nameServers.value("eth0"), QStringLiteral("192.168.5.53,192.168.5.54"));
    EXPECT_EQ(state.dnsstate, QStringLiteral("1"));
}

// eth0 has an empty static list but servers from DHCP, so localdns takes the DHCP text and
// localdnsfrom is "3". The restore then writes a null string to eth0 instead of the DHCP list.
TEST_F(Dns, DhcpListEndsAsAnEmptyNameServer) {
    dns.nameServers.insert(QStringLiteral("eth0"), QString());
    dns.dhcpNameServers.insert(QStringLiteral("eth0"), QStringLiteral("192.168.5.53 192.168.5.54"));
    firstShow();
    EXPECT_EQ(state.localdns, QStringLiteral("192.168.5.53 192.168.5.54"));
    EXPECT_EQ(state.localdnsfrom, QStringLiteral("3"));
    state.selectdnsvalue = QStringLiteral("8.8.8.8,8.8.4.4");

    plans.linkuproutes();
    plans.linkdownroutes();
    EXPECT_EQ(dns.writes.last(), (QPair<QString, QString>{"eth0", QString()}));
    EXPECT_EQ(state.dnsstate, QStringLiteral("1"));
}

// An empty choice makes the link come up and go down without a single write, yet dnsstate still
// ends at "1".
TEST_F(Dns, DefaultChoiceWritesNothing) {
    firstShow();
    state.selectdnsvalue.clear();
    plans.linkuproutes();
    plans.linkdownroutes();
    EXPECT_TRUE(dns.writes.isEmpty());
    EXPECT_EQ(state.dnsstate, QStringLiteral("1"));
}

// Empty text passed to either setter changes neither the state nor the back end.
TEST_F(Dns, EmptyGroupLeavesTheStateAlone) {
    firstShow();
    dnsSwitch.setlocaldns(QString());
    dnsSwitch.setvpndns(QString());
    EXPECT_EQ(state.dnsstate, QStringLiteral("1"));
    EXPECT_TRUE(dns.writes.isEmpty());
}

// The link's adapter is the one that carries the client address itself,
// not the first whose address merely begins with it.
TEST_F(Dns, ClientAddressThatIsAPrefixOfAnotherAdaptersAddress) {
    helper.adapters = {
        adapter("eth0", 3, "192.168.5.2", "255.255.255.0", "192.168.5.1"),
        adapter("eth1", 4, "10.0.0.12", "255.255.255.0", "0.0.0.0"),
        adapter("ppp0", 9, "10.0.0.1", "255.255.255.255", "0.0.0.0"),
    };
    link.address = QStringLiteral("10.0.0.1");
    firstShow();
    dnsSwitch.setvpndns(QStringLiteral("8.8.8.8,8.8.4.4"));
    EXPECT_EQ(dns.writes, (QList<QPair<QString, QString>>{{"ppp0", "8.8.8.8,8.8.4.4"}}));

    // With no list written, "aa" goes to the adapter carrying the client
    // address now, found the same way.
    DnsSwitch fresh(state, helper, dns, link);
    dns.writes.clear();
    link.address = QStringLiteral("10.0.0.12");
    fresh.setvpndns(QStringLiteral("aa"));
    EXPECT_EQ(dns.writes, (QList<QPair<QString, QString>>{{"eth1", QString()}}));
}

// "aa" clears the list where it went, by name, whatever the link shows by
// then: no address (its information gone while its interface lingers) or
// an address some other adapter has.
TEST_F(Dns, RestoreClearsTheListWhereItWent) {
    firstShow();
    // The empty address and eth0's own address both differ from where the list went, yet the clear
    // still goes to ppp0.
    for (const char* shownAtRestore : {"", "192.168.5.2"}) {
        link.address = QStringLiteral("10.8.0.12");
        dnsSwitch.setvpndns(QStringLiteral("8.8.8.8"));
        link.address = QString::fromLatin1(shownAtRestore);
        dns.writes.clear();
        dnsSwitch.setvpndns(QStringLiteral("aa"));
        EXPECT_EQ(dns.writes, (QList<QPair<QString, QString>>{{"ppp0", QString()}}))
            << "shown at restore: " << shownAtRestore;
    }
}

// Without a client address nothing is written, but dnsstate still moves to "2".
TEST_F(Dns, NoClientAddressWritesNothingButMarksTheSwitch) {
    firstShow();
    link.address.clear();
    dnsSwitch.setvpndns(QStringLiteral("8.8.8.8"));
    EXPECT_TRUE(dns.writes.isEmpty());
    EXPECT_EQ(state.dnsstate, QStringLiteral("2"));
}

TEST_F(Dns, NoGatewayAdapterWritesNothingButMarksTheSwitch) {
    helper.routes = {MemoryIpHelper::route("192.168.5.0", "255.255.255.0", "192.168.5.2", 3, 3, 2)};
    firstShow();
    EXPECT_TRUE(state.localifid.isEmpty());
    EXPECT_TRUE(state.localdnsfrom.isEmpty());
    dnsSwitch.setlocaldns(QStringLiteral("8.8.8.8"));
    EXPECT_TRUE(dns.writes.isEmpty());
    EXPECT_EQ(state.dnsstate, QStringLiteral("2"));
}

// When the helper cannot load the table, getlocaldns fails and leaves localifid empty.
TEST_F(Dns, GetlocaldnsFailsWhenTheTableCannotBeRendered) {
    helper.loadable = false;
    EXPECT_FALSE(dnsSwitch.getlocaldns());
    EXPECT_TRUE(state.localifid.isEmpty());
}

// An empty table is not a failure: getlocaldns succeeds, but the added adapter has no gateway, so
// gwipdef and localifid stay empty.
TEST_F(Dns, EmptyRoutingTableFindsNoAdapter) {
    helper.routes.clear();
    helper.adapters << adapter("eth9", 12, "10.1.1.1", "255.0.0.0", "");
    EXPECT_TRUE(dnsSwitch.getlocaldns());
    EXPECT_TRUE(dnsSwitch.gwipdef.isEmpty());
    EXPECT_TRUE(state.localifid.isEmpty());
}

} // namespace
